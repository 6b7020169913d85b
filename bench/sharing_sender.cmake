zarno_add_benchmark(sharing_sender SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharing_sender.cpp LIBS glimra_core)
