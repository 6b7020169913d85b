#pragma once

#include <cstdint>

namespace testbed {

// RTP ports of this process's own: the first of eight (four data and control
// pairs) that are free now, below the system's range of ephemeral ports. The
// region is reserved for this process until it ends (a lock file per region),
// so that programs running at once never share one: an endpoint that binds
// the ports another process has just closed would receive that process's late
// datagrams as its own media. Each call looks further on, since a port closed
// a moment ago may stay bound while the socket layer still polls it. 0 when
// no region is left.
std::uint16_t ReserveRtpPorts();

// Whether both ports of the pair can be bound on the loopback address now.
bool RtpPairFree(std::uint16_t dataPort);

}  // namespace testbed
