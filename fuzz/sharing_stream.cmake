zarno_add_fuzzer(sharing_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharing_stream.cpp LIBS glimra_testing)
