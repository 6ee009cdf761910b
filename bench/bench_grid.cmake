# The grid benchmark scrolls a page of bound setting rows on the headless
# host with the installed skins; it reads scan's row layout from its header
# only (it links nothing of scan).
if(TARGET kvplenzo_controls AND TARGET bench_grid)
  target_link_libraries(bench_grid PRIVATE kvplenzo_controls kvplenzo_app kvhost_headless)
  target_include_directories(bench_grid PRIVATE ${CMAKE_SOURCE_DIR}/scan/include)
endif()
