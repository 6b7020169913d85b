#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "ctl/Event.h"

// Waits until the thread has finished its work (`done`) or sleeps in the
// kernel, as a thread blocked on a lock or a condition does.
inline void WaitBlockedOrDone(const std::atomic<pid_t>& thread, const std::atomic<bool>& done)
{
    while (thread == 0)
        std::this_thread::yield();
    const std::string stat = "/proc/self/task/" + std::to_string(thread.load()) + "/stat";
    while (!done) {
        std::ifstream file(stat);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t name = text.rfind(')');
        if (name != std::string::npos && name + 2 < text.size() && (text[name + 2] == 'S' || text[name + 2] == 'D'))
            return;
        std::this_thread::yield();
    }
}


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
