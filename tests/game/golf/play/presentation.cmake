# The player ball's presentation: trace, path, marker and shot camera. Its own program: the global test
# environment that ends the renderer would reach every test beside it.
zel_add_test(golf_BallPresentationTest LABEL unit SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/BallPresentationTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 300)
if(TARGET golf_content)
    add_dependencies(golf_BallPresentationTest golf_content)
endif()
