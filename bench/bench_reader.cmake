# The reader benchmark: the status reader on the headless host with the
# installed skins, and printing to the PDF stand-in (Qt's offscreen platform).
if(TARGET kvplenzo_controls AND TARGET bench_reader)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  target_link_libraries(bench_reader PRIVATE kvplenzo_controls kvplenzo_app kvhost_headless kvprint Qt6::Gui)
endif()
