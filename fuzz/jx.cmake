# JX reassembly, header parsing and dispatch by name on bytes from the network.
zarno_add_fuzzer(jx SOURCES "${CMAKE_CURRENT_LIST_DIR}/JXFuzzer.cpp" LIBS engine_servers)
