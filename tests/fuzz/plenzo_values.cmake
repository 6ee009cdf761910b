# plenzo's value pass over a configuration file, with each library's engine
# linked in and bound through plenzo's binding table: scan's engine for the
# second-generation pass, Scanvira's for the first-generation one.
if(TARGET kvplenzo_documents AND TARGET kvscan_engine AND TARGET kvscanvira)
  foreach(engine scan scanvira)
    set(lib kvscan_engine)
    if(engine STREQUAL "scanvira")
      set(lib kvscanvira)
    endif()
    kv_add_fuzz_target(setting_values_${engine}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/setting_values_fuzz.cpp
      LIBS kvplenzo_documents ${lib}
      INCLUDES ${CMAKE_CURRENT_LIST_DIR}
      MUTATIONS 40)
  endforeach()
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/setting_values_fuzz.cpp
    PROPERTIES COMPILE_DEFINITIONS KV_PARAM_MAP="${CMAKE_SOURCE_DIR}/data/param.map")
endif()
