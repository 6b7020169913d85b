#pragma once

#include <cstdint>

#include "ctl/SOCKET_INFO.h"

namespace testbed {

// A loopback port nobody uses at the moment (0 when none can be found). A
// tunnel is known by its port, so it needs the number before it listens.
std::uint16_t FreeLoopbackPort();

// How a double listens on loopback: directly on a port the system picks, or,
// with a tunnel channel above 0, as that channel of a TP tunnel on a free port.
ctl::SOCKET_INFO LoopbackListening(std::uint16_t tunnelChannel);

}  // namespace testbed
