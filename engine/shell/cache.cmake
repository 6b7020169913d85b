# The cache database lives in SQLite.
find_package(SQLite3 REQUIRED)
target_link_libraries(engine_shell PUBLIC SQLite::SQLite3)
