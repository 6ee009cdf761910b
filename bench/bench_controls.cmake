# The controls benchmark runs message boxes and the tip popup on the
# headless host with the installed skins.
if(TARGET kvplenzo_controls AND TARGET bench_controls)
  find_package(PNG REQUIRED)
  target_link_libraries(bench_controls PRIVATE kvplenzo_controls kvplenzo_app kvhost_headless PNG::PNG)
endif()
