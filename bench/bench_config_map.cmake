# The configuration-map benchmark measures scan's engine.
if(TARGET kvscan_engine AND TARGET bench_config_map)
  target_link_libraries(bench_config_map PRIVATE kvscan_engine)
endif()
