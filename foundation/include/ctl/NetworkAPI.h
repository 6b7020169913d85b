#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace ctl {

class Event;
class MemoryBuffer;
class NetworkChannel;
class SOCKET_INFO;

// A socket implementation serving one channel, its owner. The event handlers
// forward to the owner's handlers of the same name; socket kinds that need to
// see an event first override them.
class NetworkAPI {
public:
    explicit NetworkAPI(NetworkChannel* owner = nullptr) : owner(owner) {}
    NetworkAPI(const NetworkAPI&) = delete;
    NetworkAPI& operator=(const NetworkAPI&) = delete;

    // Starts connecting; 0 when the outcome will come as OnConnect, else the
    // socket error that ended it at once (also reported through OnConnect).
    virtual std::int32_t Connect(SOCKET_INFO& description) = 0;
    // how: 0 receiving, 1 sending, 2 both.
    virtual void Shutdown(int how) = 0;
    virtual void Close() = 0;
    // Failures throw ctl::NetworkException.
    virtual void Listen(SOCKET_INFO& description) = 0;
    // Accepts a waiting connection into the channel; false (and the channel
    // left without a socket) when there was none to accept.
    virtual bool Accept(NetworkChannel& channel) = 0;

    // Transfers: a byte count, 0 when nothing could be moved. The event is the
    // caller's wait object; a transfer that is given none moves nothing.
    virtual std::int32_t Receive(MemoryBuffer& buffer, std::uint32_t length, Event* event);
    virtual std::int32_t Receive(void* bytes, std::uint32_t length, Event* event) = 0;
    virtual std::int32_t ReceiveFrom(void* bytes, std::uint32_t length, Event* event, sockaddr_in* peer) = 0;
    virtual std::int32_t Send(const MemoryBuffer& buffer, Event* event);
    virtual std::int32_t Send(const void* bytes, std::uint32_t length, Event* event) = 0;
    virtual std::int32_t SendTo(const void* bytes, std::uint32_t length, Event* event, const sockaddr_in* peer) = 0;

    virtual void OnReceive(std::int32_t error);
    virtual void OnSend(std::int32_t error);
    virtual void OnAccept(std::int32_t error);
    virtual void OnConnect(std::int32_t error);
    virtual void OnClose(std::int32_t error);

    virtual ~NetworkAPI() = default;

    NetworkChannel* owner;
};

}  // namespace ctl
