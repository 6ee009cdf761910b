# The download benchmark runs the downloader's thread with the real scan and
# Upgrav from bin/Ferroquill against scanner-sim.
if(TARGET downloader_core AND TARGET bench_download)
  target_link_libraries(bench_download PRIVATE downloader_core)
  target_compile_definitions(bench_download PRIVATE KV_TOOLS_DIR="${KV_BIN_DIR}/Ferroquill")
  add_dependencies(bench_download scanner-sim ferroquill_libraries)
endif()
