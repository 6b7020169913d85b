#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ctl/Event.h"
#include "testsupport/WaitBlocked.h"

// Runs the deletion on a thread of its own and sets `release` once that thread
// is done or blocked, as it blocks when it waits for a handler that itself
// waits for `release`. `done` is set when the deletion has returned.
inline void DeleteElsewhereThenRelease(const std::function<void()>& deletion, ctl::Event& release,
                                       std::atomic<bool>& done)
{
    std::atomic<pid_t> deleter{0};
    std::thread deleting([&] {
        deleter = static_cast<pid_t>(::syscall(SYS_gettid));
        deletion();
        done = true;
    });
    WaitBlockedOrDone(deleter, done);
    release.Set();
    deleting.join();
}
