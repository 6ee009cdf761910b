# The rasterizer benchmark measures plenzo's raster library.
if(TARGET kvraster AND TARGET bench_raster_math)
  target_link_libraries(bench_raster_math PRIVATE kvraster)
  target_include_directories(bench_raster_math PRIVATE ${CMAKE_SOURCE_DIR}/tests/raster)
endif()
