#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "ctl/Event.h"
#include "ctl/NetworkChannel.h"

namespace testbed {

class SessionHost;

// One client connection of a service double, owned by the double's host. Its
// handlers run on the socket layer's thread, one at a time. The derived
// session calls Close in its own destructor, as every channel does; the host
// deletes it on its own thread once the connection has ended.
class DoubleSession : public ctl::NetworkChannel {
public:
    explicit DoubleSession(SessionHost& host) : host_(host) {}

    // Counts the end of the connection with the host, once. The socket stays
    // open until the host closes the session on its own thread: that close
    // waits for a handler still running.
    void OnClose(std::int32_t error) override;
    void CloseConnection() { Shutdown(2); }
    // Whether the connection has ended.
    bool Ended() const { return closed_; }
    // Sends what a stall held back, once the stall is over; drops it when the
    // peer has left.
    void ReleaseHeld();

protected:
    // Whether the connection has ended.
    bool Closed() const { return closed_; }
    // Sends every byte; a send that fails shuts the connection down. While the
    // double stalls the bytes are held back; told to garble, it sends as many
    // random bytes in their place, unless the session sends no answers that
    // can be garbled (a media stream's frames).
    void SendBytes(const void* bytes, std::uint32_t length);
    void SetGarbleable(bool garbleable) { garbleable_ = garbleable; }
    // True once when the double was told to refuse the next request.
    bool TakeRefusal();

    ctl::Event io_{false, true};

private:
    // Under heldLock_.
    void SendNow(const unsigned char* data, std::uint32_t length);

    SessionHost& host_;
    // Set on the socket layer's thread, read by the double's own.
    std::atomic<bool> closed_{false};
    bool garbleable_ = true;
    // What a stall held back; taken with every send, so sends keep their order.
    std::mutex heldLock_;
    std::string held_;
};

}  // namespace testbed
