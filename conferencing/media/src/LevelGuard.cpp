#include "conferencing/media/LevelGuard.h"

#include <algorithm>
#include <cmath>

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
// next to nothing in it, so the decoder's state falls back to the sender's.
constexpr double QuietLevel = 200;
constexpr int QuietFrames = 10;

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

void LevelGuard::Apply(AudioFrame& frame)
{
    const double level = RmsOf(frame.data(), frame.size());
    if (!holding_) {
        recent_ = std::max(level, recent_ * RecentDecay);
        return;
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
}

}  // namespace conferencing::media
