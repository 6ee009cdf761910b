# plenzo's controls: the tip popup's sprite-markup parser.
if(TARGET kvplenzo_controls)
  kv_add_fuzz_target(sprite_markup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sprite_markup_fuzz.cpp LIBS kvplenzo_controls
                     MUTATIONS 300)
endif()
