# build_nulvo_sheet end to end over a faked scanner library.
if(TARGET kvplenzo_sheetflow AND TARGET bench_nulvo_sheet)
  target_link_libraries(bench_nulvo_sheet PRIVATE kvplenzo_sheetflow)
endif()
