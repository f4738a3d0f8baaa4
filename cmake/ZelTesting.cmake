# zel_add_test(<name> LABEL unit|gl|peer|e2e SOURCES ... [LIBS ...] [TIMEOUT s]
#              [DEFINITIONS ...] [DEPENDS ...] [SEPARATE] [CASES_APART] [GAME_SLOTS n] [COST n]
#              [LONG Suite.Case... LONG_ENVIRONMENT VAR=value [LONG_TIMEOUT s] [LONG_COST n]])
# Registers a GoogleTest program's cases with CTest under the label, each as "<name>.<Suite>.<Case>", so
# the same suite name in two tests stays apart and `ctest -R <name>` selects one test.
# Cases of one peer, e2e or gl test run one after another (they may share ports, names or the display);
# different tests still run in parallel. CASES_APART lets the cases of a test whose cases share nothing (an
# end-to-end test's games each have their own display, working folder and user folder) run side by side too.
#
# The unit tests of one test folder share one program, "<folder>_unit" (tests/engine/core gives
# engine_core_unit): a program per test file was linked ~200 times per build, each time with a full copy of
# the libraries and their debug information. Every test keeps its name, label and TIMEOUT; its cases are
# found by a filter on the suites its own sources define, so two tests of one program must not share a
# suite name (configure fails if they do). There is no target named after such a test: DEFINITIONS go on
# its own source files and DEPENDS (targets built before it runs, e.g. generated content) on the program.
# A folder with a single unit test builds it under its own name, as before.
# SEPARATE keeps a test in a program of its own named <name>, for sources that reach every test of the program
# they are linked into: their own main() or a global test environment, replaced global operators or
# sanitizer hooks; the caller may extend it with target_* calls.
#
# The gl, peer and end-to-end tests of one folder likewise share a program per label, "<folder>_gl",
# "<folder>_peer" and "<folder>_e2e" (tests/game/shell gives game_shell_e2e), each linked once instead of once
# per test. Each such test's sources are an object library named after the test, which the caller extends
# with target_* calls as before (its link libraries reach the program; its definitions and includes stay on its
# own sources); its cases are found by a filter that names them (Suite.Case), so two tests of one program may
# share a fixture.
#
# LONG registers the cases named a second time, as "<name>_long.<Suite>.<Case>" with the label "long" alone and
# the environment variable given, which makes the case its long form (more rounds of what it repeats): the suite
# keeps a short form that still catches what the case is about, and the long one runs when asked for
# (`./zel test -L long`; `./zel test` leaves the label out unless its arguments choose labels). The long form
# shares the test's lock and takes its own time-out (LONG_TIMEOUT) and cost.
#
# All test programs reuse one precompiled header of GoogleTest and the standard headers tests use most
# (zel_test_pch), except programs given compile definitions of their own: the compiler drops a precompiled
# header when a definition reaches one of its headers, so those parse their headers themselves.
find_package(GTest REQUIRED)
include(GoogleTest)

# The resources ctest shares out when it is run by hand in the build folder: a "games" slot per two cores,
# at least two, for the end-to-end cases (see zel_add_test). `./zel test` gives ctest its own file, counted
# from the cores it may use.
cmake_host_system_information(RESULT ZEL_CORES QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR ZEL_GAME_SLOTS "${ZEL_CORES} / 2")
if(ZEL_GAME_SLOTS LESS 2)
    set(ZEL_GAME_SLOTS 2)
endif()
set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_BINARY_DIR}/zel_test_resources.json)
file(CONFIGURE OUTPUT ${CTEST_RESOURCE_SPEC_FILE}
    CONTENT "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"games\": [{\"id\": \"0\", \"slots\": ${ZEL_GAME_SLOTS}}]}]}\n")

# Only packaged headers: a project header here would rebuild every test whenever it changes, and would
# let a test compile without including what it uses.
set(ZEL_TEST_PCH_HEADERS
    <gtest/gtest.h>
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <system_error> <thread>
    <utility> <vector>)

# Test sources compile lighter than the game in the everyday build: -O1 with line tables only takes about
# 40% less compiler time than -O2 -g on GoogleTest's macros, and the test sources are most of a cold build.
# The libraries under test keep their own options; failures still report files
# and lines. The precompiled header is made with the same options, or GCC would refuse it.
set(ZEL_TEST_COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/zel_test_pch.cpp
    CONTENT "// Compiled only for the test programs' shared precompiled header.\n")
