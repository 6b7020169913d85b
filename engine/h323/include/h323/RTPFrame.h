#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace rtp {

// Big-endian wire fields to host order and back.
std::uint32_t ReverseBytes32(std::uint32_t value);
std::uint16_t ReverseBytes16(std::uint16_t value);

// One RTP data packet as it travels in a datagram (RFC 3550, version 2): the
// 12-byte header, 4 bytes for each contributing source, then the payload. The
// payload's size is kept beside the packet.
class RTPFrame {
public:
    RTPFrame() = default;
    ~RTPFrame();
    RTPFrame(const RTPFrame&) = delete;
    RTPFrame& operator=(const RTPFrame&) = delete;

    // A zeroed header-only packet (version 2) with room for n payload bytes.
    RTPFrame& Allocate(std::uint32_t payloadSize);
    // Sets the payload size and grows the block to hold the header and it.
    void SetPayloadSize(std::uint32_t n);
    void SetMinSize(std::uint32_t n);
    // Exact resize; false (frame unchanged) when memory runs out.
    bool SetSize(std::uint32_t n);
    void Release();

    // Header fields, in host order.
    std::uint32_t Version() const { return bytes[0] >> 6; }
    bool Marker() const { return (bytes[1] & 0x80) != 0; }
    std::uint32_t PayloadType() const { return bytes[1] & 0x7F; }
    bool Extension() const { return (bytes[0] & 0x10) != 0; }
    std::uint32_t ContribSrcCount() const { return bytes[0] & 0x0F; }
    std::uint16_t SequenceNumber() const;
    void SetSequenceNumber(std::uint16_t value);
    std::uint32_t Timestamp() const;
    std::uint32_t SyncSource() const;
    void SetSyncSource(std::uint32_t value);
    std::uint32_t HeaderSize() const { return 12 + 4 * ContribSrcCount(); }
    // The packet's length on the wire.
    std::uint32_t PacketSize() const { return HeaderSize() + payloadSize; }

    std::uint8_t* bytes = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t payloadSize = 0;
};

// One RTCP packet: the common header (version, count, type, length in words
// minus one) and its body. The packet's size is in its length field.
class RTCPFrame {
public:
    enum PayloadType : std::uint8_t {
        SenderReport = 200,
        ReceiverReport = 201,
        SourceDescription = 202,
        Goodbye = 203,
        ApplDefined = 204,
    };

    // A report block (24 bytes) inside a packet.
    class ReportBlock {
    public:
        explicit ReportBlock(std::uint8_t* at) : at_(at) {}
        void SetSsrc(std::uint32_t ssrc);
        void SetFractionLost(std::uint8_t fraction) { at_[4] = fraction; }
        // The low 24 bits, big-endian.
        void SetLostPackets(std::uint32_t count);
        void SetLastSequence(std::uint32_t sequence);
        void SetJitter(std::uint32_t jitter);
        void SetLsr(std::uint32_t lsr);
        void SetDlsr(std::uint32_t dlsr);

    private:
        std::uint8_t* at_;
    };

    RTCPFrame() = default;
    ~RTCPFrame();
    RTCPFrame(const RTCPFrame&) = delete;
    RTCPFrame& operator=(const RTCPFrame&) = delete;

    // n zeroed bytes, then the body size n and version 2.
    RTCPFrame& Allocate(std::uint32_t n);
    bool SetSize(std::uint32_t n);
    void Release();

    void SetPayloadType(std::uint8_t type) { bytes[1] = type; }
    // 0 to 31.
    void SetCount(std::uint32_t count);
    // The body as whole 32-bit words: length field and block size.
    void SetPayloadSize(std::uint32_t n);
    std::uint32_t Count() const { return bytes[0] & 0x1F; }
    std::uint32_t Type() const { return bytes[1]; }
    std::uint32_t LengthField() const;
    // The packet's size on the wire, (length + 1) words.
    std::uint32_t PacketSize() const { return (LengthField() + 1) * 4; }
    void Put32(std::uint32_t offset, std::uint32_t value);
    std::uint32_t Get32(std::uint32_t offset) const;

    // Starts a source-description chunk; its packet offset.
    std::uint32_t AddSourceDescription(std::uint32_t ssrc);
    // Appends an item to the chunk at that offset; the packet then ends exactly
    // behind the chunk's END byte and its padding.
    void AddSourceDescriptionItem(std::uint32_t chunk, std::uint8_t type, const ctl::String& text);

    std::uint8_t* bytes = nullptr;
    std::uint32_t capacity = 0;
};

}  // namespace rtp
