zarno_add_fuzzer(sharing_zrle SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharing_zrle.cpp LIBS glimra_testing)
