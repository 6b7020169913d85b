#pragma once

#include <atomic>
#include <memory>

#include "ctl/SOCKET_INFO.h"
#include "h323/H323Transport.h"

namespace h323 {

// TPKT over TCP (RFC 1006): version 3, a reserved octet, the frame's length
// (header included) big-endian, one PDU. A connecting transport opens with
// Connect; a listening one waits for the peer's H.245 connection.
class H323TransportTCP : public H323TransportIP {
public:
    // The longest PDU a frame's 16-bit length can carry.
    static constexpr std::uint32_t MaximumPDU = 65531;

    // Remote port 1720. With listen, opens the H.245 listener in the
    // endpoint's TCP port range on the local address.
    H323TransportTCP(H323EndPoint* endpoint, const ctl::MemoryBuffer& localIP, bool listen);
    ~H323TransportTCP() override;

    // Closes the listener first, which ends a pending accept.
    bool Close() override;

    bool AcceptControlChannel(ControlChannelCall& call) override;
    std::unique_ptr<H323Transport> OpenControlListener(ControlChannelCall& call) override;
    bool ReadPDU(ctl::MemoryBuffer& pdu) override;
    bool WritePDU(const ctl::MemoryBuffer& pdu) override;
    bool SetRemoteAddress(const H323TransportAddress& address) override;
    // Connects to the remote address and port, polling every 50 ms for up to
    // 5 seconds.
    bool Connect() override;
    // Takes the addresses of the opened connection.
    bool OnOpen();

    bool IsListening() const;
    // A TCP stream socket's description for the host and port.
    static ctl::SOCKET_INFO StreamDescription(const ctl::String& host, std::uint32_t port);
    // The listener's error number, for a listener that did not open.
    std::int32_t ListenError() const { return listenError_; }

private:
    std::unique_ptr<H323Socket> listener_;
    std::int32_t listenError_ = 0;
    // Threads inside AcceptControlChannel, which the destructor waits out.
    std::atomic<int> accepting_{0};
};

}  // namespace h323
