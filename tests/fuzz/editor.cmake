# The editor's text rules: edit-box text in and out, the settings record,
# error lines, hex dumps and the V2 marker.
if(TARGET editor_core)
  kv_add_fuzz_target(editor_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_text_fuzz.cpp
                     LIBS editor_core editor_text MUTATIONS 100)
endif()
# cfg.ini of the script tools.
if(TARGET editor_core)
  kv_add_fuzz_target(editor_cfg SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_cfg_fuzz.cpp LIBS editor_core)
endif()
