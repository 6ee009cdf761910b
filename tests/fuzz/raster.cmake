# The rasterizer: path commands with any coordinates, style selections,
# matrices, clips and anti-aliasing switches through the canvas.
if(TARGET kvraster)
  kv_add_fuzz_target(canvas_paths SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/canvas_paths_fuzz.cpp
                     LIBS kvraster INCLUDES ${CMAKE_SOURCE_DIR}/tests/raster MUTATIONS 100)
endif()
