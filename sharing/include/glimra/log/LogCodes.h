#pragma once

namespace glimra {

// Codes of the library's log records.
namespace LogCode {
inline constexpr int kCaptureConnection = 1000;
inline constexpr int kDisplayThreadStarted = 1001;
inline constexpr int kDisplayThreadStopped = 1002;
inline constexpr int kCaptureThreadStarted = 1003;
inline constexpr int kCaptureThreadStopped = 1004;
inline constexpr int kSenderStarted = 1005;
inline constexpr int kSenderStopped = 1006;
inline constexpr int kMainDisplayThreadStarted = 1007;
inline constexpr int kMainDisplayThreadStopped = 1008;
inline constexpr int kBytesReceived = 1202;
inline constexpr int kBytesSent = 1203;
}  // namespace LogCode

// The log group that switches the byte-count records on.
inline constexpr int kTrafficLogGroup = 2;

}  // namespace glimra
