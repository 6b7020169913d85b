zarno_add_fuzzer(url_version SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_version.cpp LIBS foundation)
