# Cost of one graph sample and of reading and showing the client's RTF documents.
if(TARGET client_controls)
  zarno_add_benchmark(client_controls SOURCES "${CMAKE_CURRENT_LIST_DIR}/client_controls.cpp" LIBS client_controls)
endif()
