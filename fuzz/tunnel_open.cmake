zarno_add_fuzzer(tunnel_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_open.cpp LIBS foundation)
