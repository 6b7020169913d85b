# ZQK reassembly and message decoding on bytes from the network.
zarno_add_fuzzer(zqk SOURCES "${CMAKE_CURRENT_LIST_DIR}/ZQKFuzzer.cpp" LIBS engine_servers)
