#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "conferencing/media/Status.h"
#include "conferencing/media/Video.h"

namespace conferencing::media {

// RTP payload type of H.263.
constexpr int kH263PayloadType = 34;
// RTP timestamps of video count a 90 kHz clock.
constexpr int kVideoClockRate = 90000;
// The relay carries RTP payloads of up to 2048 bytes: this and the header.
constexpr std::size_t kMaxPayload = 2044;

// One RTP payload of a coded picture: the 4-byte mode A header of the H.263
// RTP payload format (RFC 2190) and whole groups of blocks. `marker` is set on
// the picture's last packet.
struct VideoPacket {
    std::vector<std::uint8_t> bytes;
    bool marker = false;
};

struct H263EncoderSettings {
    VideoFormat format = VideoFormat::QCIF;
    int frameRate = 10;
    // Bits per second; the relay's table allows 85 kbit/s at most.
    int bitRate = 64000;
    // Largest payload after the header, at most kMaxPayload. A picture with a
    // row of macroblocks larger than this is not sent (see H263Encoder).
    std::size_t maxPayload = 1200;
};

// H.263 baseline over libavcodec, one row of macroblocks a group of blocks,
// packetised in mode A. The encoder picks its quantiser picture by picture to
// keep to the bit rate, and skips pictures (Encode gives no packets) while it
// is more than a second's bytes ahead of the rate. A picture with a row larger
// than a payload is held back too, and the next one is coded whole with a
// coarser quantiser, so that no payload is ever larger than the limit; at the
// coarsest quantiser such a picture gives CodecRefused.
class H263Encoder {
public:
    H263Encoder();
    ~H263Encoder();
    H263Encoder(const H263Encoder&) = delete;
    H263Encoder& operator=(const H263Encoder&) = delete;

    Status Open(const H263EncoderSettings& settings);
    // Codes one picture of the opened size; replaces `packets` with its RTP
    // payloads (none when the encoder holds the picture back).
    Status Encode(const VideoFrame& frame, std::vector<VideoPacket>& packets);
    // The next picture is coded whole (intra), as a peer's fast update asks.
    void RequestKeyFrame();
    // The receiver's choice between frame rate and picture quality, 0 (faster
    // video) to 31 (better quality), as H.245's temporal-spatial trade-off.
    void SetTradeOff(int value);

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

// Gathers RFC 2190 payloads (modes A, B and C) into pictures and decodes
// them. A picture is complete at a packet with the marker bit, or when a
// packet of the next timestamp arrives. A lost packet (a gap in the sequence
// numbers) makes the picture be decoded with what arrived; the decoder
// conceals the rest.
class H263Decoder {
public:
    H263Decoder();
    ~H263Decoder();
    H263Decoder(const H263Decoder&) = delete;
    H263Decoder& operator=(const H263Decoder&) = delete;

    Status Open();
    // Hands one payload over. When it completes a picture that decodes,
    // `picture` holds it. A malformed header or a picture the codec rejects
    // gives BadPayload, and the next picture starts afresh; a packet that
    // ends a picture whose marker was lost and completes its own can give
    // both the error about the first and the second picture.
    Status Add(const std::uint8_t* payload, std::size_t size, std::uint16_t sequence, std::uint32_t timestamp,
               bool marker, std::optional<VideoFrame>& picture);

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

}  // namespace conferencing::media
