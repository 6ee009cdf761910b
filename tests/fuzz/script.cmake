# The script interpreter: parse and two runs of a script on an input.
if(TARGET kvscript)
  kv_add_fuzz_target(script SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_fuzz.cpp LIBS kvscript MUTATIONS 60)
endif()
