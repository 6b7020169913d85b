zarno_add_benchmark(msgloop SOURCES ${CMAKE_CURRENT_LIST_DIR}/msgloop.cpp LIBS platform_msgloop)
