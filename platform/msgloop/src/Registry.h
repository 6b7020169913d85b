#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "ThreadQueue.h"
#include "platform/msgloop/Window.h"

namespace platform::msgloop::detail {

// The process-wide tables that turn a thread id or a window handle into a queue.
// Posting holds the lock until the message is queued, and a window leaves the
// table under the same lock, so nothing is queued for a window once it is gone.
struct Registry {
    struct WindowEntry {
        std::shared_ptr<ThreadQueue> queue;
        Window* window;
    };

    std::mutex mutex;
    std::unordered_map<ThreadId, std::weak_ptr<ThreadQueue>> threads;
    std::unordered_map<WindowHandle, WindowEntry> windows;
    WindowHandle nextWindow = 1;

    // Never destroyed, so that threads ending during process exit still find it.
    static Registry& Get();
};

}  // namespace platform::msgloop::detail
