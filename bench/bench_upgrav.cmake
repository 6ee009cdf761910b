# The upgrade benchmark drives the upgrade library and writes test packages.
if(TARGET kvupgrav AND TARGET kvpkgwriter AND TARGET bench_upgrav)
  target_link_libraries(bench_upgrav PRIVATE kvupgrav kvpkgwriter)
  add_dependencies(bench_upgrav scanner-sim)
endif()
