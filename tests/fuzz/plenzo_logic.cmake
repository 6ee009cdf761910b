# plenzo's codecs of scanner and file images: the data-formatting rule list
# and the batch-rule area, and display text read back into bytes.
if(TARGET kvplenzo_rules)
  kv_add_fuzz_target(plenzo_rules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/plenzo_rules_fuzz.cpp
                                          ${CMAKE_SOURCE_DIR}/tests/plenzo_logic/fake_rows.cpp
                     LIBS kvplenzo_rules INCLUDES ${CMAKE_SOURCE_DIR}/tests/plenzo_logic)
endif()
