# The viewer's benchmark builds its sheet with the tests' sheet fixtures.
if(TARGET kvdocuvio_ui AND TARGET bench_docuvio)
  find_package(PNG REQUIRED)
  target_sources(bench_docuvio PRIVATE ${CMAKE_SOURCE_DIR}/tests/docuvio/sheet_fixture.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/sheets/sheet_test_support.cpp)
  target_include_directories(bench_docuvio PRIVATE ${CMAKE_SOURCE_DIR}/tests/docuvio ${CMAKE_SOURCE_DIR}/tests/sheets)
  target_link_libraries(bench_docuvio PRIVATE kvdocuvio_ui kvsheets PNG::PNG)
endif()
