# The editor display benchmark drives the editor's Run Script and Hex View
# dialogs on the offscreen platform.
if(TARGET editor_ui AND TARGET bench_editor_display)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  target_link_libraries(bench_editor_display PRIVATE editor_ui)
endif()
