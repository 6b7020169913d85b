#pragma once

#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/Map.h"
#include "ctl/Queue.h"

namespace ctl {

class TPSocket;

// One piece of work for a tunnel's processor, about one of its sockets.
struct TPSocketJob {
    enum Kind { Accepted = 1, Connected = 2, Data = 3, Close = 4, Destroy = 5 };

    TPSocketJob(Kind kind, TPSocket& socket);
    // For a socket that may be gone already: never dereferenced here.
    TPSocketJob(Kind kind, TPSocket* socket, std::uint64_t serial) : kind(kind), socket(socket), serial(serial) {}

    Kind kind;
    TPSocket* socket;
    // The socket's serial number: a job whose socket has gone is recognised
    // by it and dropped without touching the socket.
    std::uint64_t serial;
};

// The jobs of one tunnel, pushed by the socket watch threads and by the
// processor itself, popped by the processor alone.
//
// It also keeps the tunnel's live sockets. A socket's owner may delete it on
// any thread while jobs about it are still queued; the processor claims a
// socket before it touches it, and a socket that is being deleted or closed
// waits until the processor has let go of it. So the processor never works on
// a socket that is gone, and a socket is never closed under its feet.
class TPSocketJobQueue {
public:
    TPSocketJobQueue() = default;
    TPSocketJobQueue(const TPSocketJobQueue&) = delete;
    TPSocketJobQueue& operator=(const TPSocketJobQueue&) = delete;
    // Deletes the jobs still queued.
    virtual ~TPSocketJobQueue();

    // Appends the job (the queue owns it from then on) and signals the event.
    void Push(TPSocketJob* job);
    void Push(TPSocketJob::Kind kind, TPSocket& socket);
    // The front job, which the caller then owns; none when the queue is empty.
    TPSocketJob* Pop();
    // Auto-reset; set by every push.
    Event& Signal() { return signal_; }

    // Makes the socket one of the tunnel's live sockets and gives its serial.
    std::uint64_t Enlist(TPSocket& socket);
    // Forgets the socket, waiting first until the processor lets go of it
    // (unless called on the processor itself).
    void Withdraw(TPSocket& socket);
    // Waits until the processor lets go of the socket (unless called on the
    // processor itself).
    void Quiesce(TPSocket& socket);

    // The processor's side: marks its own thread, claims a live socket before
    // touching it (false when the socket is gone), and lets go of every claim.
    void BecomeProcessor();
    bool Claim(TPSocket* socket, std::uint64_t serial);
    void ReleaseClaims();
    bool IsLive(std::uint64_t serial);

private:
    bool OnProcessor() const { return std::this_thread::get_id() == processor_; }
    bool IsClaimed(const TPSocket& socket) const;
    void WaitUnclaimed(const TPSocket& socket);

    CriticalSection section_;
    std::condition_variable_any released_;
    Queue<TPSocketJob*> jobs_;
    Event signal_{false, false};
    Map<std::uint64_t, TPSocket*> live_;
    std::vector<const TPSocket*> claimed_;
    std::uint64_t nextSerial_ = 1;
    std::thread::id processor_;
};

}  // namespace ctl
