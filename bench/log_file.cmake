zarno_add_benchmark(log_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_file.cpp LIBS engine_shell)
