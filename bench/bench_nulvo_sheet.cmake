# build_nulvo_sheet end to end over a faked scanner library.
if(TARGET kvsheetflow AND TARGET bench_nulvo_sheet)
  target_link_libraries(bench_nulvo_sheet PRIVATE kvsheetflow)
endif()
