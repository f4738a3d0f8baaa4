# The golf logic: top lists, the saved game and statistics files, the logic base and the course game.
zel_add_test(golf_TopListTest LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/TopListTest.cpp LIBS zel_golf_play)
zel_add_test(golf_SavedGameTest LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/SavedGameTest.cpp LIBS zel_golf_play)
zel_add_test(golf_StrokeAnswerTest LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/StrokeAnswerTest.cpp LIBS zel_golf_play)
zel_add_test(golf_GolfLogicTest LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicTest.cpp LIBS zel_golf_play)
zel_add_test(golf_GolfLogicShotDataTest LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicShotDataTest.cpp
             LIBS zel_golf_play)
# Its own program: the global test environment that ends the renderer would reach every test beside it.
zel_add_test(golf_CourseGameTest LABEL unit SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/CourseGameTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600 COST 30)
if(TARGET golf_content)
    add_dependencies(golf_CourseGameTest golf_content)
endif()
# The flags' logo is painted with the game screens' pictures.
if(TARGET gui_content)
    add_dependencies(golf_CourseGameTest gui_content)
endif()
# On a real GL context under Xvfb: the cup, gimme ring, flag marker and green grid at the hole.
zel_add_test(golf_CourseGameGlTest LABEL gl SOURCES ${CMAKE_CURRENT_LIST_DIR}/CourseGameGlTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 300)
if(TARGET golf_content)
    add_dependencies(golf_CourseGameGlTest golf_content cup_mesh demo_course)
endif()
# The course round online: its stroke reports and the page's mulligans through the service client against a
# scripted server on loopback (sockets: peer), on the demo course. A program of its own: its renderer
# environment is global to the program it is in.
zel_add_test(golf_CourseGameOnlinePeerTest LABEL peer SEPARATE SOURCES ${CMAKE_CURRENT_LIST_DIR}/CourseGameOnlinePeerTest.cpp
             LIBS zel_online zel_testsupport TIMEOUT 600 COST 70)
foreach(content IN ITEMS golf_content demo_course)
    if(TARGET ${content})
        add_dependencies(golf_CourseGameOnlinePeerTest ${content})
    endif()
endforeach()
# Every shot the launch monitor delivers, in the steps of every game mode at two frame rates: played or told.
zel_add_test(golf_ShotIntakeTest LABEL unit SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShotIntakeTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600)
if(TARGET golf_content)
    add_dependencies(golf_ShotIntakeTest golf_content)
endif()
# The smartphone app's provider with a stand-in app on loopback, against the game modes as the game plays them:
# when the app is armed (sockets: peer). A program of its own: its renderer environment is global to it.
zel_add_test(golf_AppArmingPeerTest LABEL peer SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppArmingPeerTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600)
if(TARGET golf_content)
    add_dependencies(golf_AppArmingPeerTest golf_content)
endif()
