#include "conferencing/media/LevelGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace conferencing::media {

namespace {

// The recent level falls by about 1.3 dB a second after a peak.
constexpr double RecentDecay = 0.995;
// How far above the voice before the loss the output may go (2.3 dB).
constexpr double Headroom = 1.3;
// The output is judged in blocks of 7.5 ms (a drifting decoder's output comes
// in bursts shorter than a frame). A block that is too loud is scaled down at
// once; the gain comes back up over a block's first 2 ms, so as not to click.
constexpr std::size_t Block = 60;
constexpr std::size_t GainRamp = 16;
// The least ceiling, so that a loss in a quiet moment does not hold loud
// voice after it down to a whisper.
constexpr double LeastCeiling = 2000;
// A pause in the voice: frames in a row below this level. The sender codes
// next to nothing in it, so the decoder's state falls back to the sender's:
// within three or four frames of silence it decodes the sender's samples
// again, to within a few units. A pause between words is long enough; a
// longer wait would hold a talker who pauses only briefly down for good.
constexpr double QuietLevel = 200;
constexpr int QuietFrames = 5;
// A decoder that ran away: a frame this many times over the ceiling, this
// many samples at the rails, or a sample value (other than near silence) held
// this long. Voice does none of these after a loss: the ceiling already has
// headroom, a voice that clipped at the sender does not decode onto the
// rails, and a wave never holds a value for 2 ms.
constexpr double RunawayOverCeiling = 3;
constexpr int RunawayRailSamples = 8;
constexpr int RunawayHeldSamples = 16;

// Whether the frame is the output of a decoder that ran away (see above).
bool RanAway(const AudioFrame& frame, double level, double ceiling)
{
    if (level > RunawayOverCeiling * ceiling)
        return true;
    int rails = 0;
    int held = 1;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        rails += frame[i] == 32767 || frame[i] == -32768 ? 1 : 0;
        held = i > 0 && frame[i] == frame[i - 1] && std::abs(frame[i]) >= QuietLevel ? held + 1 : 1;
        if (rails >= RunawayRailSamples || held >= RunawayHeldSamples)
            return true;
    }
    return false;
}

double RmsOf(const std::int16_t* samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace

void LevelGuard::Lost()
{
    if (holding_)
        return;
    holding_ = true;
    quietFrames_ = 0;
    ceiling_ = std::max(recent_, LeastCeiling) * Headroom;
}

bool LevelGuard::Apply(AudioFrame& frame)
{
    const double level = RmsOf(frame.data(), frame.size());
    if (!holding_) {
        recent_ = std::max(level, recent_ * RecentDecay);
        return true;
    }
    if (RanAway(frame, level, ceiling_)) {
        frame.fill(0);
        quietFrames_ = 0;
        return false;
    }
    static_assert(kFrameSamples % Block == 0);
    for (std::size_t block = 0; block < frame.size(); block += Block) {
        std::int16_t* samples = frame.data() + block;
        const double blockLevel = RmsOf(samples, Block);
        const double target = blockLevel > ceiling_ ? ceiling_ / blockLevel : 1.0;
        const double step = target > gain_ ? (target - gain_) / static_cast<double>(GainRamp) : 0;
        for (std::size_t i = 0; i < Block; ++i) {
            const double gain = i < GainRamp && step > 0 ? gain_ + step * static_cast<double>(i + 1) : target;
            samples[i] = static_cast<std::int16_t>(std::lround(samples[i] * gain));
        }
        gain_ = target;
    }
    quietFrames_ = level < QuietLevel ? quietFrames_ + 1 : 0;
    if (quietFrames_ >= QuietFrames && gain_ == 1.0) {
        holding_ = false;
        recent_ = level;
    }
    return true;
}

}  // namespace conferencing::media
