# The HTTP client stands on libcurl.
find_package(CURL REQUIRED)
target_link_libraries(foundation PRIVATE CURL::libcurl)
