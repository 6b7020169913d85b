#pragma once

#include <sys/types.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

// Waits until the thread has finished its work (`done`) or sleeps in the
// kernel, as a thread blocked on a lock or a condition does. `thread` is the
// thread's id (gettid), 0 until the thread has set it.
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
