#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ctl/Event.h"

namespace glimra {

// The start and stop handshake between an interface object and one of its
// library threads (the sharer or the viewer thread).
//
// A stop may come at any moment: before the thread has made its message queue,
// while it runs, or while it ends by itself. The thread id and the stop request
// are therefore exchanged under one lock, so that either the stopper finds the
// id and posts WM_QUIT to a queue that exists, or the thread finds the request
// before it takes its first message.
class ThreadControl {
public:
    ThreadControl();

    // Owner side. False when the thread runs already; else the thread counts
    // as running from now on.
    bool BeginStart();
    // Asks the thread to end: it ends at its next WM_QUIT, which is posted to
    // it here once its queue exists.
    void RequestStop();
    // Waits until the thread has ended; returns at once when it has.
    void WaitEnded();

    // Thread side: called once its message queue exists. True when a stop was
    // requested already.
    bool Started(std::uint32_t threadId);
    bool StopRequested() const;
    // The thread is ending: id 0, not running, its end announced.
    void Ended();

    bool Running() const;
    // The thread's id; 0 while it has not started or after it ended.
    std::uint32_t Id() const { return id_.load(); }

private:
    mutable std::mutex lock_;
    std::atomic<std::uint32_t> id_{0};
    bool running_ = false;
    bool stopRequested_ = false;
    // Manual-reset: every waiter sees the end, also one that comes late.
    ctl::Event ended_;
};

}  // namespace glimra
