# The combo benchmark fills and scrolls a combo box on the headless host
# with the installed skins.
if(TARGET kvplenzo_controls AND TARGET bench_combo)
  target_link_libraries(bench_combo PRIVATE kvplenzo_controls kvplenzo_app kvhost_headless)
endif()
