/*
 * Builds and parses the fixed-size frames of the tunnel's open handshake: kind, channel and
 * status, followed by zeroed reserved bytes.
 */
#include "ctl/TPMessage.h"

namespace ctl {

namespace {

constexpr std::uint32_t ReservedBytes = 9;

}  // namespace

TPMessage::TPMessage(std::uint8_t kind, std::uint16_t channel, std::uint32_t status)
{
    Reserve(FrameSize);
    *this << kind << channel << status;
    const unsigned char reserved[ReservedBytes] = {};
    Append(reserved, ReservedBytes);
}

bool TPMessage::Read(const void* bytes, std::size_t length, Fields& fields)
{
    // Longer input is accepted and its tail ignored, whereas ReadOpenRequest insists on the exact
    // length.
    if (!bytes || length < FrameSize)
        return false;
    const auto* frame = static_cast<const unsigned char*>(bytes);
    fields.kind = frame[0];
    // Low byte first, whatever the host's byte order: 0x34 followed by 0x12 gives 0x1234.
    fields.channel = static_cast<std::uint16_t>(frame[1] | frame[2] << 8);
    fields.status = static_cast<std::uint32_t>(frame[3]) | static_cast<std::uint32_t>(frame[4]) << 8 |
                    static_cast<std::uint32_t>(frame[5]) << 16 | static_cast<std::uint32_t>(frame[6]) << 24;
    return true;
}

bool TPMessage::ReadOpenRequest(const void* bytes, std::size_t length, std::uint16_t& channel)
{
    Fields fields;
    // The channel is written only on success, so a refused frame leaves the caller's value alone.
    if (length != FrameSize || !Read(bytes, length, fields) || fields.kind != OpenRequest)
        return false;
    channel = fields.channel;
    return true;
}

}  // namespace ctl
