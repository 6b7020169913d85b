#pragma once

#include "conferencing/media/Audio.h"

namespace conferencing::media {

// Keeps decoded voice from growing past its level once the decoder has had
// to conceal a frame that never came. G.723.1 predicts each frame from those
// before; after a loss the decoder's state differs from the sender's, and on
// a steady sound (a tone, a hum, music) the difference grows with each frame
// until the output clips. Until the voice next pauses, frames louder than the
// voice before the loss (with a little headroom) are brought down to it;
// voice that never lost a frame passes untouched.
//
// A decoder whose output has run away (far above the voice before the loss,
// at the rails, or one value held) has left the sender for good: scaling
// such a frame down would turn it into a held value or a square wave, so it
// is not voice. Its frame is silenced and the caller starts the decoder anew.
class LevelGuard {
public:
    // A decoded frame on its way to the speaker: learns its level, or while
    // holding, scales down the parts of it that are too loud. False when, while
    // holding, the frame shows a decoder that ran away: it is then silence.
    bool Apply(AudioFrame& frame);
    // The decoder concealed a lost frame, or took a frame without those
    // before it.
    void Lost();
    bool Holding() const { return holding_; }

private:
    // The level of the voice lately (an RMS that falls slowly after a peak).
    double recent_ = 0;
    double ceiling_ = 0;
    // The gain at the end of the frame before.
    double gain_ = 1;
    int quietFrames_ = 0;
    bool holding_ = false;
};

}  // namespace conferencing::media
