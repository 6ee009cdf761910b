# Fuzz targets. Each target is one source file defining LLVMFuzzerTestOneInput
# (and optionally LLVMFuzzerInitialize), with its seeds in
# tests/fuzz/corpus/<name>/.
#
# Both kinds of program are built into build/fuzz/.
# In the normal and sanitizer builds a target becomes a replay program
# fuzz_<name>_replay that runs every seed plus a fixed, seeded batch of
# mutations; CTest runs it as fuzz_replay.<name>. With KV_FUZZ=ON (clang,
# `./run.sh fuzz`) it becomes a libFuzzer program fuzz_<name>, and the
# target `fuzz_all` builds them all.
#
#   kv_add_fuzz_target(<name> SOURCES <files...> [LIBS <targets...>]
#                      [MUTATIONS <n per seed>] [INCLUDES <dirs...>])
set(KV_FUZZ_CORPUS_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)
set(KV_FUZZ_REPLAY_MAIN ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
if(KV_FUZZ AND NOT TARGET fuzz_all)
  add_custom_target(fuzz_all)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "")
endif()

function(kv_add_fuzz_target name)
  cmake_parse_arguments(F "" "MUTATIONS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT F_MUTATIONS)
    set(F_MUTATIONS 200)
  endif()
  if(KV_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_include_directories(fuzz_${name} PRIVATE ${F_INCLUDES})
    add_dependencies(fuzz_all fuzz_${name})
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name}\n")
  else()
    add_executable(fuzz_${name}_replay ${F_SOURCES} ${KV_FUZZ_REPLAY_MAIN})
    target_link_libraries(fuzz_${name}_replay PRIVATE ${F_LIBS})
    target_include_directories(fuzz_${name}_replay PRIVATE ${F_INCLUDES})
    add_test(NAME fuzz_replay.${name}
             COMMAND fuzz_${name}_replay --mutations ${F_MUTATIONS} ${KV_FUZZ_CORPUS_DIR}/${name})
    # A replay is a long run of inputs, not a timed check: its time-out only
    # catches a hang, with room for a machine ten times busier than usual
    # (the slowest replay takes about a minute on an idle one).
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz TIMEOUT 1200)
  endif()
endfunction()
