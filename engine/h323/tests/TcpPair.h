/*
 * Joins a transport of the stack to a plain socket over loopback, so that a test can play the
 * remote side octet by octet. Construction listens, connects and accepts in that order, and tests
 * check the connected flag before they use the pair.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SocketPeer.h"
#include "h323/H323EndPoint.h"
#include "h323/H323TransportAddress.h"
#include "h323/H323TransportTCP.h"
#include "testbed/common/Patience.h"

namespace h323::testing {

using Bytes = std::vector<std::uint8_t>;

// A connecting transport opened to a plain peer on the loopback address.
struct TcpPair {
    explicit TcpPair(H323EndPoint& endpoint) : listener(SocketPeer::Listen(0))
    {
        const std::uint8_t any[4] = {0, 0, 0, 0};
        transport = std::make_unique<H323TransportTCP>(&endpoint, ctl::MemoryBuffer(any, 4), false);
        transport->SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(listener.Port())));
        connected = transport->Connect();
        // The system completes a connection to a listening socket before it is accepted, so one
        // thread can do both.
        peer = listener.Accept();
        transport->SetReadTimeout(testbed::PatienceMs);
    }

    SocketPeer listener;
    std::unique_ptr<H323TransportTCP> transport;
    SocketPeer peer;
    bool connected = false;
};

}  // namespace h323::testing
