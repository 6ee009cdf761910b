# Programming-sheet generator: the symbol encoders and sheet builders.
if(TARGET kvsheets)
  kv_add_fuzz_target(sheet_symbols SOURCES ${CMAKE_SOURCE_DIR}/tests/sheets/fuzz/sheet_symbols_fuzz.cpp
                     LIBS kvsheets MUTATIONS 60)
endif()
