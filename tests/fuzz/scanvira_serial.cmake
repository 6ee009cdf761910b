# The first-generation library over a fake serial layer: its sources but the
# serial layer, built once more with fake_serial_layer.cpp in its place (an
# object library, as Scanvira's own: the object that installs the layer in
# the engine's seam is reached by nothing else). One target reads single
# replies, the others run whole operations or read whole files.
if(TARGET kvscanvira)
  file(GLOB KV_FUZZ_SCANVIRA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scanvira/src/*.cpp)
  list(REMOVE_ITEM KV_FUZZ_SCANVIRA_SOURCES ${CMAKE_SOURCE_DIR}/scanvira/src/serial_layer.cpp)
  add_library(kvfuzz_scanvira OBJECT ${KV_FUZZ_SCANVIRA_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/fake_serial_layer.cpp)
  target_include_directories(kvfuzz_scanvira PUBLIC ${CMAKE_SOURCE_DIR}/scanvira/include ${CMAKE_CURRENT_LIST_DIR}
                                             PRIVATE ${CMAKE_SOURCE_DIR}/scanvira/src)
  target_link_libraries(kvfuzz_scanvira PUBLIC kvplatform kvframe kvpackage kvscan_core)
  kv_add_fuzz_target(scanvira_replies SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanvira_replies_fuzz.cpp
                     LIBS kvfuzz_scanvira MUTATIONS 300)
  kv_add_fuzz_target(scanvira_flows SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanvira_flows_fuzz.cpp
                     LIBS kvfuzz_scanvira MUTATIONS 100)
  # A whole firmware file through the boot-loader upgrade, against a loader
  # that answers what it is sent.
  kv_add_fuzz_target(boot_upgrade_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_upgrade_file_fuzz.cpp
                     LIBS kvfuzz_scanvira MUTATIONS 40)
  # First-generation .conf files: information, model check and opening.
  kv_add_fuzz_target(scanvira_conf_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanvira_conf_file_fuzz.cpp
                     LIBS kvfuzz_scanvira)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/scanvira_flows_fuzz.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/boot_upgrade_file_fuzz.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/scanvira_conf_file_fuzz.cpp
    PROPERTIES COMPILE_DEFINITIONS KV_PARAM_MAP="${CMAKE_SOURCE_DIR}/data/param.map")
endif()
