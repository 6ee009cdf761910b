# The image benchmark makes its JPEG with the image tests' fixture, which
# names the converter's internal header without its folder.
if(TARGET bench_image)
  target_include_directories(bench_image PRIVATE ${CMAKE_SOURCE_DIR}/protocol/src/images)
endif()
