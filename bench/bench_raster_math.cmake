# The rasterizer benchmark measures plenzo's raster library.
if(TARGET kvraster AND TARGET bench_raster_math)
  target_link_libraries(bench_raster_math PRIVATE kvraster)
endif()
