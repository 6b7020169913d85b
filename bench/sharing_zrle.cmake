zarno_add_benchmark(sharing_zrle SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharing_zrle.cpp LIBS glimra_testing)
