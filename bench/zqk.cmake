# The ZQK codec: encode, frame and cipher a typical message stream, and
# reassemble, decipher and decode it again.
zarno_add_benchmark(zqk SOURCES "${CMAKE_CURRENT_LIST_DIR}/ZQKBenchmark.cpp" LIBS engine_servers)
