#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/msgloop/Window.h"

namespace glimra {

// The hidden window every window of the library is built on: a window of the
// message loop that belongs to the thread creating it, whose messages go to
// HandleMessage on that thread. It is never shown and has no X window.
class HiddenWindow {
public:
    // `name` (copied; may be null) names the window in traces.
    explicit HiddenWindow(const char* name);
    virtual ~HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    // Handles one message of the window; the default hands it to
    // SafeDefaultWindowProc. A GlimraException thrown here makes the message's
    // result the window's handle and leaves the window alive; any other
    // exception passes to the loop that dispatched the message.
    virtual std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    platform::msgloop::WindowHandle Handle() const { return window_->handle(); }
    // The name given at construction, null when none was.
    const char* Name() const { return name_ ? name_->c_str() : nullptr; }

private:
    std::optional<std::string> name_;
    std::unique_ptr<platform::msgloop::Window> window_;
};

// The default handling of a library window's message. The message loop has
// no default behaviour of its own to fall back on, so every message,
// including a WM_TIMER of a timer callback, is answered 0.
std::intptr_t SafeDefaultWindowProc(platform::msgloop::WindowHandle window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace glimra
