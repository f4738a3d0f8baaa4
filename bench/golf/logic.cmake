# The course round's per-shot bookkeeping with and without the saved-game write.
zel_add_bench(golf_logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogicBench.cpp LIBS zel_golf_play)
