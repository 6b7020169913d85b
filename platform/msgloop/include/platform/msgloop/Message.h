#pragma once

#include <cstdint>

// The message loop is one per process, shared by the programs and the
// libraries they load: it is a shared library, and this marks what it exports.
#define PLATFORM_MSGLOOP_API __attribute__((visibility("default")))

namespace platform::msgloop {

// A window is named by a handle that is never reused within the process, so a
// message posted to a window that has gone finds nothing instead of a stranger.
using WindowHandle = std::uint64_t;

// The kernel's id of a thread (gettid); the id that ctl::Thread::Start returns.
using ThreadId = std::uint32_t;

// The message numbers keep the values the rest of the suite was written against.
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_USER = 0x0400;

// One queued message. A message with no window (window 0) is a thread message:
// the loop that takes it acts on it itself, DispatchMessage ignores it.
struct Message {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// The calling thread's id.
PLATFORM_MSGLOOP_API ThreadId CurrentThreadId();

}  // namespace platform::msgloop
