#pragma once

#include <atomic>
#include <cstdint>

#include "ctl/Event.h"
#include "ctl/NetworkChannel.h"

namespace testbed {

class SessionHost;

// One client connection of a service double, owned by the double's host. Its
// handlers run on the socket layer's thread, one at a time. The derived
// session calls Close in its own destructor, as every channel does.
class DoubleSession : public ctl::NetworkChannel {
public:
    explicit DoubleSession(SessionHost& host) : host_(host) {}

    // Counts the end of the connection with the host, once. The socket stays
    // open until the host closes the session on its own thread: that close
    // waits for a handler still running.
    void OnClose(std::int32_t error) override;
    void CloseConnection() { Shutdown(2); }

protected:
    // Whether the connection has ended.
    bool Closed() const { return closed_; }
    // Sends every byte; a send that fails shuts the connection down.
    void SendBytes(const void* bytes, std::uint32_t length);

    ctl::Event io_{false, true};

private:
    SessionHost& host_;
    // Set on the socket layer's thread, read by the double's own.
    std::atomic<bool> closed_{false};
};

}  // namespace testbed
