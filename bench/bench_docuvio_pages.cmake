# The viewer's many-page benchmark takes the tests' sheet helpers (a scratch
# folder, a timer that never fires).
if(TARGET kvdocuvio_ui AND TARGET bench_docuvio_pages)
  target_sources(bench_docuvio_pages PRIVATE ${CMAKE_SOURCE_DIR}/tests/sheets/sheet_test_support.cpp)
  target_include_directories(bench_docuvio_pages PRIVATE ${CMAKE_SOURCE_DIR}/tests/docuvio ${CMAKE_SOURCE_DIR}/tests/sheets)
  target_link_libraries(bench_docuvio_pages PRIVATE kvdocuvio_ui kvsheets)
endif()
