/*
 * Turns the public calls into work on a ThreadQueue. Calls for the calling thread go through
 * ThreadQueue::Current, which creates the queue on first use; calls naming a window or another
 * thread look it up in the Registry under its mutex. Posting through the Registry takes its mutex
 * before the queue's own, and that order must stay to avoid deadlock.
 */
#include "platform/msgloop/MessageLoop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "Registry.h"
#include "ThreadQueue.h"

namespace platform::msgloop {

using detail::Registry;
using detail::ThreadQueue;

ThreadId CurrentThreadId() {
    thread_local const ThreadId id = static_cast<ThreadId>(::syscall(SYS_gettid));
    return id;
}

bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (window == 0) {
        return ThreadQueue::Current()->Post(Message{0, message, wParam, lParam});
    }
    auto& registry = Registry::Get();
    std::lock_guard lock(registry.mutex);
    auto it = registry.windows.find(window);
    if (it == registry.windows.end()) {
        return false;
    }
    return it->second.queue->Post(Message{window, message, wParam, lParam});
}

bool PostThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto& registry = Registry::Get();
    std::lock_guard lock(registry.mutex);
    auto it = registry.threads.find(thread);
    if (it == registry.threads.end()) {
        return false;
    }
    auto queue = it->second.lock();
    return queue && queue->Post(Message{0, message, wParam, lParam});
}

// This sets a flag instead of queuing, so a full queue cannot refuse it, and a second call before
// the first is taken replaces the exit code.
void PostQuitMessage(int exitCode) { ThreadQueue::Current()->Quit(exitCode); }

bool GetMessage(Message& message) {
    ThreadQueue::Current()->Take(message, true);
    return message.message != WM_QUIT;
}

// WM_QUIT counts as a message here: the result is true and the quit is used up, so the caller must
// check the message number.
bool PeekMessage(Message& message) { return ThreadQueue::Current()->Take(message, false); }

std::intptr_t DispatchMessage(const Message& message) {
    if (message.window == 0) {
        return 0;
    }
    Window* window = nullptr;
    {
        // The lock covers only the lookup: the procedure may itself post, which takes this same
        // non-recursive mutex.
        auto& registry = Registry::Get();
        std::lock_guard lock(registry.mutex);
        auto it = registry.windows.find(message.window);
        if (it == registry.windows.end() || it->second.window->thread() != CurrentThreadId()) {
            return 0;
        }
        window = it->second.window;
    }
    // Only the owning thread destroys a window, and it is here, so the window
    // lives at least until its procedure is entered; the procedure may destroy it.
    return window->procedure_ ? window->procedure_(message) : 0;
}

int RunMessageLoop() {
    Message message;
    while (GetMessage(message)) {
        DispatchMessage(message);
    }
    // A negative code survives the trip through wParam: -1 is widened to all one bits and narrows
    // back to -1.
    return static_cast<int>(message.wParam);
}

namespace {

// True when the window is 0 (the thread's own timers) or one of the calling
// thread's windows.
bool OwnedByCallingThread(WindowHandle window) {
    if (window == 0) {
        return true;
    }
    auto& registry = Registry::Get();
    std::lock_guard lock(registry.mutex);
    auto it = registry.windows.find(window);
    return it != registry.windows.end() && it->second.window->thread() == CurrentThreadId();
}

}  // namespace

bool SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t intervalMs) {
    if (!OwnedByCallingThread(window)) {
        return false;
    }
    // The registry lock is already released, but the ownership answer still holds, as only this
    // thread may destroy its windows.
    ThreadQueue::Current()->SetTimer(window, timerId, intervalMs);
    return true;
}

bool KillTimer(WindowHandle window, std::uintptr_t timerId) {
    return OwnedByCallingThread(window) && ThreadQueue::Current()->KillTimer(window, timerId);
}

// Returns 0 when epoll refuses the descriptor, as it does for one this queue already watches.
WatchId AddWatch(int fd, std::uint32_t events, WatchHandler handler) {
    return ThreadQueue::Current()->AddWatch(fd, events, std::move(handler));
}

bool ModifyWatch(WatchId watch, std::uint32_t events) { return ThreadQueue::Current()->ModifyWatch(watch, events); }

bool RemoveWatch(WatchId watch) { return ThreadQueue::Current()->RemoveWatch(watch); }

int QueueFd() { return ThreadQueue::Current()->fd(); }

}  // namespace platform::msgloop
