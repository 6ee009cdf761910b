# Fuzz targets of the scanner protocol library, the configuration engine and
# Upgrav: one per parser of bytes that come from outside the program. Seeds
# in corpus/<name>/ are written by fuzz_seeds (make_seeds.cpp).
set(KV_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
foreach(build tool scan)
  kv_add_fuzz_target(receive_parser_${build}
    SOURCES ${KV_FUZZ_DIR}/receive_parser_fuzz.cpp
    LIBS kvprotocol_${build}
    INCLUDES ${KV_PROTOCOL_SRC_DIRS} ${KV_FUZZ_DIR} ${CMAKE_SOURCE_DIR}/tests/protocol)
  kv_add_fuzz_target(gen2_replies_${build}
    SOURCES ${KV_FUZZ_DIR}/gen2_replies_fuzz.cpp
    LIBS kvprotocol_${build}
    INCLUDES ${KV_PROTOCOL_SRC_DIRS} ${KV_FUZZ_DIR} ${CMAKE_SOURCE_DIR}/tests/protocol
    MUTATIONS 40)
  kv_add_fuzz_target(identify_device_${build}
    SOURCES ${KV_FUZZ_DIR}/identify_device_fuzz.cpp
    LIBS kvprotocol_${build}
    INCLUDES ${KV_PROTOCOL_SRC_DIRS} ${KV_FUZZ_DIR} ${CMAKE_SOURCE_DIR}/tests/protocol
    MUTATIONS 100)
  kv_add_fuzz_target(batch_upload_${build}
    SOURCES ${KV_FUZZ_DIR}/batch_upload_fuzz.cpp
    LIBS kvprotocol_${build}
    INCLUDES ${KV_PROTOCOL_SRC_DIRS} ${KV_FUZZ_DIR} ${CMAKE_SOURCE_DIR}/tests/protocol
    MUTATIONS 40)
endforeach()
# The engine's second-generation operations over a scripted scanner.
kv_add_fuzz_target(gen2_flows
  SOURCES ${KV_FUZZ_DIR}/gen2_flows_fuzz.cpp
  LIBS kvscan_engine
  INCLUDES ${KV_PROTOCOL_SRC_DIRS} ${KV_FUZZ_DIR} ${CMAKE_SOURCE_DIR}/tests/protocol
  MUTATIONS 40)
kv_add_fuzz_target(config_map
  SOURCES ${KV_FUZZ_DIR}/config_map_fuzz.cpp
  LIBS kvscan_engine
  INCLUDES ${KV_FUZZ_DIR}
  MUTATIONS 60)
kv_add_fuzz_target(conf_file
  SOURCES ${KV_FUZZ_DIR}/conf_file_fuzz.cpp
  LIBS kvscan_engine
  INCLUDES ${KV_FUZZ_DIR})
set_source_files_properties(${KV_FUZZ_DIR}/conf_file_fuzz.cpp ${KV_FUZZ_DIR}/gen2_flows_fuzz.cpp
                            ${KV_FUZZ_DIR}/make_seeds.cpp
  PROPERTIES COMPILE_DEFINITIONS KV_PARAM_MAP="${CMAKE_SOURCE_DIR}/data/param.map")
kv_add_fuzz_target(scan_files
  SOURCES ${KV_FUZZ_DIR}/scan_files_fuzz.cpp
  LIBS kvscan_engine
  INCLUDES ${KV_FUZZ_DIR})
kv_add_fuzz_target(firmware_package
  SOURCES ${KV_FUZZ_DIR}/firmware_package_fuzz.cpp
  LIBS kvscan_engine
  INCLUDES ${KV_FUZZ_DIR})
kv_add_fuzz_target(terminal_image
  SOURCES ${KV_FUZZ_DIR}/terminal_image_fuzz.cpp
  LIBS kvprotocol_tool
  INCLUDES ${KV_PROTOCOL_SRC_DIRS} ${KV_FUZZ_DIR})
kv_add_fuzz_target(upgrav_frames
  SOURCES ${KV_FUZZ_DIR}/upgrav_frames_fuzz.cpp
  LIBS kvupgrav
  INCLUDES ${KV_FUZZ_DIR})
# Upgrav's whole upgrade run: its sources but the serial link, with
# fake_upgrav_link.cpp in its place, sending the files of upgrav_run_files.h.
if(TARGET kvupgrav AND TARGET kvpackage)
  file(GLOB KV_FUZZ_UPGRAV_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/upgrav/src/*.cpp)
  list(REMOVE_ITEM KV_FUZZ_UPGRAV_SOURCES ${CMAKE_SOURCE_DIR}/upgrav/src/serial_link.cpp)
  add_library(kvfuzz_upgrav OBJECT ${KV_FUZZ_UPGRAV_SOURCES} ${KV_FUZZ_DIR}/fake_upgrav_link.cpp)
  target_include_directories(kvfuzz_upgrav PUBLIC ${CMAKE_SOURCE_DIR}/upgrav/include ${KV_FUZZ_DIR}
                                           PRIVATE ${CMAKE_SOURCE_DIR}/upgrav/src)
  target_link_libraries(kvfuzz_upgrav PUBLIC kvframe kvplatform kvpackage)
  kv_add_fuzz_target(upgrav_run
    SOURCES ${KV_FUZZ_DIR}/upgrav_run_fuzz.cpp
    LIBS kvfuzz_upgrav kvpkgwriter
    MUTATIONS 40)
endif()

# Writes the seeds (not built by default).
if(NOT KV_FUZZ AND TARGET kvpackage)
  find_package(JPEG REQUIRED)
  find_package(SQLite3 REQUIRED)
  add_executable(fuzz_seeds EXCLUDE_FROM_ALL ${KV_FUZZ_DIR}/make_seeds.cpp)
  target_include_directories(fuzz_seeds PRIVATE ${KV_PROTOCOL_SRC_DIRS} ${CMAKE_SOURCE_DIR}/tests/protocol/images
                                                ${CMAKE_SOURCE_DIR}/scanvira/include)
  target_link_libraries(fuzz_seeds PRIVATE kvscan_engine kvupgrav kvpkgwriter kvsheets kvtestsupport SQLite::SQLite3
                                           JPEG::JPEG)
  # Scanvira is loaded as the programs load it, beside the engine linked in.
  add_dependencies(fuzz_seeds scanvira)
  target_compile_definitions(fuzz_seeds PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # New configurations start from the build's default images of both generations.
  kv_depend_on_default_images(fuzz_seeds)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL kv_depend_if_made fuzz_seeds gen1_default_settings)")
endif()
