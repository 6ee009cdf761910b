# The file browser's listing over libscan.so (bound as plenzo binds it);
# the packages come from the test package writer; the dialog and its frame
# are plenzo's window on the headless host.
if(TARGET kvplenzo_documents AND TARGET bench_file_browser AND TARGET kvpkgwriter)
  target_link_libraries(bench_file_browser PRIVATE kvplenzo_documents kvplenzo_app kvhost_headless kvpkgwriter)
  target_compile_definitions(bench_file_browser PRIVATE KV_BIN_DIR="${KV_BIN_DIR}")
  add_dependencies(bench_file_browser scan param_mmap)
endif()
