zarno_add_fuzzer(sharing_pixels SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharing_pixels.cpp LIBS glimra_core)
