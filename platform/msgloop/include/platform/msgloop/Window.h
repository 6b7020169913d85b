#pragma once

#include <functional>

#include "platform/msgloop/Message.h"

namespace platform::msgloop {

// Declared in MessageLoop.h; the window lets it call its procedure.
PLATFORM_MSGLOOP_API std::intptr_t DispatchMessage(const Message& message);

// A hidden window: a handler object with a handle that any thread may post to.
// It belongs to the thread that created it; its messages and timers are handled
// by that thread's message loop, and only that thread may destroy it.
class PLATFORM_MSGLOOP_API Window {
public:
    // The window procedure: called by DispatchMessage on the owning thread.
    using Procedure = std::function<std::intptr_t(const Message&)>;
    // Called, on the destroying thread, for every message still queued for the
    // window when it is destroyed, so that whatever a message owns (a posted
    // document, say) is not lost.
    using Discard = std::function<void(const Message&)>;

    explicit Window(Procedure procedure, Discard discard = {});
    // Destroys the window: posts to it fail from now on, its timers stop and its
    // queued messages go to the discard handler.
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowHandle handle() const { return handle_; }
    ThreadId thread() const { return thread_; }

private:
    friend std::intptr_t DispatchMessage(const Message& message);

    Procedure procedure_;
    Discard discard_;
    WindowHandle handle_ = 0;
    ThreadId thread_ = 0;
};

}  // namespace platform::msgloop
