zarno_add_benchmark(socket_echo SOURCES ${CMAKE_CURRENT_LIST_DIR}/SocketEchoBench.cpp LIBS foundation)
