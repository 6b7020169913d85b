# A tunnel server's accept and open path, over loopback connections whose bytes come from the input.
zarno_add_fuzzer(tunnel_processor SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_tunnel_processor.cpp" LIBS foundation)
