# Script packages: the package reader with the payload cut and the payload
# header's key reader, and StripScript.
if(TARGET kvscriptpkg)
  kv_add_fuzz_target(scriptpkg_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scriptpkg_reader_fuzz.cpp
                     LIBS kvscriptpkg)
  kv_add_fuzz_target(scriptpkg_strip SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scriptpkg_strip_fuzz.cpp
                     LIBS kvscriptpkg)
endif()
