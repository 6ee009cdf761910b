# The setting-value benchmark loads and stores through copies of libscan.so
# (bound as plenzo binds it), with maps written by mapstore.
if(TARGET kvplenzo_values AND TARGET bench_values)
  target_link_libraries(bench_values PRIVATE kvplenzo_values)
  target_include_directories(bench_values PRIVATE ${CMAKE_SOURCE_DIR}/tests/plenzo_values)
  target_compile_definitions(bench_values PRIVATE KV_BIN_DIR="${KV_BIN_DIR}"
                                                  KV_PARAM_MAP="${CMAKE_SOURCE_DIR}/data/param.map")
  add_dependencies(bench_values scan param_mmap mapstore)
endif()
