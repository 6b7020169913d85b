#pragma once

#include <cstddef>
#include <cstdint>

namespace glimra {

// Constants of the sharing byte stream: the greeting, the message types of
// both directions and the encoding numbers. Every multi-byte value on the wire
// is big-endian.

inline constexpr char kGreeting[] = "Glimradovex\n";
inline constexpr size_t kGreetingLength = sizeof(kGreeting) - 1;

// Sharer to viewer
inline constexpr uint8_t kFramebufferUpdate = 0;
inline constexpr uint8_t kSetColourMapEntries = 1;
inline constexpr uint8_t kBell = 2;
inline constexpr uint8_t kServerCutText = 3;

// Viewer to sharer
inline constexpr uint8_t kSetPixelFormat = 0;
inline constexpr uint8_t kSetEncodings = 2;
inline constexpr uint8_t kFramebufferUpdateRequest = 3;
inline constexpr uint8_t kKeyEvent = 4;
inline constexpr uint8_t kPointerEvent = 5;
inline constexpr uint8_t kClientCutText = 6;

// Encoding numbers
inline constexpr int32_t kEncodingCopyRect = 1;
inline constexpr int32_t kEncodingZrle = 16;
inline constexpr int32_t kEncodingCursor = -239;
inline constexpr int32_t kEncodingDesktopSize = -223;

// Cut texts up to this length are handed on; longer ones are read and dropped.
inline constexpr uint32_t kMaxCutTextLength = 262144;

// Size of a rectangle header: x, y, width, height, encoding.
inline constexpr size_t kRectHeaderSize = 12;

}  // namespace glimra
