# The UI core benchmark: the stage's pool and its sibling lists.
if(TARGET bench_ui_core)
  target_link_libraries(bench_ui_core PRIVATE kvplenzo_core)
endif()
