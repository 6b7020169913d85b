zarno_add_fuzzer(settings_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_files.cpp LIBS foundation)
