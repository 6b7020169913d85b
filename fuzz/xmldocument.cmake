zarno_add_fuzzer(xmldocument SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_xmldocument.cpp" LIBS foundation)
