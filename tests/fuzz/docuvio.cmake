# Docuvio: the RTF reader takes any file the user opens.
if(TARGET kvdocuvio_rtf)
  kv_add_fuzz_target(docuvio_rtf SOURCES ${CMAKE_SOURCE_DIR}/tests/docuvio/fuzz/rtf_reader_fuzz.cpp
                     LIBS kvdocuvio_rtf MUTATIONS 200)
endif()
# Docuvio: from the reader's model to the shown document, pictures decoded
# and pages drawn.
if(TARGET kvdocuvio)
  kv_add_fuzz_target(docuvio_shown SOURCES ${CMAKE_SOURCE_DIR}/tests/docuvio/fuzz/shown_document_fuzz.cpp
                     LIBS kvdocuvio MUTATIONS 60)
endif()
