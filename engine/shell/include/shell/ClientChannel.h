#pragma once

#include <atomic>

#include "ctl/NetworkChannel.h"

class NetworkConnection;

// The socket adapter of every NetworkConnection: it turns the socket layer's
// events into jobs on its connection's queue. Detached (no connection), it only
// closes its socket when the peer closes.
class ClientChannel : public ctl::NetworkChannel {
public:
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
