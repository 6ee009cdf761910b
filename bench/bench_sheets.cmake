# The sheet benchmark compares the symbol encoders with libzint.
if(TARGET kvsheets AND TARGET bench_sheets)
  find_library(KV_ZINT_LIBRARY zint REQUIRED)
  target_link_libraries(bench_sheets PRIVATE kvsheets ${KV_ZINT_LIBRARY})
endif()
