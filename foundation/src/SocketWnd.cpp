/*
 * Turns socket readiness into window messages and runs the sockets' handlers from those messages.
 * Select sets a watch for the events that a socket's readiness asks for, OnReady posts one message
 * for each event that occurred, and Procedure passes it to DispatchEvent, which calls the matching
 * handler. A Select from another thread is posted to the window's own thread. The tables of
 * sockets, watches and closing handles are shared under lock_, which DispatchEvent lets go before
 * it calls a handler.
 */
#include "ctl/SocketWnd.h"

#include <sys/socket.h>

#include "ctl/HSocket.h"
#include "platform/msgloop/Window.h"
#include "Guarded.h"

namespace ctl {

namespace {

// Each event's bit in the message, in the order the events are handed on.
constexpr SocketReadiness::NetworkEvent EventOrder[] = {
    SocketReadiness::Connect, SocketReadiness::Accept, SocketReadiness::Read,
    SocketReadiness::Write,   SocketReadiness::Close,
};

std::int32_t ErrorOf(const SocketReadiness::Events& events, SocketReadiness::NetworkEvent event)
{
    switch (event) {
    case SocketReadiness::Read:
        return events.readError;
    case SocketReadiness::Write:
        return events.writeError;
    case SocketReadiness::Accept:
        return events.acceptError;
    case SocketReadiness::Connect:
        return events.connectError;
    case SocketReadiness::Close:
        return events.closeError;
    }
    return 0;
}

}  // namespace

SocketWnd& SocketWnd::Instance()
{
    static SocketWnd window;
    return window;
}

SocketWnd::~SocketWnd()
{
    // At process exit the message loop's own records may already be gone; a
    // window still open then is left to the exit rather than destroyed.
    static_cast<void>(window_.release());
}

platform::msgloop::WindowHandle SocketWnd::Window()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return window_ ? window_->handle() : 0;
}

bool SocketWnd::Register(HSocket& socket)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The window lives as long as at least one socket is registered: the first one creates it here
    // and Unregister drops it with the last.
    if (registeredSockets_.Count() == 0 && !window_)
        window_ = std::make_unique<platform::msgloop::Window>([this](const platform::msgloop::Message& m) { return Procedure(m); });
    registeredSockets_.Put(socket.handle, &socket);
    return true;
}

void SocketWnd::Select(int handle)
{
    std::unique_lock<std::recursive_mutex> lock(lock_);
    if (!window_)
        return;
    if (window_->thread() == platform::msgloop::CurrentThreadId()) {
        SelectHere(handle);
        return;
    }
    // Watches belong to the window's loop: let its thread make the change.
    const platform::msgloop::WindowHandle window = window_->handle();
    // The handle was copied under the lock, because window_ may be reset by another thread once
    // the lock is released.
    lock.unlock();
    platform::msgloop::PostMessage(window, ReselectMessage, static_cast<std::uintptr_t>(handle), 0);
}

// Brings the watch of one handle in line with what its readiness wants now: removes, changes or
// adds it. The callers hold lock_.
void SocketWnd::SelectHere(int handle)
{
    HSocket* socket = nullptr;
    // A handle that is no longer registered counts as wanting nothing, so a watch left over for it
    // is removed below.
    const short events = registeredSockets_.Find(handle, socket) ? socket->readiness.PollEvents() : 0;
    const auto watch = watches_.find(handle);
    if (events == 0) {
        // Not even errors are waited for: they would be reported over and over.
        if (watch != watches_.end()) {
            platform::msgloop::RemoveWatch(watch->second);
            watches_.erase(watch);
        }
    } else if (watch != watches_.end()) {
        platform::msgloop::ModifyWatch(watch->second, static_cast<std::uint32_t>(events));
    } else if (const platform::msgloop::WatchId id = platform::msgloop::AddWatch(
                   handle, static_cast<std::uint32_t>(events),
                   [this, handle](std::uint32_t revents) { OnReady(handle, revents); })) {
        watches_.emplace(handle, id);
    }
}

void SocketWnd::Unregister(int handle)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const auto watch = watches_.find(handle);
    if (watch != watches_.end()) {
        platform::msgloop::RemoveWatch(watch->second);
        watches_.erase(watch);
    }
    registeredSockets_.Remove(handle);
    if (registeredSockets_.Count() == 0) {
        // With the window gone no closed message will come to clear the marks, so they are dropped
        // together with it.
        window_.reset();
        closingSockets_.RemoveAll();
        return;
    }
    if (window_) {
        // Events of the closed socket may still be queued, and the system may give its number to a
        // new socket. The count holds one mark for each close whose message is outstanding: if
        // handle 7 closes twice before the loop runs, it stands at 2, and events queued before the
        // second close message are still dropped.
        int queued = 0;
        closingSockets_.Find(handle, queued);
        closingSockets_.Put(handle, queued + 1);
        platform::msgloop::PostMessage(window_->handle(), SocketClosedMessage, static_cast<std::uintptr_t>(handle), 0);
    }
}

