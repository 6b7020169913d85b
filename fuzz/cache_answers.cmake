zarno_add_fuzzer(cache_answers SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_cache_answers.cpp" LIBS engine_shell)
