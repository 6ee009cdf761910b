# The host benchmark presents on both plenzo hosts and lists a folder.
if(TARGET kvplenzo_qthost AND TARGET bench_host)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  target_link_libraries(bench_host PRIVATE kvplenzo_shell kvplenzo_qthost kvhost_headless kvplenzo_core Qt6::Widgets)
endif()
