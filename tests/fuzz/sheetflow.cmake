# The programming-sheet flow: payload, RTF sheet and its escaping.
if(TARGET kvsheetflow)
  kv_add_fuzz_target(sheet_flow SOURCES ${CMAKE_SOURCE_DIR}/tests/sheetflow/fuzz/sheet_flow_fuzz.cpp
                     LIBS kvsheetflow INCLUDES ${CMAKE_SOURCE_DIR}/tests/fuzz MUTATIONS 40)
endif()
