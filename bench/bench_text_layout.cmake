# The text layout benchmark runs text fields on the headless host with the
# installed skins and compares a whole layout with Qt's QTextLayout.
if(TARGET kvplenzo_controls AND TARGET bench_text_layout)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  target_link_libraries(bench_text_layout PRIVATE kvplenzo_controls kvplenzo_app kvhost_headless Qt6::Gui)
endif()
