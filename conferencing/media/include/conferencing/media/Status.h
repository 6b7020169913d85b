#pragma once

#include <string>
#include <utility>

namespace conferencing::media {

// What went wrong with a device or a codec; the endpoint maps it to the
// object model's states and the client's texts.
enum class MediaError {
    None = 0,
    DeviceMissing,  // no such sound device or camera
    DeviceFailed,   // the device exists but refused to open or stopped working
    Timeout,        // the device gave no data in time
    CodecMissing,   // the codec library lacks the codec
    CodecRefused,   // the encoder refused a frame
    BadPayload,     // a peer's payload could not be decoded
    Unsupported,    // a format or size this library does not carry
};

// The outcome of one media operation: success, or an error with a text that
// names the device or codec and what the system said.
class Status {
public:
    Status() = default;
    Status(MediaError error, std::string message) : error_(error), message_(std::move(message)) {}

    static Status Ok() { return {}; }

    explicit operator bool() const { return error_ == MediaError::None; }
    bool ok() const { return error_ == MediaError::None; }
    MediaError error() const { return error_; }
    const std::string& message() const { return message_; }

private:
    MediaError error_ = MediaError::None;
    std::string message_;
};

}  // namespace conferencing::media
