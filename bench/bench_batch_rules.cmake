# The batch page's and rule editors' logic over libscan.so with the shipped
# map, bound as plenzo binds it from the build's program folder.
if(TARGET kvplenzo_batch AND TARGET bench_batch_rules)
  target_link_libraries(bench_batch_rules PRIVATE kvplenzo_batch)
  target_compile_definitions(bench_batch_rules PRIVATE KV_BIN_DIR="${KV_BIN_DIR}")
  add_dependencies(bench_batch_rules scan param_mmap)
endif()
