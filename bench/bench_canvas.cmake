# The canvas benchmark draws the same scenes with cairo, and counts heap
# allocations; it shares the test scenes' paths.
if(TARGET kvraster AND TARGET bench_canvas)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KV_BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_sources(bench_canvas PRIVATE ${CMAKE_SOURCE_DIR}/tests/raster/scene_paths.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/raster/alloc_counter.cpp)
  target_include_directories(bench_canvas PRIVATE ${CMAKE_SOURCE_DIR}/tests/raster)
  target_link_libraries(bench_canvas PRIVATE kvraster PkgConfig::KV_BENCH_CAIRO)
endif()
