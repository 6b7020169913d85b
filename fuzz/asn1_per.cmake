zarno_add_fuzzer(asn1_per SOURCES "${CMAKE_CURRENT_LIST_DIR}/asn1_per.cpp" LIBS asn1)
