#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace h323 {

// Hears every successful send of the stack's sockets, on the sending thread,
// while the socket's write lock is held (so a TCP connection's sends arrive in
// the order they left). Tests set one to record the wire; production has none.
// The tap hears a send once it is done, by which time the peer may already
// have answered it and the answer been heard: `order`, drawn before the send
// began, puts them back in the order of the wire.
class WireTap {
public:
    virtual void OnSend(std::uint64_t order, const void* bytes, std::uint32_t length, const sockaddr_in& local,
                        const sockaddr_in& remote, bool datagram) = 0;

protected:
    ~WireTap() = default;
};

// Puts the tap in place (null: none) and returns the one it replaces. The tap
// must outlive every send that may reach it.
WireTap* SetWireTap(WireTap* tap);
WireTap* GetWireTap();

// The next number of the process's send order: a send that starts after
// another one started gets a higher number.
std::uint64_t NextWireOrder();

}  // namespace h323
