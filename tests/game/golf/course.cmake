# Course record, players, rules, statistics, green grid, ring decal, stroke reporting and the HUD, minimap and
# web seams.
set(d ${CMAKE_CURRENT_LIST_DIR})
zel_add_test(golf_CourseSurfaceTest LABEL unit SOURCES ${d}/CourseSurfaceTest.cpp LIBS zel_golf)
zel_add_test(golf_WebGuiTest LABEL unit SOURCES ${d}/WebGuiTest.cpp LIBS zel_golf)
zel_add_test(golf_GolfHudTest LABEL unit SOURCES ${d}/GolfHudTest.cpp LIBS zel_golf)
zel_add_test(golf_CourseDataTest LABEL unit SOURCES ${d}/CourseDataTest.cpp LIBS zel_golf)
zel_add_test(golf_PlayerRosterTest LABEL unit SOURCES ${d}/PlayerRosterTest.cpp LIBS zel_golf)
zel_add_test(golf_GameModeTest LABEL unit SOURCES ${d}/GameModeTest.cpp LIBS zel_golf)
zel_add_test(golf_StatsTest LABEL unit SOURCES ${d}/StatsTest.cpp LIBS zel_golf)
zel_add_test(golf_GreenGridTest LABEL unit SOURCES ${d}/GreenGridTest.cpp LIBS zel_golf)
zel_add_test(golf_CupMeshTest LABEL unit SOURCES ${d}/CupMeshTest.cpp LIBS zel_render)
add_dependencies(golf_CupMeshTest cup_mesh)
zel_add_test(golf_RingDecalTest LABEL unit SOURCES ${d}/RingDecalTest.cpp LIBS zel_golf)
