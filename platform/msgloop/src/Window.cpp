#include "platform/msgloop/Window.h"

#include "Registry.h"
#include "ThreadQueue.h"

namespace platform::msgloop {

using detail::Registry;
using detail::ThreadQueue;

Window::Window(Procedure procedure, Discard discard)
    : procedure_(std::move(procedure)), discard_(std::move(discard)), thread_(CurrentThreadId()) {
    auto queue = ThreadQueue::Current();
    auto& registry = Registry::Get();
    std::lock_guard lock(registry.mutex);
    handle_ = registry.nextWindow++;
    registry.windows.emplace(handle_, Registry::WindowEntry{std::move(queue), this});
}

Window::~Window() {
    std::shared_ptr<ThreadQueue> queue;
    {
        auto& registry = Registry::Get();
        std::lock_guard lock(registry.mutex);
        auto it = registry.windows.find(handle_);
        if (it == registry.windows.end()) {
            return;  // its thread has ended and taken it along
        }
        queue = std::move(it->second.queue);
        registry.windows.erase(it);
    }
    // Nothing can be posted to the handle any more; what is queued goes back to
    // the owner.
    for (const auto& message : queue->Purge(handle_)) {
        if (discard_) {
            discard_(message);
        }
    }
}

}  // namespace platform::msgloop
