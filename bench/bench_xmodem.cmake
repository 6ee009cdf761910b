# The XMODEM benchmark drives Scanvira's sender against scanner-sim and lrzsz's sx.
if(TARGET kvscanvira AND TARGET kvpkgwriter AND TARGET bench_xmodem)
  target_link_libraries(bench_xmodem PRIVATE kvscanvira kvpkgwriter kvupgrav_testutil)
  add_dependencies(bench_xmodem scanner-sim)
endif()
