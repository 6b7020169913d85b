# The wave devices and their mixer volumes are read through ALSA.
find_package(ALSA REQUIRED)
target_link_libraries(engine_shell PUBLIC ALSA::ALSA)
