# Closest to the pin online. The same source builds the unit cases and, as a program of its own, the game
# played through the service client against a server on loopback (sockets: peer).
zel_add_test(golf_GolfLogicCTPOnlineTest LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicCTPOnlineTest.cpp
             LIBS zel_golf zel_testsupport TIMEOUT 600)
zel_add_test(golf_GolfLogicCTPOnlinePeerTest LABEL peer SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfLogicCTPOnlineTest.cpp
             LIBS zel_online zel_testsupport TIMEOUT 600)
target_compile_definitions(golf_GolfLogicCTPOnlinePeerTest PRIVATE ZEL_CTPONLINE_PEER=1)
if(TARGET golf_content)
    add_dependencies(golf_GolfLogicCTPOnlineTest golf_content)
    add_dependencies(golf_GolfLogicCTPOnlinePeerTest golf_content)
endif()
