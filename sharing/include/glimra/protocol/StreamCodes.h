#pragma once

namespace glimra {

// Error numbers of the sharing stream. GlimraException codes below are of the
// logical-error category (GlimraException::kLogicalError) unless a category of
// their own is named.

// GlimraException categories
inline constexpr int kRectOutsideFrameCategory = 33;
inline constexpr int kStringTooLongCategory = 38;
inline constexpr int kUnsupportedPixelDepthCategory = 41;

// CriticalException codes
inline constexpr int kReceiveFailed = 43;
inline constexpr int kSendFailed = 50;

// Byte streams
inline constexpr int kInItemTooLarge = 106;
inline constexpr int kOutItemTooLarge = 102;
inline constexpr int kDeflateInitFailed = 36;
inline constexpr int kDeflateFlushFailed = 83;
inline constexpr int kZlibOutItemTooLarge = 101;
inline constexpr int kDeflateMakeRoomFailed = 117;
inline constexpr int kInflateInitFailed = 39;
inline constexpr int kZlibInItemTooLarge = 78;
inline constexpr int kZlibInNoSource = 80;
inline constexpr int kInflateFailed = 119;

// Protocol connections
inline constexpr int kSharerDataBeforeStart = 87;
inline constexpr int kSharerUnknownMessage = 51;
inline constexpr int kViewerDataBeforeStart = 76;
inline constexpr int kViewerUnknownMessage = 59;
inline constexpr int kViewerBadState = 78;
inline constexpr int kServerInitNotHandled = 53;
inline constexpr int kColourMapNotHandled = 0;

}  // namespace glimra
