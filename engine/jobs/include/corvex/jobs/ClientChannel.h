#pragma once

#include <atomic>

#include "ctl/NetworkChannel.h"

namespace corvex {

class NetworkConnection;

// The socket adapter of every NetworkConnection: it turns the socket layer's
// events into jobs on its connection's queue. Detached (no connection), it
// passes nothing on.
//
// The handlers never close the socket: the connection's worker owns the
// channel, and only its close (ReleaseChannel, or this destructor) ends the
// socket. That close happens off the watch thread while the socket is still
// watched, so it waits until the watcher has left every handler of it; a socket
// a handler had already closed would let the channel go at once.
class ClientChannel : public ctl::NetworkChannel {
public:
    ClientChannel() = default;
    ~ClientChannel() override;

    void SetConnection(NetworkConnection* connection) { connection_.store(connection); }
    NetworkConnection* Connection() const { return connection_.load(); }

    void OnReceive(std::int32_t error) override;
    void OnSend(std::int32_t error) override;
    void OnAccept(std::int32_t error) override;
    void OnConnect(std::int32_t error) override;
    void OnClose(std::int32_t error) override;

private:
    std::atomic<NetworkConnection*> connection_ = nullptr;
};

}  // namespace corvex
