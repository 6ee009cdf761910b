# Test programs by label. For every label given in gtest_discover_tests'
# PROPERTIES, the target tests_<label> builds the programs whose tests carry
# it, with what they depend on; ./run.sh tsan builds tests_threaded and runs
# `ctest -L threaded`. A program whose tests are added with add_test instead
# joins by hand: add_dependencies(tests_<label> <program>).
#
# gtest_discover_tests (CMake 3.25) flattens its arguments, so a list value
# such as LABELS "platform;threaded" would keep its first label only; that
# stops the configuration here. Give the area's label to the folder instead:
#   set_property(DIRECTORY PROPERTY LABELS platform)
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} ${ARGN})
  cmake_parse_arguments(_kv "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES;TEST_FILTER" ${ARGN})
  list(LENGTH _kv_PROPERTIES n)
  set(i 0)
  while(i LESS n)
    math(EXPR j "${i} + 1")
    list(GET _kv_PROPERTIES ${i} name)
    if(j GREATER_EQUAL n OR NOT name MATCHES "^[A-Z][A-Z0-9_]*$")
      message(FATAL_ERROR "gtest_discover_tests(${target}): PROPERTIES must be name and value pairs, one "
                          "value each (a list value is split); give a second label with "
                          "set_property(DIRECTORY PROPERTY LABELS <label>)")
    endif()
    list(GET _kv_PROPERTIES ${j} value)
    if(name STREQUAL "LABELS")
      if(NOT TARGET tests_${value})
        add_custom_target(tests_${value})
      endif()
      add_dependencies(tests_${value} ${target})
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
endfunction()
