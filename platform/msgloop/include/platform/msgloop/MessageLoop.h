#pragma once

#include <cstdint>
#include <functional>

#include "platform/msgloop/Message.h"
#include "platform/msgloop/Window.h"

// Per-thread message queues with windows, thread messages, timers and watched
// file descriptors, all waited on together.
//
// A thread gets its queue the first time it calls one of the functions below
// that work on the calling thread (or creates a window); from then on other
// threads can post to it, until it ends. Posted messages come out in the order
// they were posted; WM_QUIT from PostQuitMessage comes after them, and WM_TIMER
// messages come only when nothing else is waiting.
//
// The queue's file descriptor (QueueFd) is readable whenever GetMessage would not
// block, so another loop (Qt's, say) can poll it and drain the queue with
// PeekMessage.
namespace platform::msgloop {

// Posts to a window of any thread; false when the window does not exist (it was
// destroyed, or its thread ended) or its queue is full. Window 0 posts a thread
// message to the calling thread.
PLATFORM_MSGLOOP_API bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Posts a thread message (window 0); false when the thread has no queue (it has
// not yet used one or has ended) or its queue is full.
PLATFORM_MSGLOOP_API bool PostThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Makes the calling thread's GetMessage return WM_QUIT with the exit code as
// wParam, once the messages posted before have been taken.
PLATFORM_MSGLOOP_API void PostQuitMessage(int exitCode);

// Takes the next message of the calling thread, waiting as long as it takes;
// watched descriptors that become ready meanwhile have their handlers called.
// False when the message is WM_QUIT.
PLATFORM_MSGLOOP_API bool GetMessage(Message& message);

// Takes the next message without waiting; false when there is none. Ready
// watched descriptors have their handlers called first.
PLATFORM_MSGLOOP_API bool PeekMessage(Message& message);

// Calls the procedure of the message's window when the window exists and belongs
// to the calling thread; returns the procedure's result, or 0.
PLATFORM_MSGLOOP_API std::intptr_t DispatchMessage(const Message& message);

// GetMessage and DispatchMessage until WM_QUIT; returns its exit code.
PLATFORM_MSGLOOP_API int RunMessageLoop();

// Starts or restarts a repeating timer of a window of the calling thread (or, for
// window 0, of the calling thread itself): every interval it yields one WM_TIMER
// with the timer id as wParam. A timer that is due again before its message was
// taken does not queue a second one. False when the window is not the calling
// thread's.
PLATFORM_MSGLOOP_API bool SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t intervalMs);
// Stops a timer and drops its waiting WM_TIMER; false when there was none.
PLATFORM_MSGLOOP_API bool KillTimer(WindowHandle window, std::uintptr_t timerId);

// Watches a file descriptor of the calling thread's loop: whenever it is ready for
// the poll events asked (POLLIN, POLLOUT, ...), the handler runs on this thread
// with the events that occurred, inside GetMessage or PeekMessage. The descriptor
// stays the caller's; remove the watch before closing it.
using WatchId = std::uint64_t;
using WatchHandler = std::function<void(std::uint32_t events)>;
PLATFORM_MSGLOOP_API WatchId AddWatch(int fd, std::uint32_t events, WatchHandler handler);
PLATFORM_MSGLOOP_API bool ModifyWatch(WatchId watch, std::uint32_t events);
PLATFORM_MSGLOOP_API bool RemoveWatch(WatchId watch);

// The calling thread's queue descriptor, readable while a message is waiting, a
// timer is due or a watched descriptor is ready.
PLATFORM_MSGLOOP_API int QueueFd();

// The number of messages a queue holds at most; a post beyond it fails.
inline constexpr std::size_t kQueueLimit = 10000;

}  // namespace platform::msgloop
