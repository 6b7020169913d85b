#include "glimra/capture/HiddenWindow.h"

#include "glimra/interface/GlimraException.h"

namespace glimra {

HiddenWindow::HiddenWindow(const char* name)
{
    if (name != nullptr) name_ = name;
    window_ = std::make_unique<platform::msgloop::Window>([this](const platform::msgloop::Message& message) -> std::intptr_t {
        try {
            return HandleMessage(message.message, message.wParam, message.lParam);
        } catch (const GlimraException&) {
            return static_cast<std::intptr_t>(window_->handle());
        }
    });
}

// Only the owning thread destroys the window, and it cannot be dispatching a
// message meanwhile, so no message reaches a half-destroyed object.
HiddenWindow::~HiddenWindow() = default;

std::intptr_t HiddenWindow::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return SafeDefaultWindowProc(Handle(), message, wParam, lParam);
}

std::intptr_t SafeDefaultWindowProc(platform::msgloop::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t)
{
    return 0;
}

}  // namespace glimra
