#pragma once

#include <cstdint>
#include <vector>

#include "conferencing/media/Audio.h"
#include "conferencing/media/G7231.h"
#include "conferencing/media/Status.h"

namespace conferencing::media {

// The microphone's voice on its way to the peer: each frame coded in
// G.723.1, numbered by its RTP timestamp, and marked where the encoder
// starts fresh.
//
// G.723.1 predicts each frame from those before: the peer's decoder is in
// step with this encoder only if it took every frame since the encoder's
// fresh start, and a decoder out of step does not find the encoder's state
// again on a steady sound. The peer starts a fresh decoder at each marked
// frame. So the encoder starts fresh, its frame marked, at the first frame
// of each channel; after a frame that did not go out; and at a few points of
// a channel's first seconds. The first frames of a channel are lost whenever
// the peer's side of the call comes up later than this one (its engine's
// relay, the media server's stream): the fresh starts that follow put the
// peer's decoder in step however late it came, and no message back is
// needed. The peer's fresh decoder warms up over 10 to 20 ms, which the
// peer makes up for (see VoicePlayout).
class OutgoingVoice {
public:
    struct Packet {
        std::vector<std::uint8_t> payload;
        std::uint32_t timestamp = 0;
        bool marker = false;
    };

    // Voice of a new channel from the next frame on.
    void NewChannel();
    // Codes the microphone's frame into `packet`.
    Status Code(const AudioFrame& frame, Packet& packet);
    // Whether the packet Code gave went out: the peer never takes a frame
    // that did not, so the next starts fresh.
    void Sent(bool sent);
    // Whether an encoder is open (none when opening one failed).
    bool EncoderOpen() const { return open_; }

    // The frames of a channel, counted from its first (0), at which the
    // encoder starts fresh by itself: every half second of the first 4 s,
    // then at 6 and 8 s.
    static bool FreshStartAt(int frame);

private:
    G7231Encoder encoder_;
    bool open_ = false;
    bool anew_ = true;
    int frame_ = 0;
    std::uint32_t timestamp_ = 0;
};

}  // namespace conferencing::media
