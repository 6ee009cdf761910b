# plenzo's readers of outside text and files: INI documents (local.ini), the
# window mask (img/mask.bmp) and the core's object-description text.
if(TARGET kvplenzo_shell AND TARGET kvplenzo_core)
  kv_add_fuzz_target(plenzo_readers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/plenzo_readers_fuzz.cpp
                     LIBS kvplenzo_shell kvplenzo_core)
endif()
# The access-right database of the Nulvo rule.
if(TARGET kvplenzo_identity)
  kv_add_fuzz_target(access_right SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/access_right_fuzz.cpp
                     LIBS kvplenzo_identity MUTATIONS 100)
endif()
