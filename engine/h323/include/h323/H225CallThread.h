#pragma once

#include <atomic>
#include <mutex>

#include "ctl/Event.h"
#include "ctl/String.h"
#include "ctl/Thread.h"

namespace h323 {

class H323Connection;
class H323EndPoint;
class H323Transport;

// Carries one placed call: sends the Setup, then reads the call-signalling
// channel until the call ends. It is one of the connection's threads, so the
// connection outlives it; the object deletes itself when Run returns.
class H225CallThread : public ctl::Thread {
public:
    // Starts at once.
    H225CallThread(H323EndPoint& endpoint, H323Connection& connection, H323Transport& transport,
                   const ctl::String& alias, const ctl::String& address);

protected:
    void Run() override;

private:
    H323Connection& connection_;
    H323Transport& transport_;
    ctl::String alias_;
    ctl::String address_;
};

// The endpoint's thread that cleans up, notifies and deletes cleared
// connections, so that no connection is deleted by one of its own threads.
class H323ConnectionsCleaner : public ctl::Thread {
public:
    // Starts at once.
    explicit H323ConnectionsCleaner(H323EndPoint& endpoint);
    ~H323ConnectionsCleaner() override;

    // Asks for a cleanup pass.
    void Signal();
    // Asks the thread to end; done (when given) is signalled as the object goes.
    void Stop(ctl::Event* done);

protected:
    void Run() override;

private:
    H323EndPoint& endpoint_;
    ctl::Event wake_{false, true};
    std::atomic<bool> stop_{false};
    std::atomic<ctl::Event*> done_{nullptr};
    // Held by Stop and by the destructor, so that the thread, which deletes
    // itself when it sees the stop flag, never goes while Stop still wakes it.
    std::mutex stopLock_;
};

}  // namespace h323
