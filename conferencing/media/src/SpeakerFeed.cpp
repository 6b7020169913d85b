#include "conferencing/media/SpeakerFeed.h"

#include <algorithm>
#include <cstdlib>

namespace conferencing::media {

namespace {

constexpr long kHalfFrame = kFrameSamples / 2;
constexpr long kLeastReserve = kHalfFrame;
constexpr long kMostReserve = 3 * kFrameSamples;
constexpr int kCalmTicks = 20 * 1000 / kFrameMilliseconds;
// Differences from the aim under 2 ms are left alone: no one hears them.
constexpr long kDeadBand = 2 * kSampleRate / 1000;
// A speaker that sounds less than a quarter of the time that goes by for a
// quarter of a second has stopped taking voice.
constexpr long kStuckSamples = kSampleRate / 4;
// Verdicts in a row, a quarter of a second apart, with nothing played in
// between, before the user is told and the speaker is started anew: 1.5 s
// without playing. A sound server on a busy computer, a stream's thread that
// waits for a processor, may hold the voice for over half a second and then
// play on; a suspended or hung sink plays nothing for good.
constexpr int kVerdictsToTell = 6;
// A stopped speaker is opened again at most this often.
constexpr auto kReopenInterval = std::chrono::seconds(1);

}  // namespace

void ScaleFrame(const AudioFrame& frame, int count, std::int16_t* out)
{
    count = std::clamp(count, kFrameSamples - kMaxFrameStretch, kFrameSamples + kMaxFrameStretch);
    if (count == kFrameSamples) {
        std::copy(frame.begin(), frame.end(), out);
        return;
    }
    // Output sample j sounds at j * (kFrameSamples - 1) / (count - 1) of the
    // frame, in 1/65536 of a sample.
    for (int j = 0; j < count - 1; ++j) {
        const std::int64_t at = (static_cast<std::int64_t>(j) * (kFrameSamples - 1) << 16) / (count - 1);
        const auto index = static_cast<std::size_t>(at >> 16);
        const std::int64_t fraction = at & 0xffff;
        const std::int64_t from = frame[index];
        const std::int64_t to = frame[std::min<std::size_t>(index + 1, kFrameSamples - 1)];
        out[j] = static_cast<std::int16_t>(from + (((to - from) * fraction) >> 16));
    }
    out[count - 1] = frame[kFrameSamples - 1];
}

SpeakerFeed::SpeakerFeed(int startFrames) : startFrames_(startFrames) { Restart(); }

void SpeakerFeed::Restart()
{
    reserve_ = kLeastReserve;
    aim_ = reserve_ + kFrameSamples;
    calm_ = 0;
    verdicts_ = 0;
    told_ = false;
    soundedSince_ = 0;
    lastStep_ = {};
    Fresh({});
}

void SpeakerFeed::Fresh(Clock::time_point now)
{
    fed_ = 0;
    dry_ = false;
    error_ = 0;
    lastFed_ = now;
    heldThen_ = 0;
    tookThen_ = 0;
    sounded_ = 0;
    waited_ = 0;
}

SpeakerFeed::Plan SpeakerFeed::Next(Clock::time_point now, long queued, long excess)
{
    Plan plan;
    // Once it plays (until then it holds what it was fed): it says it holds
    // nothing, or more time went by since it was fed last than it held then.
    const long elapsed = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - lastFed_).count() * kSampleRate / 1000000);
    // A speaker that cannot tell its fill is never judged dry: there is
    // nothing to judge by.
    const bool tells = queued >= 0;
    const bool started = fed_ > startFrames_ + 1;
    const bool ranDry = started && tells && (queued == 0 || elapsed > heldThen_);
    bool verdict = false;
    if (started) {
        // What sounded since the last tick: what its fill fell by, or (when
        // it cannot tell) what it took.
        const long sounded = tells ? std::max(0L, heldThen_ - queued) : tookThen_;
        sounded_ += sounded;
        soundedSince_ += sounded;
        waited_ += std::max(0L, elapsed);
        if (4 * sounded_ >= waited_ || (ranDry && sounded > 0)) {
            sounded_ = 0;
            waited_ = 0;
        } else if (waited_ >= kStuckSamples) {
            verdict = true;
            sounded_ = 0;
            waited_ = 0;
        }
    }
    if (verdicts_ > 0 && soundedSince_ >= kFrameSamples) {
        // It played a frame since the stop's last verdict or step: the stop
        // is over. After a stop the user was told of, the voice fades in
        // after the silence it was fed.
        plan.back = told_;
        plan.fadeIn = told_;
        verdicts_ = 0;
        told_ = false;
        verdict = false;
        sounded_ = 0;
        waited_ = 0;
    }
    if (verdict) {
        soundedSince_ = 0;
        if (verdicts_++ == 0) {
            // A new stop: it may play again by itself with the voice it holds.
            plan.stuck = true;
        } else if (!told_) {
            // It may still play again by itself, until it has played nothing
            // for long enough to tell.
            if (verdicts_ >= kVerdictsToTell) {
                plan.stopped = true;
                told_ = true;
                plan.step = Step::Restart;
            }
        } else if (now - lastStep_ >= kReopenInterval) {
            plan.step = Step::Reopen;
        }
    }
    plan.silent = told_;
    if (plan.step != Step::None) {
        // The speaker starts empty: one frame now, the start's others at the
        // next ticks.
        lastStep_ = now;
        Fresh(now);
        fed_ = 1;
        reserve_ = kLeastReserve;
        calm_ = 0;
        return plan;
    }
    if (ranDry && !dry_) {
        plan.ranDry = true;
        reserve_ = std::min(kMostReserve, reserve_ + kHalfFrame);
        calm_ = 0;
    } else if (++calm_ >= kCalmTicks) {
        reserve_ = std::max(kLeastReserve, reserve_ - kHalfFrame);
        calm_ = 0;
    }
    dry_ = ranDry;
    // What it played was cut: the voice fed now follows a gap.
    plan.fadeIn = plan.fadeIn || ranDry;
    aim_ = reserve_ + std::clamp(kFrameSamples - excess, 0L, static_cast<long>(kFrameSamples));
    if (fed_ > 0 && queued >= 0) {
        if (queued < reserve_ / 2) {
            // Nearly dry: a whole frame more at once.
            plan.frames = 2;
            error_ = 0;
        } else if (queued > aim_ + 2 * kFrameSamples) {
            plan.frames = 0;
            error_ = 0;
        } else {
            error_ += (aim_ - queued - error_) / 2;
            if (std::labs(error_) > kDeadBand)
                plan.stretch = static_cast<int>(
                    std::clamp(error_, -static_cast<long>(kMaxFrameStretch), static_cast<long>(kMaxFrameStretch)));
        }
    }
    heldThen_ = std::max(0L, queued);
    tookThen_ = 0;
    lastFed_ = now;
    fed_ = std::min(fed_ + 1, 1000);
    return plan;
}

void SpeakerFeed::Fed(long samples)
{
    heldThen_ += samples;
    tookThen_ += samples;
}

void SpeakerFeed::Lost(Clock::time_point now)
{
    verdicts_ = std::max(verdicts_, 1);
    told_ = true;
    soundedSince_ = 0;
    lastStep_ = now;
}

void SpeakerFeed::ReopenTried(Clock::time_point now)
{
    lastStep_ = now;
    Fresh(now);
}

bool SpeakerFeed::ReopenDue(Clock::time_point now) const
{
    return now - lastStep_ >= kReopenInterval;
}

int SpeakerFeed::LastFrameSamples(const Plan& plan, const AudioFrame& last)
{
    if (plan.stretch == 0 || FrameLevel(last) >= kQuietLevel)
        return kFrameSamples;
    return kFrameSamples + plan.stretch;
}

}  // namespace conferencing::media
