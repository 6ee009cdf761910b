# First-generation scanner library: the firmware-file header reader.
if(TARGET kvpackage)
  kv_add_fuzz_target(firmware_header SOURCES ${CMAKE_SOURCE_DIR}/tests/scanvira/fuzz/firmware_header_fuzz.cpp
                     LIBS kvpackage MUTATIONS 300)
endif()
