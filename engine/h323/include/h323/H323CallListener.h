#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <condition_variable>

#include "ctl/String.h"

namespace h323 {

class H323EndPoint;
class H323Socket;

// Accepts call-signalling connections on a TCP port for an endpoint. Each
// accepted connection gets a thread that reads its first PDU; a Setup becomes
// an answered call of the endpoint (HandleIncomingCall), anything else closes
// the connection.
class H323CallListener {
public:
    H323CallListener(H323EndPoint& endpoint, const ctl::String& host, std::uint32_t port);
    // Stops accepting and waits until the accept thread and every connection
    // thread have ended (their calls cleared and cleaned up first).
    ~H323CallListener();
    H323CallListener(const H323CallListener&) = delete;
    H323CallListener& operator=(const H323CallListener&) = delete;

    bool IsListening() const;
    // The port listened on (the system's choice when 0 was asked).
    std::uint32_t GetPort() const { return port_; }

private:
    class AcceptThread;
    class CallThread;
    void Enter();
    void Leave();

    H323EndPoint& endpoint_;
    std::unique_ptr<H323Socket> listener_;
    std::uint32_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex threadsLock_;
    std::condition_variable threadsLeft_;
    int threads_ = 0;
};

}  // namespace h323
