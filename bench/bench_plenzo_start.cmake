# plenzo's start-up over the headless host and the real program offscreen.
if(TARGET bench_plenzo_start)
  target_link_libraries(bench_plenzo_start PRIVATE kvplenzo_app kvhost_headless)
  add_dependencies(bench_plenzo_start plenzo)
endif()
