# The client's RTF reader on any bytes; it needs no toolkit.
zarno_add_fuzzer(rtf_reader SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/rtf_reader.cpp"
  "${PROJECT_SOURCE_DIR}/client/controls/RtfReader.cpp")
target_include_directories(fuzz_rtf_reader PRIVATE "${PROJECT_SOURCE_DIR}/client/controls/include")
