zarno_add_benchmark(sharing_compare SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharing_compare.cpp LIBS glimra_core)
