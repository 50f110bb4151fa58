# ringova_add_test(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>]
#                  [REAL_TIME])
#
# Builds one GoogleTest executable and registers each of its tests with CTest
# under the given label (for example engine.api or client), so that
# `ctest -L engine` selects a component. REAL_TIME tests measure an audio
# clock or a packet cadence; they run alone, so that a parallel test's load
# does not skew what they measure. Every test runs in a network namespace of
# its own where the host allows it (tests/support/run_in_own_network).
function(ringova_add_test name)
  cmake_parse_arguments(ARG "REAL_TIME" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "ringova_add_test(${name}) needs a LABEL")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES}
    ${PROJECT_SOURCE_DIR}/tests/support/leak_suppressions.cpp)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/run_in_own_network)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                        ringova_compiler_options)
  target_compile_definitions(${name} PRIVATE
    RINGOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    RINGOVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(run_serial FALSE)
  if(ARG_REAL_TIME)
    set(run_serial TRUE)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ${run_serial}
      ENVIRONMENT "RINGOVA_SIP_ADDRESS=127.0.0.1"
    DISCOVERY_TIMEOUT 60)
endfunction()
