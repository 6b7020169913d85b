zarno_add_benchmark(cache
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CacheBench.cpp"
  LIBS engine_shell)
