#include "conferencing/media/OutgoingVoice.h"

#include <algorithm>
#include <array>

namespace conferencing::media {

namespace {

// The channel's fresh starts after its first frame, in frames: every half
// second for the first 4 s, then at 6 and 8 s. A decoder off the sender's
// state runs onto the rails on a loud steady tone within 0.6 to 0.8 s;
// measured on one machine, the peer's side came up 0.1 to 0.5 s after the
// voice began, and a busy computer delays it more.
constexpr std::array<int, 10> kFreshStarts = {500 / kFrameMilliseconds,  1000 / kFrameMilliseconds,
                                              1500 / kFrameMilliseconds, 2000 / kFrameMilliseconds,
                                              2500 / kFrameMilliseconds, 3000 / kFrameMilliseconds,
                                              3500 / kFrameMilliseconds, 4000 / kFrameMilliseconds,
                                              6000 / kFrameMilliseconds, 8000 / kFrameMilliseconds};

}  // namespace

bool OutgoingVoice::FreshStartAt(int frame)
{
    return frame == 0 || std::find(kFreshStarts.begin(), kFreshStarts.end(), frame) != kFreshStarts.end();
}

void OutgoingVoice::NewChannel()
{
    frame_ = 0;
    anew_ = true;
}

Status OutgoingVoice::Code(const AudioFrame& frame, Packet& packet)
{
    const bool fresh = anew_ || !open_ || FreshStartAt(frame_);
    if (fresh) {
        if (Status opened = encoder_.Open(); !opened) {
            open_ = false;
            return opened;
        }
        open_ = true;
    }
    if (Status coded = encoder_.Encode(frame, packet.payload); !coded) {
        // The encoder's state is no longer what the peer's decoder follows.
        anew_ = true;
        return coded;
    }
    packet.timestamp = timestamp_;
    packet.marker = fresh;
    timestamp_ += kFrameSamples;
    frame_ = std::min(frame_ + 1, kFreshStarts.back() + 1);
    anew_ = false;
    return {};
}

void OutgoingVoice::Sent(bool sent)
{
    anew_ = anew_ || !sent;
}

}  // namespace conferencing::media
