#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "testbed/common/Patience.h"

namespace testbed {

// Sends one command line to a double's control port on loopback and returns
// the one line it answers ("ok ..." or "error ..."), or an "error ..." line
// of its own when the port cannot be reached or does not answer within the
// limit.
std::string SendControlCommand(std::uint16_t port, const std::string& command,
                               std::chrono::milliseconds limit = Patience);

}  // namespace testbed
