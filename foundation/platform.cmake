# The platform layers that the library's files, registry and settings files stand on.
target_link_libraries(foundation PUBLIC platform_registry platform_places)
