# Course record, players, rules, statistics, green grid, stroke reporting and the HUD, minimap and web seams.
set(d ${CMAKE_CURRENT_LIST_DIR})
zel_add_test(golf_CourseSurfaceTest LABEL unit SOURCES ${d}/CourseSurfaceTest.cpp LIBS zel_golf)
zel_add_test(golf_WebGuiTest LABEL unit SOURCES ${d}/WebGuiTest.cpp LIBS zel_golf)
zel_add_test(golf_GolfHudTest LABEL unit SOURCES ${d}/GolfHudTest.cpp LIBS zel_golf)
