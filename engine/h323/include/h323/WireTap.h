#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace h323 {

// Hears every successful send of the stack's sockets, on the sending thread,
// while the socket's write lock is held (so a TCP connection's sends arrive in
// the order they left). Tests set one to record the wire; production has none.
class WireTap {
public:
    virtual void OnSend(const void* bytes, std::uint32_t length, const sockaddr_in& local, const sockaddr_in& remote,
                        bool datagram) = 0;

protected:
    ~WireTap() = default;
};

// Puts the tap in place (null: none) and returns the one it replaces. The tap
// must outlive every send that may reach it.
WireTap* SetWireTap(WireTap* tap);
WireTap* GetWireTap();

}  // namespace h323
