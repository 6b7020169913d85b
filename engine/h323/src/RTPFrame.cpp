/*
 * Keeps the buffers behind RTP and RTCP packets and reads and writes their header fields in
 * network byte order. Both frame kinds resize through one helper, which keeps bytes and capacity
 * in step. The field accessors index the buffer directly, so a frame must be allocated first.
 * Source descriptions are built in order: add a chunk, then use the offset it returns to append
 * items.
 */
#include "h323/RTPFrame.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace rtp {

namespace {

// The exact resize both frame kinds share.
bool Resize(std::uint8_t*& bytes, std::uint32_t& capacity, std::uint32_t n)
{
    // Also covers releasing an empty frame, where both sizes are 0.
    if (n == capacity)
        return true;
    if (n == 0) {
        std::free(bytes);
        bytes = nullptr;
        capacity = 0;
        return true;
    }
    auto* grown = static_cast<std::uint8_t*>(std::malloc(n));
    // The old block is still in place here, so a failed resize leaves the contents and capacity as
    // they were.
    if (!grown)
        return false;
    const std::uint32_t kept = n < capacity ? n : capacity;
    if (kept)
        std::memcpy(grown, bytes, kept);
    // Growing from 12 to 20 bytes keeps 12 and zeroes the last 8.
    if (n > capacity)
        std::memset(grown + kept, 0, n - kept);
    std::free(bytes);
    bytes = grown;
    capacity = n;
    return true;
}

std::uint32_t Read32(const std::uint8_t* at)
{
    // Widening before the shift keeps a high first byte out of the sign bit of an int.
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

void Write32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::uint32_t ReverseBytes32(std::uint32_t value)
{
    return __builtin_bswap32(value);
}

std::uint16_t ReverseBytes16(std::uint16_t value)
{
    return __builtin_bswap16(value);
}

RTPFrame::~RTPFrame()
{
    Release();
}

RTPFrame& RTPFrame::Allocate(std::uint32_t n)
{
    // Dropping the old block first means the new one starts as all zeros.
    Release();
    if (SetSize(n + 12)) {
        payloadSize = n;
        // Version 2 with no padding, extension or contributing sources.
        bytes[0] = 0x80;
    }
    return *this;
}

void RTPFrame::SetPayloadSize(std::uint32_t n)
{
    payloadSize = n;
    // The low four bits count contributing sources of 4 bytes each: with 2 of them and a payload
    // of 160, the frame needs 160 + 8 + 12 = 180 bytes.
    const std::uint32_t cc = capacity ? bytes[0] & 0x0F : 0;
    SetMinSize(n + 4 * cc + 12);
}

void RTPFrame::SetMinSize(std::uint32_t n)
{
    // Passing the present capacity changes nothing, so this never shrinks the buffer.
    SetSize(n > capacity ? n : capacity);
}

bool RTPFrame::SetSize(std::uint32_t n)
{
    return Resize(bytes, capacity, n);
}

void RTPFrame::Release()
{
    Resize(bytes, capacity, 0);
}

std::uint16_t RTPFrame::SequenceNumber() const
{
    return static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
}

void RTPFrame::SetSequenceNumber(std::uint16_t value)
{
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t RTPFrame::Timestamp() const
{
    return Read32(bytes + 4);
}

std::uint32_t RTPFrame::SyncSource() const
{
    return Read32(bytes + 8);
}

void RTPFrame::SetSyncSource(std::uint32_t value)
{
    Write32(bytes + 8, value);
}

void RTCPFrame::ReportBlock::SetSsrc(std::uint32_t ssrc)
{
    Write32(at_, ssrc);
}

void RTCPFrame::ReportBlock::SetLostPackets(std::uint32_t count)
{
    // The count has 24 bits; byte 4, the fraction lost, is left alone.
    at_[5] = static_cast<std::uint8_t>(count >> 16);
    at_[6] = static_cast<std::uint8_t>(count >> 8);
    at_[7] = static_cast<std::uint8_t>(count);
}

void RTCPFrame::ReportBlock::SetLastSequence(std::uint32_t sequence)
{
    Write32(at_ + 8, sequence);
}

void RTCPFrame::ReportBlock::SetJitter(std::uint32_t jitter)
{
    Write32(at_ + 12, jitter);
}

void RTCPFrame::ReportBlock::SetLsr(std::uint32_t lsr)
{
    Write32(at_ + 16, lsr);
}

void RTCPFrame::ReportBlock::SetDlsr(std::uint32_t dlsr)
{
    Write32(at_ + 20, dlsr);
}

RTCPFrame::~RTCPFrame()
{
    Release();
}

RTCPFrame& RTCPFrame::Allocate(std::uint32_t n)
{
    Release();
    // The size n excludes the 4-byte header, which must exist before the length is written.
    if (SetSize(n > 4 ? n : 4)) {
        SetPayloadSize(n);
        bytes[0] = 0x80;
    }
    return *this;
}

bool RTCPFrame::SetSize(std::uint32_t n)
{
    return Resize(bytes, capacity, n);
}

void RTCPFrame::Release()
{
    Resize(bytes, capacity, 0);
}

void RTCPFrame::SetCount(std::uint32_t count)
{
    // Keeps the version and padding bits; only five bits hold the count, so 32 would become 0.
    bytes[0] = static_cast<std::uint8_t>((bytes[0] & 0xE0) | (count & 0x1F));
}

void RTCPFrame::SetPayloadSize(std::uint32_t n)
{
    // The length field counts whole words after the header: 5 bytes round up to 2 words, in a
    // 12-byte frame.
    const std::uint32_t words = (n + 3) / 4;
    if (4 * words + 4 > capacity && !SetSize(4 * words + 4))
        return;
    bytes[2] = static_cast<std::uint8_t>(words >> 8);
    bytes[3] = static_cast<std::uint8_t>(words);
}

std::uint32_t RTCPFrame::LengthField() const
{
    return static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void RTCPFrame::Put32(std::uint32_t offset, std::uint32_t value)
{
    Write32(bytes + offset, value);
}

std::uint32_t RTCPFrame::Get32(std::uint32_t offset) const
{
    return Read32(bytes + offset);
}

std::uint32_t RTCPFrame::AddSourceDescription(std::uint32_t ssrc)
{
    SetPayloadType(SourceDescription);
    const std::uint32_t count = Count();
    SetCount(count + 1);
    // The first chunk starts the body afresh; later ones follow what the length field covers.
    const std::uint32_t body = count == 0 ? 0 : 4 * LengthField();
    // Four bytes of SSRC and the END byte, padded to 8. The first chunk is thus at offset 4 and a
    // second, if no items were added, at 12.
    SetPayloadSize(body + 5);
    Put32(4 + body, ssrc);
    bytes[8 + body] = 0;
    return 4 + body;
}

// Works only for the last chunk, as the frame's length is set to end just after the new item.
void RTCPFrame::AddSourceDescriptionItem(std::uint32_t chunk, std::uint8_t type, const ctl::String& text)
{
    // The chunk's END byte is where the item goes.
    std::uint32_t end = chunk + 4;
    while (end < capacity && bytes[end] != 0)
        end += 2 + (end + 1 < capacity ? bytes[end + 1] : 0);
    // An item's length is one byte, so longer text is cut.
    const auto length = static_cast<std::uint32_t>(text.size() > 255 ? 255 : text.size());
    // Body: everything up to the item, the item, the new END byte.
    SetPayloadSize(end + 2 + length + 1 - 4);
    // Written after the resize, which may move the buffer. With end at 8 and "abc", the new END is
    // at 13 and the frame pads to 16 bytes.
    bytes[end] = type;
    bytes[end + 1] = static_cast<std::uint8_t>(length);
    std::memcpy(bytes + end + 2, text.data(), length);
    bytes[end + 2 + length] = 0;
}

}  // namespace rtp