add_library(zel_test_pch OBJECT ${CMAKE_BINARY_DIR}/zel_test_pch.cpp)
target_link_libraries(zel_test_pch PRIVATE zel_warnings GTest::gtest Threads::Threads)
target_precompile_headers(zel_test_pch PRIVATE ${ZEL_TEST_PCH_HEADERS})
target_compile_options(zel_test_pch PRIVATE ${ZEL_TEST_COMPILE_OPTIONS})
# The test programs are executables, compiled with -fPIE where a library takes -fPIC; GCC refuses a
# precompiled header made with the other setting, so this one is made the executables' way.
set_target_properties(zel_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
if(CMAKE_POSITION_INDEPENDENT_CODE)
    target_compile_options(zel_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
endif()

# Sets <out_filter> to a GoogleTest filter for the cases the sources define and <out_suites> to their suite
# names: TEST/TEST_F "S.*", value-parameterised "<prefix>/S.*", typed "S/<n>.*" and "<prefix>/S/<n>.*".
# With by_case, a TEST/TEST_F case is named whole instead ("S.C", and so in <out_suites>): the end-to-end
# tests of one program may share a fixture as their suite (the harness's ZELClubE2E).
function(_zel_test_suites out_suites out_filter name by_case)
    set(suites)
    set(patterns)
    foreach(src IN LISTS ARGN)
        file(READ "${src}" text)
        # A leading character keeps FRIEND_TEST( and the like from counting.
        string(REGEX MATCHALL "[^A-Za-z0-9_](TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t\r\n]*\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*([ \t\r\n]*,[ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*)?"
               hits "\n${text}")
        foreach(hit IN LISTS hits)
            string(REGEX REPLACE "^.([A-Z_]+)[ \t\r\n]*\\([ \t\r\n]*([A-Za-z0-9_]+).*$" "\\1" macro "${hit}")
            string(REGEX REPLACE "^.([A-Z_]+)[ \t\r\n]*\\([ \t\r\n]*([A-Za-z0-9_]+).*$" "\\2" suite "${hit}")
            set(case "")
            if(hit MATCHES ",[ \t\r\n]*([A-Za-z0-9_]+)$")
                set(case "${CMAKE_MATCH_1}")
            endif()
            if(by_case AND case AND (macro STREQUAL "TEST" OR macro STREQUAL "TEST_F"))
                list(APPEND suites "${suite}.${case}")
                list(APPEND patterns "${suite}.${case}")
                continue()
            endif()
            list(APPEND suites ${suite})
            if(macro STREQUAL "TEST" OR macro STREQUAL "TEST_F")
                list(APPEND patterns "${suite}.*")
            elseif(macro STREQUAL "TEST_P")
                list(APPEND patterns "${suite}.*" "*/${suite}.*")
            elseif(macro STREQUAL "TYPED_TEST")
                list(APPEND patterns "${suite}/*.*")
            else()
                list(APPEND patterns "${suite}/*.*" "*/${suite}/*.*")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    list(REMOVE_DUPLICATES patterns)
    if(NOT suites)
        message(FATAL_ERROR "zel_add_test(${name}): no TEST, TEST_F, TEST_P or TYPED_TEST found in ${ARGN}")
    endif()
    list(JOIN patterns ":" filter)
    set(${out_suites} ${suites} PARENT_SCOPE)
    set(${out_filter} "${filter}" PARENT_SCOPE)
endfunction()

# What a test's own object library compiles with: as a test program's sources, made the executables' way
# (-fPIE, as the shared precompiled header is).
function(_zel_test_objects objects)
    target_link_libraries(${objects} PRIVATE ${ARGN} zel_warnings GTest::gmock GTest::gtest Threads::Threads)
    target_compile_options(${objects} PRIVATE ${ZEL_TEST_COMPILE_OPTIONS})
    target_include_directories(${objects} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    if(CMAKE_POSITION_INDEPENDENT_CODE)
        target_compile_options(${objects} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    set_property(DIRECTORY APPEND PROPERTY ZEL_TEST_PROGRAMS ${objects})
endfunction()

# What every test program links and where it lands.
function(_zel_test_program program)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${program} PRIVATE ${ARGN} zel_warnings GTest::gmock GTest::gtest GTest::gtest_main
                          Threads::Threads)
    target_compile_options(${program} PRIVATE ${ZEL_TEST_COMPILE_OPTIONS})
    # Includes from the repository root, so every test reaches the header-only helpers in tests/support.
    target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR})
    set_property(DIRECTORY APPEND PROPERTY ZEL_TEST_PROGRAMS ${program})
endfunction()

# The compile definitions and the targets to build first that a test names, on the target made of it.
function(_zel_test_definitions_and_depends target definitions depends)
    if(definitions)
        target_compile_definitions(${target} PRIVATE ${definitions})
    endif()
    if(depends)
        add_dependencies(${target} ${depends})
    endif()
endfunction()

function(_zel_test_discover program name props filter)
    set(filter_args)
    if(filter)
        set(filter_args TEST_FILTER "${filter}")
    endif()
    gtest_discover_tests(${program}
        TEST_PREFIX "${name}."
        ${filter_args}
        DISCOVERY_MODE PRE_TEST
        # Listing a program's cases takes well over the default five seconds on a busy machine or in a
        # sanitizer build, and a listing that times out stops the whole ctest run.
        DISCOVERY_TIMEOUT 120
        WORKING_DIRECTORY ${ZEL_RUN_DIR}
        PROPERTIES ${props})
endfunction()

function(zel_add_test name)
    cmake_parse_arguments(T "SEPARATE;CASES_APART" "LABEL;TIMEOUT;GAME_SLOTS;COST;LONG_ENVIRONMENT;LONG_TIMEOUT;LONG_COST"
                          "SOURCES;LIBS;DEFINITIONS;DEPENDS;LONG" ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "zel_add_test(${name}): LABEL is required")
    endif()
    if(T_LONG AND NOT T_LONG_ENVIRONMENT MATCHES "^[A-Za-z_][A-Za-z0-9_]*=")
        message(FATAL_ERROR "zel_add_test(${name}): LONG needs LONG_ENVIRONMENT VAR=value, which makes the long form")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(NOT T_LONG_TIMEOUT)
        set(T_LONG_TIMEOUT ${T_TIMEOUT})
    endif()
    # A time-out is a net for a hang: a sanitizer build runs several times slower, and its nets are wider by as
    # much (the tests' own waits likewise, tests/support/Wait.h).
    if(ZEL_SANITIZE STREQUAL "tsan")
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 5")
        math(EXPR T_LONG_TIMEOUT "${T_LONG_TIMEOUT} * 5")
    elseif(ZEL_SANITIZE STREQUAL "asan")
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
        math(EXPR T_LONG_TIMEOUT "${T_LONG_TIMEOUT} * 3")
    endif()
    set(sources)
    foreach(src IN LISTS T_SOURCES)
        get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND sources "${src}")
    endforeach()
    # A test program shared by several tests runs the cases of a filter read from the tests' sources here: a
    # case added to a source later must bring CMake back before the build, or ctest would never list it. Every
    # test's sources do, shared or not, so that the rule stays one (tests/layout checks it).
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
    set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
    # A case that skips itself (GTEST_SKIP) is reported as skipped, not passed: GoogleTest's discovery gives
    # every case the SKIP_REGULAR_EXPRESSION of GoogleTest's "[  SKIPPED ]", and `./zel` counts those apart.
    # In the sanitizer build a report of undefined behaviour fails its case: `./zel asan` makes it stop the
    # program that made it (UBSAN_OPTIONS), and its words in the case's output fail the case here too, when a
    # program the case started and whose end it does not judge made it on the output the case shares.
    if(ZEL_SANITIZE)
        list(APPEND props FAIL_REGULAR_EXPRESSION "runtime error:")
    endif()
    # The long forms: the label "long" alone, so that a run that chooses the test's own label leaves them out.
    set(longProps LABELS long TIMEOUT ${T_LONG_TIMEOUT} ENVIRONMENT ${T_LONG_ENVIRONMENT})
    if(ZEL_SANITIZE)
        list(APPEND longProps FAIL_REGULAR_EXPRESSION "runtime error:")
    endif()
    if(T_LONG_COST)
        list(APPEND longProps COST ${T_LONG_COST})
    endif()
    list(JOIN T_LONG ":" longFilter)
    if((T_LABEL STREQUAL "peer" OR T_LABEL STREQUAL "e2e" OR T_LABEL STREQUAL "gl") AND NOT T_CASES_APART)
        list(APPEND props RESOURCE_LOCK ${name})
        list(APPEND longProps RESOURCE_LOCK ${name})
    endif()
    # A running game draws with the software renderer as fast as it can, yet most of a game's time is
    # spent waiting for its own clock (fades, loads, flights): an end-to-end case takes one of the "games"
    # resource's slots (the resource file at the top of this file gives one per two cores, at least two;
    # `./zel test` writes its own, three per two of the cores it may use), so games share the cores, each
    # drawing fewer frames in the same time. GAME_SLOTS 2 takes two slots, so that fewer games play beside a
    # test's cases; no case needs it for its frames' sake, since none judges how long they take (the benchmarks
    # do, bench/). Games start first, before ctest has timed anything, so that the longest cases do not begin
    # last. ctest orders the games by the COST set here: a test whose cases take longer, or run one after
    # another through the test's lock, or take two slots (with more jobs than slots these come free together
    # only at the start) says so with a higher COST.
    if(T_LABEL STREQUAL "e2e")
        if(NOT T_GAME_SLOTS)
            set(T_GAME_SLOTS 1)
        endif()
        if(NOT T_COST)
            set(T_COST 1000)
        endif()
        list(APPEND props RESOURCE_GROUPS games:${T_GAME_SLOTS} COST ${T_COST})
        list(APPEND longProps RESOURCE_GROUPS games:${T_GAME_SLOTS})
    elseif(T_COST)
        # Another test's COST is about its case's seconds on two cores, ctest's own measure: without it a fresh
        # build folder, which has no timings yet, starts its cases in the order they are listed, and a long one
        # listed late ran alone at the end. The games come first still (their COST is above any case's seconds).
        list(APPEND props COST ${T_COST})
    endif()

    if(T_LABEL MATCHES "^(unit|gl|peer|e2e)$" AND NOT T_SEPARATE)
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
        string(REGEX REPLACE "[^A-Za-z0-9_]" "_" program "${folder}_${T_LABEL}")
        set(by_case TRUE)
        if(T_LABEL STREQUAL "unit")
            set(by_case FALSE)
        endif()
        _zel_test_suites(suites filter ${name} ${by_case} ${sources})
        get_property(taken DIRECTORY PROPERTY ZEL_TEST_SUITES_${program})
        foreach(suite IN LISTS suites)
            foreach(entry IN LISTS taken)
                if(entry STREQUAL "${suite}=${name}")
                    continue()
                endif()
                if(entry MATCHES "^${suite}=(.*)$")
                    message(FATAL_ERROR "zel_add_test(${name}): suite \"${suite}\" is also a suite of "
                        "${CMAKE_MATCH_1}, and both are ${T_LABEL} tests of the program ${program}. Their cases "
                        "are told apart by suite name, so rename one suite or make one test SEPARATE.")
                endif()
            endforeach()
            set_property(DIRECTORY APPEND PROPERTY ZEL_TEST_SUITES_${program} "${suite}=${name}")
        endforeach()
        get_property(groups DIRECTORY PROPERTY ZEL_TEST_GROUPS)
        if(NOT program IN_LIST groups)
            set_property(DIRECTORY APPEND PROPERTY ZEL_TEST_GROUPS ${program})
        endif()
        set_property(DIRECTORY APPEND PROPERTY ZEL_TEST_GROUP_${program} ${name})
        if(NOT T_LABEL STREQUAL "unit")
            # The test's own sources, which the program links; its target is the caller's to extend. Sources
            # without cases (a simulated peer, a platform file) may serve two tests of the program: they are
            # compiled once, for the program (_zel_finish_tests).
            set(own)
            foreach(src IN LISTS sources)
                file(READ "${src}" text)
                if("\n${text}" MATCHES "[^A-Za-z0-9_](TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t\r\n]*\\(")
                    list(APPEND own ${src})
                else()
                    set_property(DIRECTORY APPEND PROPERTY ZEL_TEST_HELPERS_${program} ${src})
                    set_property(DIRECTORY APPEND PROPERTY ZEL_TEST_HELPER_LIBS_${program} ${T_LIBS})
                endif()
            endforeach()
            add_library(${name} OBJECT ${own})
            _zel_test_objects(${name} ${T_LIBS})
            _zel_test_definitions_and_depends(${name} "${T_DEFINITIONS}" "${T_DEPENDS}")
            set(sources)
            set(T_LIBS ${name})
            set(T_DEFINITIONS)
            set(T_DEPENDS)
        endif()
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_SOURCES ${sources})
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_LIBS ${T_LIBS})
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_DEFINITIONS ${T_DEFINITIONS})
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_DEPENDS ${T_DEPENDS})
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_PROPS ${props})
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_FILTER "${filter}")
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_LONG_PROPS ${longProps})
        set_property(DIRECTORY PROPERTY ZEL_TEST_${name}_LONG_FILTER "${longFilter}")
    else()
        add_executable(${name} ${sources})
        _zel_test_program(${name} ${T_LIBS})
        # A GL test takes a virtual display of its own from those `./zel test` starts (cmake/zel-test-display),
        # so GL tests run side by side with each other and with the rest of the suite.
        if(T_LABEL STREQUAL "gl")
            set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/zel-test-display)
        endif()
        _zel_test_definitions_and_depends(${name} "${T_DEFINITIONS}" "${T_DEPENDS}")
        _zel_test_discover(${name} ${name} "${props}" "")
        if(longFilter)
            _zel_test_discover(${name} ${name}_long "${longProps}" "${longFilter}")
        endif()
    endif()

    # The shared programs are made, and every program's precompiled header chosen, once the folder's list
    # is read to its end: by then each test has joined its program and each caller's target_* call is in.
    get_property(deferred DIRECTORY PROPERTY ZEL_TEST_FINISH_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY ZEL_TEST_FINISH_DEFERRED TRUE)
        cmake_language(DEFER CALL _zel_finish_tests)
    endif()
