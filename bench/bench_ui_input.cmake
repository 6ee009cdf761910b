# The UI input benchmark: dispatch over a large stage and the timer wheel.
if(TARGET bench_ui_input)
  target_link_libraries(bench_ui_input PRIVATE kvplenzo_core kvhost_headless)
endif()
