# The script tools' readers of outside files: the downloader's package
# header and payload and the scanner identity block it classes by, and the
# script files the packager adds.
if(TARGET downloader_core)
  kv_add_fuzz_target(downloader_inputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloader_inputs_fuzz.cpp
                     LIBS downloader_core INCLUDES ${CMAKE_CURRENT_LIST_DIR} MUTATIONS 100)
endif()
if(TARGET packager_core)
  kv_add_fuzz_target(packager_script SOURCES ${CMAKE_CURRENT_LIST_DIR}/packager_script_fuzz.cpp
                     LIBS packager_core INCLUDES ${CMAKE_CURRENT_LIST_DIR} MUTATIONS 100)
endif()
