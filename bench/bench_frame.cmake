# The frame benchmark renders a stage on the headless host.
if(TARGET kvplenzo_core AND TARGET bench_frame)
  find_package(PNG REQUIRED)
  target_link_libraries(bench_frame PRIVATE kvplenzo_core kvhost_headless PNG::PNG)
endif()
