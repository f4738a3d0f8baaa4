# Players, rules, statistics, stroke reporting and the HUD, minimap and web seams.
set(d ${CMAKE_CURRENT_LIST_DIR})
zel_add_test(golf_WebGuiTest LABEL unit SOURCES ${d}/WebGuiTest.cpp LIBS zel_golf_play)
zel_add_test(golf_GolfHudTest LABEL unit SOURCES ${d}/GolfHudTest.cpp LIBS zel_golf_play)
zel_add_test(golf_PlayerRosterTest LABEL unit SOURCES ${d}/PlayerRosterTest.cpp LIBS zel_golf_play)
zel_add_test(golf_GameModeTest LABEL unit SOURCES ${d}/GameModeTest.cpp LIBS zel_golf_play)
zel_add_test(golf_StatsTest LABEL unit SOURCES ${d}/StatsTest.cpp LIBS zel_golf_play)
