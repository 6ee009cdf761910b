# The text benchmark draws through the glyph cache and draws the same text
# through FreeType's cache subsystem.
if(TARGET kvtext AND TARGET bench_text)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KV_BENCH_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  target_include_directories(bench_text PRIVATE ${CMAKE_SOURCE_DIR}/tests/raster)
  target_link_libraries(bench_text PRIVATE kvtext PkgConfig::KV_BENCH_FREETYPE)
endif()
