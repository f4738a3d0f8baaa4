# The flight table program and the flight benchmark. Both run in the run folder, where the shared surface
# physics ("content_dravis2/GlobalPhysicsParams.xml") are generated with the demo course.
add_executable(golf_flight_table EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/FlightTable.cpp)
add_dependencies(benches golf_flight_table)
set_target_properties(golf_flight_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(golf_flight_table PRIVATE zel_golf_ball zel_warnings)
target_compile_definitions(golf_flight_table PRIVATE ZEL_RUN_FOLDER="${ZEL_RUN_DIR}")
zel_add_bench(golf_flight SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlightBench.cpp LIBS zel_golf_ball)
target_compile_definitions(golf_flight_bench PRIVATE ZEL_RUN_FOLDER="${ZEL_RUN_DIR}")
if(TARGET demo_course)
    add_dependencies(golf_flight_table demo_course)
    add_dependencies(golf_flight_bench demo_course)
endif()
