# The practice and skill game modes, each in a program of its own: the global test environment that ends the
# renderer would reach every test beside it.
zel_add_test(golf_GolfLogicRangeTest LABEL unit SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicRangeTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600)
if(TARGET golf_content)
    add_dependencies(golf_GolfLogicRangeTest golf_content)
endif()
zel_add_test(golf_GolfLogicCTPTest LABEL unit SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicCTPTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600)
if(TARGET golf_content)
    add_dependencies(golf_GolfLogicCTPTest golf_content)
endif()
zel_add_test(golf_GolfLogicArcadeTest LABEL unit SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicArcadeTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600)
if(TARGET golf_content)
    add_dependencies(golf_GolfLogicArcadeTest golf_content)
endif()
