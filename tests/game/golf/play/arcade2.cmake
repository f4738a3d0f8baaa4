# The target game: its logic headless, and its rings and flag marker on a real GL context under Xvfb.
set(content)
if(TARGET golf_content)
    set(content golf_content)
endif()
zel_add_test(golf_GolfLogicArcade2Test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicArcade2Test.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600 DEPENDS ${content})
zel_add_test(golf_GolfLogicArcade2GlTest LABEL gl SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicArcade2GlTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 120 COST 40)
if(TARGET golf_content)
    add_dependencies(golf_GolfLogicArcade2GlTest golf_content)
endif()
