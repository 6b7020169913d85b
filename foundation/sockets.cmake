# Window-notified sockets post their events through the message loop layer.
target_link_libraries(foundation PUBLIC platform_msgloop)
