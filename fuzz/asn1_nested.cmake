# PER and BER decoding of nested SEQUENCE, CHOICE and SEQUENCE OF types: one
# source, built once for each rule set.
foreach(rules per ber)
  zarno_add_fuzzer(asn1_nested_${rules} SOURCES "${CMAKE_CURRENT_LIST_DIR}/asn1_nested.cpp" LIBS asn1)
  target_include_directories(fuzz_asn1_nested_${rules} PRIVATE "${PROJECT_SOURCE_DIR}/engine/asn1/tests")
endforeach()
target_compile_definitions(fuzz_asn1_nested_ber PRIVATE ASN1_NESTED_BER=1)
