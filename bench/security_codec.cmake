zarno_add_benchmark(security_codec
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SecurityCodecBench.cpp"
  LIBS foundation)
