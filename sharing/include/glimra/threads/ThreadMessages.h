#pragma once

#include <cstdint>

#include "platform/msgloop/Message.h"

namespace glimra {

// The orders that reach the sharer and viewer threads, as thread messages with
// wParam 0.
inline constexpr std::uint32_t WM_REGISTER_CAPTURE_CONNECTION = platform::msgloop::WM_USER + 1000;  // lParam: handle
inline constexpr std::uint32_t WM_UNREGISTER_CAPTURE_CONNECTION = platform::msgloop::WM_USER + 1001;  // lParam: handle
inline constexpr std::uint32_t WM_CONNECTION_DATA = platform::msgloop::WM_USER + 1002;  // lParam: handle
inline constexpr std::uint32_t WM_ALLOW_CONTROL = platform::msgloop::WM_USER + 1003;  // lParam: 1 allow, 0 refuse
// The shared desktop's X server went away: the sharing ends with an error.
inline constexpr std::uint32_t WM_DISPLAY_LOST = platform::msgloop::WM_USER + 1004;

}  // namespace glimra
