# The configuration page over libscan.so with the shipped map, bound as
# plenzo binds it from the build's program folder, and in plenzo's window
# on the headless host.
if(TARGET kvplenzo_page AND TARGET bench_config_page)
  target_link_libraries(bench_config_page PRIVATE kvplenzo_page kvplenzo_app kvhost_headless)
  target_compile_definitions(bench_config_page PRIVATE KV_BIN_DIR="${KV_BIN_DIR}")
  add_dependencies(bench_config_page scan param_mmap plenzo)
endif()
