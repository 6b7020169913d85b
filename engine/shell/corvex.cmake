# The engine's process frame: the job model, the shell and the root objects run
# on the message loop and reach the sockets through the foundation.
target_link_libraries(engine_shell PUBLIC platform_msgloop)
