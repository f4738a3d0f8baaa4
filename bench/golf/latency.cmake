# Shot to ball moving: a smartphone shot on loopback and a test-mode shot, through the game's frame loop at
# 60 Hz on the range over flat ground. Runs in the run folder, where the demo course is generated.
zel_add_bench(golf_latency SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShotLatencyBench.cpp LIBS zel_golf_play)
target_compile_definitions(golf_latency_bench PRIVATE ZEL_RUN_FOLDER="${ZEL_RUN_DIR}")
if(TARGET demo_course)
    add_dependencies(golf_latency_bench demo_course)
endif()
