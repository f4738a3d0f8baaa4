# zel_add_test(<name> LABEL unit|gl|peer|e2e SOURCES ... [LIBS ...] [TIMEOUT s])
# Builds one GoogleTest executable and registers each of its cases with CTest under the label.
# Cases of one peer or e2e executable run one after another (they may share ports or names);
# different executables still run in parallel.
find_package(GTest REQUIRED)
include(GoogleTest)

function(zel_add_test name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "zel_add_test(${name}): LABEL is required")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${T_LIBS} zel_warnings GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
    # Includes from the repository root, so every test reaches the header-only helpers in tests/support.
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
    if(T_LABEL STREQUAL "peer" OR T_LABEL STREQUAL "e2e" OR T_LABEL STREQUAL "gl")
        list(APPEND props RESOURCE_LOCK ${name})
    endif()
    # Cases carry their executable's name, so the same suite name in two executables stays apart
    # and `ctest -R <executable>` selects one executable.
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${ZEL_RUN_DIR}
        PROPERTIES ${props})
endfunction()
