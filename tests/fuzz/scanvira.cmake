# First-generation scanner library: the firmware-file header reader.
if(TARGET kvpackage)
  kv_add_fuzz_target(firmware_header SOURCES ${CMAKE_SOURCE_DIR}/tests/scanvira/fuzz/firmware_header_fuzz.cpp
                     LIBS kvpackage MUTATIONS 300)
endif()
# The identity record of the boot loader's "whoru".
if(TARGET kvpackage)
  kv_add_fuzz_target(boot_record SOURCES ${CMAKE_SOURCE_DIR}/tests/scanvira/fuzz/boot_record_fuzz.cpp
                     LIBS kvpackage MUTATIONS 300)
endif()
