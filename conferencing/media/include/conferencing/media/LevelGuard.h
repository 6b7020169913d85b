#pragma once

#include "conferencing/media/Audio.h"

namespace conferencing::media {

// Keeps decoded voice from growing past its level once the decoder is off
// the sender's state: it concealed a frame that never came, or took a frame
// without those before it. G.723.1 predicts each frame from those before;
// on a steady sound (a tone, a hum, music) such a decoder's output grows
// with each frame until it clips. While the guard holds, the parts of a
// frame louder than the voice before the loss (with a little headroom) are
// brought down to it; voice that never lost a frame passes untouched. When
// nothing was heard before (a decoder that started without the sender's
// first frames), the level of its first few frames stands for it: the
// difference takes a while to grow.
//
// The hold ends at a pause (five frames 12 dB or more under the voice before
// the loss: the sender codes little in it, and the decoder comes back to the
// sender's samples within three or four such frames), or after 2 s,
// whichever comes first: a talker louder than before the loss is heard at
// that level then, whatever the voice's pauses. Until a pause or a fresh
// start the decoder is still watched for running away.
//
// A decoder whose output has run away (many samples at the rails, unless
// the voice before the loss reached them too, or one value held) has left
// the sender for good: scaling such a frame down would turn it into a held
// value or a square wave, so it is not voice. Its frame is silenced and the
// caller starts the decoder anew. Loudness alone is never taken for that:
// voice may be as loud as the samples go.
class LevelGuard {
public:
    // A decoded frame on its way to the speaker: learns its level, or while
    // holding, scales down the parts of it that are too loud. False when the
    // frame shows a decoder off the sender's state that ran away: it is then
    // silence.
    bool Apply(AudioFrame& frame);
    // The decoder concealed a lost frame, or took a frame without those
    // before it.
    void Lost();
    // The decoder is in step with the sender again (a fresh one took the
    // sender's fresh start): nothing more is held.
    void InStep();
    // Whether frames too loud are being brought down.
    bool Holding() const;

private:
    // The level of the voice lately (an RMS that falls slowly after a peak),
    // and how many frames ago the voice last reached the rails.
    double recent_ = 0;
    int sinceRails_ = 1 << 20;
    // Off the sender's state (until a pause or a fresh start): the ceiling
    // and the level under which a frame is quiet, both from the voice
    // before the loss; the frames since the loss, those still to learn the
    // level from, and those quiet in a row; whether the voice before reached
    // the rails; and the gain at the end of the frame before.
    bool offState_ = false;
    double ceiling_ = 0;
    double quietLevel_ = 0;
    int heldFrames_ = 0;
    int learnFrames_ = 0;
    int quietFrames_ = 0;
    bool railsBefore_ = false;
    double gain_ = 1;

    void SetLevelBefore();
    void RampUp(AudioFrame& frame);
};

}  // namespace conferencing::media
