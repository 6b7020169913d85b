/*
 * Builds the exceptions the codec throws, with an error number, a text and, for cipher failures,
 * the cipher's own error code.
 */
#include "corvex/servers/zqk/ZQKCodecException.h"

#include "ctl/String.h"

namespace qsp {

ZQKCodecException::ZQKCodecException(Number number, const char* text, std::int32_t systemNumber)
    : ctl::Exception(ErrorType, text, number, nullptr, systemNumber) {}

ZQKCodecException ZQKCodecException::UnknownId(std::uint32_t id) {
    ctl::String text;
    text.Format("Unknown message id (%d) received", static_cast<int>(id));
    return ZQKCodecException(UnknownMessageId, text.c_str());
}

// The length is formatted unsigned, so a header announcing 0xFFFFFFFF is reported as 4294967295
// and not as -1.
ZQKCodecException ZQKCodecException::BadFrameLength(std::uint32_t length) {
    ctl::String text;
    text.Format("Invalid frame length (%u) received", static_cast<unsigned>(length));
    return ZQKCodecException(InvalidFrameLength, text.c_str());
}

}  // namespace qsp
