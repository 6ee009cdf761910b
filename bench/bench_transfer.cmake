# The transfer benchmark drives scan's engine against scanner-sim.
if(TARGET kvscan_engine AND TARGET bench_transfer)
  target_link_libraries(bench_transfer PRIVATE kvscan_engine)
  target_compile_definitions(bench_transfer PRIVATE KV_PARAM_MAP="${CMAKE_SOURCE_DIR}/data/param.map")
  add_dependencies(bench_transfer scanner-sim)
endif()
