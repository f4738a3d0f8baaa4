# The practice and skill game modes end to end on the demo course: test-mode shots, the real ball flight,
# the range CSV, top lists and messages; and each mode's start from damaged or extreme setups. A program of its
# own: its renderer environment is global to the program it is in.
zel_add_test(golf_GolfModesIntegrationTest LABEL e2e SEPARATE SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfModesIntegrationTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 900)
if(TARGET golf_content)
    add_dependencies(golf_GolfModesIntegrationTest golf_content)
endif()
if(TARGET demo_course)
    add_dependencies(golf_GolfModesIntegrationTest demo_course)
endif()
