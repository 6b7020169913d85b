#pragma once

#include <cstdint>
#include <memory>

#include "ctl/MemoryBuffer.h"
#include "h323/H323Socket.h"
#include "h323/H323TransportAddress.h"

namespace ctl {
class Thread;
}
namespace h225 {
class TransportAddress;
}
namespace h245 {
class TransportAddress;
}

namespace h323 {

class H323EndPoint;

// What a transport asks of the call whose H.245 channel it carries: the call
// (the connection) implements it.
class ControlChannelCall {
public:
    // Clears the call because its transport failed.
    virtual void ClearCallOnTransportFail() = 0;
    // True when the call already has an audio channel in both directions, so
    // that losing the H.245 channel need not end it.
    virtual bool HasAudioBothWays() = 0;

protected:
    ~ControlChannelCall() = default;
};

// A TCP connection carrying TPKT-framed PDUs of call signalling or H.245
// control. One thread reads; other threads of the call write, close it and
// read its addresses.
class H323Transport : public H323Socket {
public:
    explicit H323Transport(H323EndPoint* endpoint);
    ~H323Transport() override;

    // Traces, then closes the socket.
    bool Close() override;

    virtual void FillSignalAddress(h225::TransportAddress& address, bool local);
    virtual void FillMediaAddress(h245::TransportAddress& address, std::uint32_t port);
    virtual bool AcceptControlChannel(ControlChannelCall& call);
    virtual std::unique_ptr<H323Transport> OpenControlListener(ControlChannelCall& call);
    virtual bool ReadPDU(ctl::MemoryBuffer& pdu) = 0;
    virtual bool WritePDU(const ctl::MemoryBuffer& pdu) = 0;
    virtual H323TransportAddress RemoteAddress() const = 0;
    virtual H323TransportAddress LocalAddress() const = 0;
    virtual bool SetRemoteAddress(const H323TransportAddress& address) = 0;
    virtual bool Connect() = 0;
    virtual bool IsCompatibleAddress(const h225::TransportAddress& address) const;

    // Closes the transport and lets a thread still reading it return at once;
    // the thread working on it is forgotten (it deletes itself when it ends).
    void CleanUpOnTermination();
    void SetThread(ctl::Thread* thread) { thread_ = thread; }
    ctl::Thread* GetThread() const { return thread_; }
    H323EndPoint* GetEndPoint() const { return endpoint_; }

protected:
    H323EndPoint* endpoint_;
    ctl::Thread* thread_ = nullptr;
};

// A transport over IPv4: its local and remote addresses and ports.
class H323TransportIP : public H323Transport {
public:
    // localIP: 4 octets, network order.
    H323TransportIP(H323EndPoint* endpoint, const ctl::MemoryBuffer& localIP, std::uint32_t remotePort);
    ~H323TransportIP() override;

    // Selects the ipAddress alternative: the local address (as the endpoint
    // adjusts it for the peer) and port, or the remote ones.
    void FillSignalAddress(h225::TransportAddress& address, bool local) override;
    // Selects the unicast IPv4 alternative with the local address as the
    // endpoint adjusts it; LocalPortValue and RemotePortValue stand for this
    // transport's own ports.
    void FillMediaAddress(h245::TransportAddress& address, std::uint32_t port) override;
    H323TransportAddress RemoteAddress() const override;
    H323TransportAddress LocalAddress() const override;
    bool IsCompatibleAddress(const h225::TransportAddress& address) const override;

    static constexpr std::uint32_t LocalPortValue = 0x10001;
    static constexpr std::uint32_t RemotePortValue = 0x10002;

    const ctl::MemoryBuffer& LocalIP() const { return localIP_; }
    const ctl::MemoryBuffer& RemoteIP() const { return remoteIP_; }
    std::uint32_t LocalPort() const { return localPort_; }
    std::uint32_t RemotePort() const { return remotePort_; }

protected:
    ctl::MemoryBuffer localIP_;
    std::uint32_t localPort_ = 0;
    ctl::MemoryBuffer remoteIP_;
    std::uint32_t remotePort_;
};

}  // namespace h323
