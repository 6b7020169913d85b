#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "conferencing/media/Audio.h"
#include "conferencing/media/Status.h"

namespace conferencing::media {

// RTP payload type of G.723.1.
constexpr int kG7231PayloadType = 4;
// One 6.3 kbit/s frame: 30 ms of voice in 24 bytes.
constexpr std::size_t kG7231FrameBytes = 24;

// G.723.1 at 6.3 kbit/s over libavcodec: one 30 ms frame in, 24 bytes out.
class G7231Encoder {
public:
    G7231Encoder();
    ~G7231Encoder();
    G7231Encoder(const G7231Encoder&) = delete;
    G7231Encoder& operator=(const G7231Encoder&) = delete;

    Status Open();
    // Replaces `payload` with the coded frame.
    Status Encode(const AudioFrame& frame, std::vector<std::uint8_t>& payload);

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

// Decodes a G.723.1 RTP payload: one or more frames of 24 (6.3 kbit/s),
// 20 (5.3 kbit/s) or 4 (silence description) bytes, each announced by the
// low two bits of its first byte. A payload that does not split into whole
// frames, or that the codec rejects, gives BadPayload; the frames decoded
// before the fault stay in `frames`.
class G7231Decoder {
public:
    G7231Decoder();
    ~G7231Decoder();
    G7231Decoder(const G7231Decoder&) = delete;
    G7231Decoder& operator=(const G7231Decoder&) = delete;

    Status Open();
    // Appends one AudioFrame per coded frame to `frames`.
    Status Decode(const std::uint8_t* payload, std::size_t size, std::vector<AudioFrame>& frames);
    // Appends the frame that stands for one that was lost: the codec carries
    // its voice on from the frames before, fading. A decoder that is instead
    // handed the next frame as if nothing was missing drifts further. Either
    // way its state is no longer the sender's: on a steady sound the
    // difference grows until the output clips (see LevelGuard), so a frame
    // that comes late is better decoded late than concealed.
    Status Conceal(std::vector<AudioFrame>& frames);

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

}  // namespace conferencing::media
