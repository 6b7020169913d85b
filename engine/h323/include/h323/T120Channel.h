#pragma once

#include <memory>

#include "ctl/MemoryBuffer.h"
#include "h323/H323Channel.h"
#include "h323/H323Socket.h"

namespace h323 {

// A bidirectional channel for T.120 data on a socket of its own. The stack
// opens none itself; it only sends a caller's bytes on one (SendT120Packet).
class T120Channel : public H323Channel {
public:
    T120Channel(H323Connection& connection, H323Capability& capability);
    ~T120Channel() override;

    Directions GetDirection() const override { return IsBidirectional; }
    bool OnSendingPDU(h245::OpenLogicalChannel& open) override;
    bool Start() override;
    bool Open() override;
    void Receive() override {}
    void Transmit() override {}

    // The channel's connected socket, which it owns.
    void SetSocket(std::unique_ptr<H323Socket> socket) { socket_ = std::move(socket); }
    // Writes the bytes on the socket; false without a socket or when the
    // write fails.
    bool Send(const ctl::MemoryBuffer& bytes);

private:
    std::unique_ptr<H323Socket> socket_;
};

}  // namespace h323
