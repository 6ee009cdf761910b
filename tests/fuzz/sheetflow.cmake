# The programming-sheet flow: payload, RTF sheet and its escaping.
if(TARGET kvplenzo_sheetflow)
  kv_add_fuzz_target(sheet_flow SOURCES ${CMAKE_SOURCE_DIR}/tests/sheetflow/fuzz/sheet_flow_fuzz.cpp
                     LIBS kvplenzo_sheetflow INCLUDES ${CMAKE_SOURCE_DIR}/tests/fuzz MUTATIONS 40)
endif()
