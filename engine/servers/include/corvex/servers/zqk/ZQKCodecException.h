#pragma once

#include <cstdint>

#include "ctl/Exception.h"

namespace qsp {

// A failure of the ZQK codec: an unknown message id, a frame that cannot be a
// frame, or a cipher call that failed. The connection's stream cannot be
// resumed behind it; the owner of the connection closes it.
class ZQKCodecException : public ctl::Exception {
public:
    enum Number : std::int32_t {
        UnknownMessageId = 2,
        EncryptingHeaderFailed = 3,
        EncryptingBodyFailed = 4,
        DecryptingHeaderFailed = 5,
        DecryptingBodyFailed = 6,
        InvalidFrameLength = 7,
    };

    ZQKCodecException(Number number, const char* text, std::int32_t systemNumber = 0);
    ~ZQKCodecException() override = default;

    static ZQKCodecException UnknownId(std::uint32_t id);
    static ZQKCodecException BadFrameLength(std::uint32_t length);
};

}  // namespace qsp
