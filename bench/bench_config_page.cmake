# The configuration page's logic over libscan.so with the shipped map, bound
# as plenzo binds it from the build's program folder.
if(TARGET kvplenzo_page AND TARGET bench_config_page)
  target_link_libraries(bench_config_page PRIVATE kvplenzo_page)
  target_compile_definitions(bench_config_page PRIVATE KV_BIN_DIR="${KV_BIN_DIR}")
  add_dependencies(bench_config_page scan param_mmap)
endif()
