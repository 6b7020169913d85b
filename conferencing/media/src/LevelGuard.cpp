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
// With no voice heard before, the first frames' level is taken for it: on a
// steady tone a decoder off the sender's state stays within 3 dB of the sent
// level for its first 0.3 s, then grows.
constexpr int LearnFrames = 10;
// A pause in the voice: frames in a row 12 dB or more under the voice before
// the loss (and under the ceiling's least), or near silence.
constexpr double QuietBelow = 4;
constexpr double NearSilence = 100;
constexpr int QuietFrames = 5;
// The longest hold: 2 s.
constexpr int MostHeldFrames = 2000 / kFrameMilliseconds;
// A decoder that ran away: this many samples at the rails (unless the voice
// before the loss reached the rails within this many frames), or a sample
// value (other than near silence) held this long. In step, a tone at -6 dBFS
// decodes with no sample at the rails and a wave of the voice band holds no
// value for 2 ms, even one clipped at the sender.
constexpr int RunawayRailSamples = 8;
constexpr int RailsRemembered = 3000 / kFrameMilliseconds;
constexpr int RunawayHeldSamples = 16;
constexpr double HeldFloor = 200;

int RailSamples(const AudioFrame& frame)
{
    return static_cast<int>(std::count_if(frame.begin(), frame.end(),
                                          [](std::int16_t sample) { return sample == 32767 || sample == -32768; }));
}

// Whether the frame is the output of a decoder that ran away (see above).
bool RanAway(const AudioFrame& frame, bool railsBefore)
{
    if (!railsBefore && RailSamples(frame) >= RunawayRailSamples)
        return true;
    int held = 1;
    for (std::size_t i = 1; i < frame.size(); ++i) {
        held = frame[i] == frame[i - 1] && std::abs(frame[i]) >= HeldFloor ? held + 1 : 1;
        if (held >= RunawayHeldSamples)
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
    if (offState_)
        return;
    offState_ = true;
    heldFrames_ = 0;
    quietFrames_ = 0;
    railsBefore_ = sinceRails_ < RailsRemembered;
    learnFrames_ = recent_ > 0 ? 0 : LearnFrames;
    SetLevelBefore();
}

void LevelGuard::SetLevelBefore()
{
    ceiling_ = std::max(recent_, LeastCeiling) * Headroom;
    quietLevel_ = std::max(std::max(recent_, LeastCeiling) / QuietBelow, NearSilence);
}

void LevelGuard::InStep()
{
    offState_ = false;
}

bool LevelGuard::Holding() const
{
    return offState_ && heldFrames_ < MostHeldFrames;
}

void LevelGuard::RampUp(AudioFrame& frame)
{
    // A gain left below 1 by the hold comes back up over a block.
    if (gain_ < 1) {
        for (std::size_t i = 0; i < Block; ++i)
            frame[i] = static_cast<std::int16_t>(
                std::lround(frame[i] * (gain_ + (1 - gain_) * static_cast<double>(i + 1) / Block)));
        gain_ = 1;
    }
}

bool LevelGuard::Apply(AudioFrame& frame)
{
    const double level = RmsOf(frame.data(), frame.size());
    if (!offState_) {
        RampUp(frame);
        recent_ = std::max(level, recent_ * RecentDecay);
        sinceRails_ = RailSamples(frame) >= RunawayRailSamples ? 0 : std::min(sinceRails_ + 1, RailsRemembered);
        return true;
    }
    // A decoder that started without the sender's first frames has not run
    // away in its first 0.3 s; its first frames may well hold a value or
    // reach the rails as it starts from nothing.
    if (learnFrames_ == 0 && RanAway(frame, railsBefore_)) {
        // The decoder started anew is off the sender's state as well: it is
        // held again from here.
        frame.fill(0);
        quietFrames_ = 0;
        heldFrames_ = 0;
        return false;
    }
    quietFrames_ = level < quietLevel_ ? quietFrames_ + 1 : 0;
    if (learnFrames_ > 0) {
        // Nothing heard before: the first frames pass as they are and give
        // the level.
        recent_ = std::max(recent_, level);
        if (--learnFrames_ == 0)
            SetLevelBefore();
    } else if (heldFrames_ < MostHeldFrames) {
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
    } else {
        // Held long enough: the voice passes at its own level, still watched
        // for a decoder that ran away until it is known in step.
        RampUp(frame);
    }
    ++heldFrames_;
    if (quietFrames_ >= QuietFrames && gain_ == 1.0) {
        offState_ = false;
        recent_ = level;
    }
    return true;
}

}  // namespace conferencing::media
