# The tree view benchmark runs on the headless host with the installed skins.
if(TARGET kvplenzo_controls AND TARGET bench_tree)
  target_link_libraries(bench_tree PRIVATE kvplenzo_controls kvplenzo_app kvhost_headless)
endif()
