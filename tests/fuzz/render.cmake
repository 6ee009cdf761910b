# plenzo's image readers (one target per format, over bytes) and the skin
# definition loader.
if(TARGET kvplenzo_core)
  foreach(format png jpeg gif bmp nvi)
    kv_add_fuzz_target(image_${format} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_${format}_fuzz.cpp
                       LIBS kvplenzo_core MUTATIONS 150)
  endforeach()
  kv_add_fuzz_target(skin_def SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/skin_def_fuzz.cpp LIBS kvplenzo_core MUTATIONS 150)
endif()
