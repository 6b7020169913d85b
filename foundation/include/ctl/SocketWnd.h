#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "ctl/Map.h"
#include "platform/msgloop/MessageLoop.h"

namespace ctl {

class HSocket;

// The hidden window that receives the events of every window-notified socket
// and hands each to its socket's channel. It exists while at least one such
// socket is registered, on the thread that registered the first.
class SocketWnd {
public:
    static constexpr std::uint32_t SocketEventMessage = platform::msgloop::WM_USER + 128;   // wParam handle, lParam event | error << 16
    static constexpr std::uint32_t SocketClosedMessage = platform::msgloop::WM_USER + 129;  // wParam handle
    static constexpr std::uint32_t ReselectMessage = platform::msgloop::WM_USER + 130;      // wParam handle

    // The process's socket window.
    static SocketWnd& Instance();

    SocketWnd() = default;
    SocketWnd(const SocketWnd&) = delete;
    SocketWnd& operator=(const SocketWnd&) = delete;
    virtual ~SocketWnd();

    // Puts the socket under its handle, creating the window for the first one;
    // false when there is no window.
    bool Register(HSocket& socket);
    // Watches the socket for the events it is armed for, posting them to the
    // window as they occur.
    void Select(int handle);
    // Forgets a handle that is being closed; the events still queued for it are
    // dropped when they come out of the queue.
    void Unregister(int handle);

    // The window, 0 while none exists.
    platform::msgloop::WindowHandle Window();

private:
    std::intptr_t Procedure(const platform::msgloop::Message& message);
    void OnReady(int handle, std::uint32_t revents);
    void DispatchEvent(std::uintptr_t wParam, std::intptr_t lParam);
    void SelectHere(int handle);

    std::recursive_mutex lock_;
    std::unique_ptr<platform::msgloop::Window> window_;
    Map<int, HSocket*> registeredSockets_;
    // Close messages still queued per handle.
    Map<int, int> closingSockets_;
    // What the window's loop watches per handle.
    std::map<int, platform::msgloop::WatchId> watches_;
};

}  // namespace ctl