// What the platform does for a selected socket: post each event that occurred
// to the window, then wait for what is armed next.
void SocketWnd::OnReady(int handle, std::uint32_t revents)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    HSocket* socket = nullptr;
    if (!window_ || !registeredSockets_.Find(handle, socket)) {
        // For a handle that has left the table this only takes away its watch.
        SelectHere(handle);
        return;
    }
    // Take disarms what it reports, so the watch has to be set anew at the end from what is still
    // armed.
    const SocketReadiness::Events events = socket->readiness.Take(handle, static_cast<short>(revents));
    for (const auto event : EventOrder) {
        if (events.occurred & event) {
            // The error travels in the upper 16 bits and the event in the lower ones.
            // WSAECONNRESET, 10054, is 0x2746 and makes the upper half 0x2746; DispatchEvent
            // shifts it down to 10054 again.
            const auto error = static_cast<std::uint32_t>(ErrorOf(events, event)) & 0xFFFF;
            platform::msgloop::PostMessage(window_->handle(), SocketEventMessage, static_cast<std::uintptr_t>(handle),
                                 static_cast<std::intptr_t>((error << 16) | event));
        }
    }
    SelectHere(handle);
}

std::intptr_t SocketWnd::Procedure(const platform::msgloop::Message& message)
{
    switch (message.message) {
    case SocketEventMessage:
        DispatchEvent(message.wParam, message.lParam);
        return 0;
    case SocketClosedMessage: {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        const int handle = static_cast<int>(message.wParam);
        int queued = 0;
        // Each closed message takes back one mark, and events for the handle are let through again
        // only when the last mark is gone.
        if (closingSockets_.Find(handle, queued)) {
            if (queued > 1)
                closingSockets_.Put(handle, queued - 1);
            else
                closingSockets_.Remove(handle);
        }
        return 0;
    }
    case ReselectMessage: {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        SelectHere(static_cast<int>(message.wParam));
        return 0;
    }
    default:
        return 0;
    }
}

void SocketWnd::DispatchEvent(std::uintptr_t wParam, std::intptr_t lParam)
{
    if (wParam == 0 && lParam == 0)
        return;
    const int handle = static_cast<int>(wParam);
    HSocket* socket = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        int queued = 0;
        // Posted before its socket closed: the close message behind it clears the mark.
        if (closingSockets_.Find(handle, queued) || !registeredSockets_.Find(handle, socket))
            return;
    }
    // The mask after the shift keeps exactly the 16 bits that OnReady packed, whatever the sign of
    // lParam.
    const auto error = static_cast<std::int32_t>((static_cast<std::uintptr_t>(lParam) >> 16) & 0xFFFF);
    static constexpr struct {
        std::uint32_t event;
        const char* where;
        void (NetworkAPI::*handler)(std::int32_t);
    } Handlers[] = {
        {SocketReadiness::Read, "Socket handler OnReceive", &NetworkAPI::OnReceive},
        {SocketReadiness::Write, "Socket handler OnSend", &NetworkAPI::OnSend},
        {SocketReadiness::Accept, "Socket handler OnAccept", &NetworkAPI::OnAccept},
        {SocketReadiness::Connect, "Socket handler OnConnect", &NetworkAPI::OnConnect},
        {SocketReadiness::Close, "Socket handler OnClose", &NetworkAPI::OnClose},
    };
    for (const auto& entry : Handlers) {
        if (entry.event != (static_cast<std::uint32_t>(lParam) & 0xFFFF))
            continue;
        // Attempt hands back a failure instead of letting it pass through the message loop.
        const auto failure = detail::Attempt(entry.where, [&] { (socket->*entry.handler)(error); });
        if (!failure)
            return;
        // The socket itself is closed when its owner deletes it; the connection
        // ends now.
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // The handler may have unregistered the socket, and its number may already belong to
        // another. Both the handle and the pointer must still match, or the shutdown would hit a
        // stranger's connection.
        HSocket* still = nullptr;
        if (registeredSockets_.Find(handle, still) && still == socket)
            socket->Shutdown(SHUT_RDWR);
        detail::Publish(*failure);
        return;
    }
}

}  // namespace ctl
