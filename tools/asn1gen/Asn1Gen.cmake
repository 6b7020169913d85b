# Build-time generation of the ASN.1 message types from their TOML tables.
#
# asn1gen_add_library(<target> NAMESPACE <ns> [LIBS ...] [TABLES ...])
#   Generates the classes of namespace <ns> from every table under
#   engine/asn1/*/tables/ (all of them, so that types refer across namespaces)
#   into the build tree and builds them as the static library <target>, plus
#   <target>_samples with the generated sample builder. Hand-written print
#   bodies of the folder (src/*.cpp) join the library. A table error stops
#   the configuration and the build. TABLES adds table files from elsewhere
#   (the generator's own fixture).
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)
set(ASN1GEN_DIR "${CMAKE_CURRENT_LIST_DIR}")

# The generator's headers for the tests of what it generates (round trips,
# sample fills, the aligned-PER and tshark helpers). The generated types
# themselves use none of them: only the sample builders and the tests do.
if(NOT TARGET asn1gen_support)
  add_library(asn1gen_support INTERFACE)
  target_include_directories(asn1gen_support INTERFACE "${ASN1GEN_DIR}/include")
endif()

function(asn1gen_add_library target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "LIBS;TABLES" ${ARGN})
  file(GLOB tables CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/engine/asn1/*/tables/*.toml")
  list(SORT tables)
  list(APPEND tables ${ARG_TABLES})
  file(GLOB generator CONFIGURE_DEPENDS "${ASN1GEN_DIR}/*.py")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated")

  # The list of generated files follows the tables, so a new type is picked up
  # by the reconfiguration that a table edit triggers.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tables} ${generator})
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${ASN1GEN_DIR}/asn1gen.py" --list --namespace ${ARG_NAMESPACE} ${tables}
    OUTPUT_VARIABLE listed ERROR_VARIABLE problems RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ASN.1 tables of ${ARG_NAMESPACE}:\n${problems}")
  endif()
  list(TRANSFORM listed PREPEND "${out}/")

  # The stamp is the command's output; the generated files are by-products that
  # keep their time stamps when their text is unchanged, so that an edit
  # recompiles only what it touches.
  set(stamp "${out}/${ARG_NAMESPACE}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${listed}
    COMMAND "${Python3_EXECUTABLE}" "${ASN1GEN_DIR}/asn1gen.py" --namespace ${ARG_NAMESPACE} --out "${out}" ${tables}
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${tables} ${generator}
    COMMENT "Generating the ${ARG_NAMESPACE} message types"
    VERBATIM)
  add_custom_target(${target}_generate DEPENDS "${stamp}")

  set(sources ${listed})
  list(FILTER sources INCLUDE REGEX "/generated/src/.*\\.cpp$")
  file(GLOB hooks CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  add_library(${target} STATIC ${sources} ${hooks})
  add_dependencies(${target} ${target}_generate)
  zarno_precompile(${target} STD)
  target_include_directories(${target} PUBLIC "${out}/include")
  target_link_libraries(${target} PUBLIC asn1 ${ARG_LIBS})

  set(samples ${listed})
  list(FILTER samples INCLUDE REGEX "/generated/samples/.*\\.cpp$")
  # Built only for the programs that link it (the tests and fuzzers).
  add_library(${target}_samples STATIC EXCLUDE_FROM_ALL ${samples})
  zarno_test_code_options(${target}_samples)
  zarno_precompile(${target}_samples STD)
  add_dependencies(${target}_samples ${target}_generate)
  target_include_directories(${target}_samples PUBLIC "${out}/samples")
  target_link_libraries(${target}_samples PUBLIC ${target} asn1gen_support)
  # Samples of types from other generated namespaces come from their builders.
  # Folders are configured in name order (h225 before h235 and h245), so
  # whether a builder exists is asked when the build is generated, after every
  # folder is in.
  foreach(lib ${ARG_LIBS})
    target_link_libraries(${target}_samples PUBLIC "$<TARGET_NAME_IF_EXISTS:${lib}_samples>")
  endforeach()
endfunction()