endfunction()

function(_zel_finish_tests)
    get_property(groups DIRECTORY PROPERTY ZEL_TEST_GROUPS)
    foreach(program IN LISTS groups)
        get_property(members DIRECTORY PROPERTY ZEL_TEST_GROUP_${program})
        list(LENGTH members count)
        # A unit test alone in its folder is a program of its own name; another test's name is its objects'.
        if(count EQUAL 1 AND program MATCHES "_unit$")
            set(program ${members})
        endif()
        set(sources)
        set(libs)
        set(depends)
        foreach(name IN LISTS members)
            get_property(s DIRECTORY PROPERTY ZEL_TEST_${name}_SOURCES)
            get_property(l DIRECTORY PROPERTY ZEL_TEST_${name}_LIBS)
            get_property(d DIRECTORY PROPERTY ZEL_TEST_${name}_DEPENDS)
            get_property(defs DIRECTORY PROPERTY ZEL_TEST_${name}_DEFINITIONS)
            list(APPEND sources ${s})
            list(APPEND libs ${l})
            list(APPEND depends ${d})
            if(defs)
                set_property(SOURCE ${s} APPEND PROPERTY COMPILE_DEFINITIONS ${defs})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES sources)
        list(REMOVE_DUPLICATES libs)
        list(REMOVE_DUPLICATES depends)
        # The sources without cases that the tests share, once.
        get_property(helpers DIRECTORY PROPERTY ZEL_TEST_HELPERS_${program})
        if(helpers)
            list(REMOVE_DUPLICATES helpers)
            get_property(helperLibs DIRECTORY PROPERTY ZEL_TEST_HELPER_LIBS_${program})
            list(REMOVE_DUPLICATES helperLibs)
            add_library(${program}_helpers OBJECT ${helpers})
            _zel_test_objects(${program}_helpers ${helperLibs})
            list(APPEND libs ${program}_helpers)
        endif()
        add_executable(${program} ${sources})
        _zel_test_program(${program} ${libs})
        if(depends)
            add_dependencies(${program} ${depends})
        endif()
        # The GL tests take a virtual display of their own from those `./zel test` starts (cmake/zel-test-display).
        if(program MATCHES "_gl$")
            set_target_properties(${program} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/zel-test-display)
        endif()
        foreach(name IN LISTS members)
            get_property(props DIRECTORY PROPERTY ZEL_TEST_${name}_PROPS)
            get_property(filter DIRECTORY PROPERTY ZEL_TEST_${name}_FILTER)
            if(count EQUAL 1)
                set(filter "")
            endif()
            _zel_test_discover(${program} ${name} "${props}" "${filter}")
            get_property(longProps DIRECTORY PROPERTY ZEL_TEST_${name}_LONG_PROPS)
            get_property(longFilter DIRECTORY PROPERTY ZEL_TEST_${name}_LONG_FILTER)
            if(longFilter)
                _zel_test_discover(${program} ${name}_long "${longProps}" "${longFilter}")
            endif()
        endforeach()
    endforeach()

    get_property(programs DIRECTORY PROPERTY ZEL_TEST_PROGRAMS)
    foreach(program IN LISTS programs)
        get_target_property(definitions ${program} COMPILE_DEFINITIONS)
        if(NOT definitions)
            target_precompile_headers(${program} REUSE_FROM zel_test_pch)
            # GCC 12 loses track of the system headers it reads out of a precompiled header, and then
            # reports its known false positives on std::string's concatenation (-Warray-bounds,
            # -Wstringop-overflow) inside them, which it keeps quiet about when it parses the headers.
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${program} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
            endif()
            # Library sources built into a test (a platform file, say) never include GoogleTest.
            get_target_property(sources ${program} SOURCES)
            foreach(src IN LISTS sources)
                get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
                if(NOT src MATCHES "^${CMAKE_SOURCE_DIR}/tests/")
                    set_property(SOURCE ${src} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
                endif()
            endforeach()
        endif()
    endforeach()
endfunction()
