# Closest to the pin online. The same source builds the unit cases and, as a program of its own, the game
# played through the service client against a server on loopback (sockets: peer). Both play on the demo
# course with the generated ball and flag meshes. The unit cases keep a program of their own too: their
# global test environment, which ends the renderer, would reach every test beside them.
zel_add_test(golf_GolfLogicCTPOnlineTest LABEL unit SEPARATE
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicCTPOnlineTest.cpp
             LIBS zel_golf_play zel_testsupport TIMEOUT 600)
zel_add_test(golf_GolfLogicCTPOnlinePeerTest LABEL peer SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicCTPOnlineTest.cpp
             LIBS zel_online zel_testsupport TIMEOUT 600)
target_compile_definitions(golf_GolfLogicCTPOnlinePeerTest PRIVATE ZEL_CTPONLINE_PEER=1)
foreach(content IN ITEMS golf_content demo_course)
    if(TARGET ${content})
        add_dependencies(golf_GolfLogicCTPOnlineTest ${content})
        add_dependencies(golf_GolfLogicCTPOnlinePeerTest ${content})
    endif()
endforeach()
