# The driving range's whole shot cycle beside the bare flights of the same launches. Runs in the run folder,
# where the demo course and the shared surface physics are generated.
zel_add_bench(golf_range SOURCES ${CMAKE_CURRENT_LIST_DIR}/RangeBench.cpp LIBS zel_golf_play)
target_compile_definitions(golf_range_bench PRIVATE ZEL_RUN_FOLDER="${ZEL_RUN_DIR}")
if(TARGET demo_course)
    add_dependencies(golf_range_bench demo_course)
endif()
