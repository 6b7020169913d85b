// The playout of received voice, driven by a clock and packets of the test's
// own: the delay following the jitter and coming back down, the fill of a gap
// fading out and counted, a sender that numbers its voice anew, a stall of
// the player itself, and a decoder that runs away after losses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "conferencing/media/G7231.h"
#include "conferencing/media/VoicePlayout.h"
#include "conferencing/media/testing/Tone.h"

namespace conferencing::media {
namespace {

using namespace std::chrono_literals;
using Output = VoicePlayout::Output;

// A tone whose phase moves by a quarter of a cycle (and whole cycles) from
// one frame to the next, so that a frame left out without a cross-fade
// shows: the voice jumps a quarter of a cycle, a step as large as the tone at
// every frame's edge. (A tone that moves by nearly whole cycles a frame, or
// by half of one, joins up again almost without a step.)
constexpr double kFrequency = 1025.0 / 3;
constexpr std::int64_t kFrameUs = kFrameMilliseconds * 1000;

// A talker whose frames arrive when the test says, and a player that asks for
// a frame every 30 ms of the test's clock.
class Call {
public:
    // The sender starts a fresh encoder at each frame of `anew`; the speaker
    // is silent in the frames [quietFrom, quietTo).
    explicit Call(int frames, std::uint32_t firstTimestamp = 1000, double frequency = kFrequency,
                  const std::vector<int>& anew = {}, int quietFrom = 0, int quietTo = 0)
    {
        G7231Encoder encoder;
        EXPECT_TRUE(encoder.Open());
        std::vector<std::int16_t> tone = testsupport::Tone(frequency, frames * kFrameSamples);
        std::fill(tone.begin() + quietFrom * kFrameSamples, tone.begin() + quietTo * kFrameSamples, 0);
        for (int i = 0; i < frames; ++i) {
            if (std::find(anew.begin(), anew.end(), i) != anew.end()) {
                EXPECT_TRUE(encoder.Open());
            }
            AudioFrame frame;
            std::copy_n(tone.begin() + i * kFrameSamples, kFrameSamples, frame.begin());
            payloads_.emplace_back();
            EXPECT_TRUE(encoder.Encode(frame, payloads_.back()));
        }
        firstTimestamp_ = firstTimestamp;
        EXPECT_TRUE(playout.Open());
    }

    // Frame i arrives at `arrivalUs` (on the test's clock); `timestamp`
    // other than the frame's own stands for a sender that numbers anew.
    void Arrive(int i, std::int64_t arrivalUs, bool marker = false, std::int64_t timestampShift = 0)
    {
        arrivals_.push_back({arrivalUs, i, marker, timestampShift});
    }

    // Frames from..to arrive each at its time plus `transitUs`, plus what
    // `late` adds for it.
    void Steady(int from, int to, std::int64_t transitUs,
                const std::function<std::int64_t(int)>& late = [](int) { return 0; })
    {
        for (int i = from; i < to; ++i)
            Arrive(i, i * kFrameUs + transitUs + late(i), i == 0);
    }

    // Asks for frames up to the time; a stalled player asks for none between
    // `stallFromUs` and `stallToUs`.
    void PlayUntil(std::int64_t untilUs)
    {
        std::stable_sort(arrivals_.begin() + static_cast<long>(delivered_), arrivals_.end(),
                         [](const auto& a, const auto& b) { return a.atUs < b.atUs; });
        while (tickUs_ <= untilUs) {
            while (delivered_ < arrivals_.size() && arrivals_[delivered_].atUs <= tickUs_) {
                const auto& arrival = arrivals_[delivered_++];
                const auto& payload = payloads_[static_cast<std::size_t>(arrival.frame)];
                const auto timestamp = static_cast<std::uint32_t>(firstTimestamp_ + arrival.frame * kFrameSamples +
                                                                  arrival.timestampShift);
                playout.Insert(timestamp, arrival.marker, payload.data(), payload.size(), Time(arrival.atUs));
            }
            Played played;
            played.atUs = tickUs_;
            played.output = playout.Next(Time(tickUs_), played.frame);
            played.delayMs = playout.DelayMs();
            played.counts = playout.GetCounts();
            output.push_back(played);
            tickUs_ += kFrameUs;
        }
    }

    // The player stops asking for a while.
    void StallPlayer(std::int64_t us) { tickUs_ += us; }

    struct Played {
        std::int64_t atUs = 0;
        Output output = Output::Idle;
        AudioFrame frame{};
        int delayMs = 0;
        VoicePlayout::Counts counts;
    };
    // The last frame asked for at or before the time.
    const Played& At(std::int64_t us) const
    {
        auto found = std::upper_bound(output.begin(), output.end(), us,
                                      [](std::int64_t t, const Played& p) { return t < p.atUs; });
        EXPECT_NE(found, output.begin());
        return *(found - 1);
    }

    VoicePlayout playout{VoicePlayout::Settings{}};
    std::vector<Played> output;

private:
    static VoicePlayout::Clock::time_point Time(std::int64_t us)
    {
        return VoicePlayout::Clock::time_point(1h) + std::chrono::microseconds(us);
    }

    struct Arrival {
        std::int64_t atUs;
        int frame;
        bool marker;
        std::int64_t timestampShift;
    };
    std::vector<std::vector<std::uint8_t>> payloads_;
    std::vector<Arrival> arrivals_;
    std::size_t delivered_ = 0;
    std::int64_t tickUs_ = 0;
    std::uint32_t firstTimestamp_ = 0;
};

constexpr std::int64_t Seconds(double s) { return static_cast<std::int64_t>(s * 1000000); }

// The largest step between two samples in a row of the voice played between
// the times: a frame left out without a cross-fade shows as a step far above
// the tone's own.
int LargestStep(const Call& call, std::int64_t fromUs, std::int64_t toUs)
{
    int largest = 0;
    int previous = 0;
    bool have = false;
    for (const auto& played : call.output) {
        if (played.atUs < fromUs || played.atUs > toUs || played.output != Output::Voice) {
            have = false;
            continue;
        }
        for (const std::int16_t sample : played.frame) {
            if (have)
                largest = std::max(largest, std::abs(sample - previous));
            previous = sample;
            have = true;
        }
    }
    return largest;
}

TEST(VoicePlayoutTest, TheDelayFollowsTheJitterAndComesBackDownWhenItPasses)
{
    // 15 s steady, 15 s of packets held and sent four at a time (up to 90 ms
    // behind), then steady again.
    constexpr int kFrames = 60 * 1000 / kFrameMilliseconds;
    Call call(kFrames);
    const int burstFrom = Seconds(15) / kFrameUs;
    const int burstTo = Seconds(30) / kFrameUs;
    call.Steady(0, kFrames, 5000, [&](int i) {
        return i >= burstFrom && i < burstTo ? (3 - (i - burstFrom) % 4) * kFrameUs : 0;
    });
    call.PlayUntil(Seconds(60));

    const auto& steady = call.At(Seconds(15));
    EXPECT_LE(steady.delayMs, 60) << "steady voice waits little";
    EXPECT_EQ(steady.counts.gaps, 0u);
    const auto& bursts = call.At(Seconds(30));
    EXPECT_GE(bursts.delayMs, 90) << "the delay grew to cover the bursts";
    // Gaps only while the delay grew.
    EXPECT_EQ(bursts.counts.gaps, call.At(Seconds(18)).counts.gaps);
    const auto& after = call.At(Seconds(60));
    EXPECT_LE(after.delayMs, 60) << "the delay came back down";
    EXPECT_GT(after.counts.shortened, bursts.counts.shortened);
    EXPECT_EQ(after.counts.gaps, bursts.counts.gaps) << "coming down makes no gap";
    EXPECT_EQ(after.counts.late, 0u);
    // Coming down leaves out whole frames cross-faded: no step beyond the
    // codec's own on the steady tone.
    const int own = LargestStep(call, Seconds(5), Seconds(15));
    EXPECT_LE(LargestStep(call, Seconds(30), Seconds(60)), own * 3 / 2 + 200) << "own " << own;
}

TEST(VoicePlayoutTest, AGapIsFilledFadingOutAndCountedAndVoiceAfterItFadesIn)
{
    struct Case {
        const char* what;
        int from;             // the first frame that does not come in time
        int missing;          // frames that never come
        std::int64_t heldUs;  // or: frames held that long and then sent at once
        int gaps;
        int longestAtLeast;  // frames
        int longestAtMost;
    } cases[] = {
        // A frame not there at its time is waited for a frame, as if late.
        {"one frame lost", 100, 1, 0, 1, 1, 2},
        {"five frames lost", 100, 5, 0, 1, 5, 6},
        {"a 300 ms stall of the network", 100, 0, Seconds(0.3), 1, 9, 11},
        {"the sender pauses for 2 s", 100, 67, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int kFrames = 300;
        Call call(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            if (i >= c.from && i < c.from + c.missing)
                continue;
            std::int64_t at = i * kFrameUs + 5000;
            if (c.heldUs > 0 && at >= c.from * kFrameUs && at < c.from * kFrameUs + c.heldUs)
                at = c.from * kFrameUs + c.heldUs;
            call.Arrive(i, at, i == 0);
        }
        call.PlayUntil(Seconds(10));
        const auto& counts = call.output.back().counts;
        EXPECT_EQ(counts.gaps, static_cast<std::uint64_t>(c.gaps));
        EXPECT_GE(counts.longestGap, c.longestAtLeast);
        EXPECT_LE(counts.longestGap, c.longestAtMost);
        EXPECT_EQ(counts.longGaps, counts.longestGap >= 2 ? 1u : 0u);
        // The first fill: the frame before it, fading out over three frames.
        const auto first = std::find_if(call.output.begin(), call.output.end(),
                                        [](const auto& played) { return played.output != Output::Voice && played.counts.played > 0; });
        ASSERT_NE(first, call.output.end());
        ASSERT_GE(first - call.output.begin(), 1);
        const AudioFrame& before = (first - 1)->frame;
        double previous = testsupport::Rms(before.data(), before.size());
        EXPECT_GT(previous, 1000);
        auto fill = first;
        for (; fill != first + 3 && fill->output != Output::Voice; ++fill) {
            const double level = testsupport::Rms(fill->frame.data(), fill->frame.size());
            EXPECT_LT(level, previous);
            previous = level;
            for (std::size_t i = 0; i < fill->frame.size(); ++i)
                EXPECT_LE(std::abs(fill->frame[i]), std::abs(before[i]));
        }
        if (fill->output != Output::Voice) {
            EXPECT_EQ(testsupport::Rms(fill->frame.data(), kFrameSamples), 0.0) << "silence after the fade";
        }
        // The voice after the gap starts from silence.
        const auto resumed = std::find_if(first, call.output.end(),
                                          [](const auto& played) { return played.output == Output::Voice; });
        ASSERT_NE(resumed, call.output.end());
        EXPECT_LT(std::abs(resumed->frame[0]), 100);
        EXPECT_LT(std::abs(resumed->frame[1]), 400);
    }
}

TEST(VoicePlayoutTest, ASenderThatNumbersItsVoiceAnewIsFollowed)
{
    // After 3 s the timestamps start again far below: the first packets are
    // taken as late, then the playout starts again on the new numbering.
    constexpr int kFrames = 200;
    Call call(kFrames, 5000000);
    const int restart = 100;
    for (int i = 0; i < kFrames; ++i)
        call.Arrive(i, i * kFrameUs + 5000, i == 0, i >= restart ? -4000000 : 0);
    call.PlayUntil(Seconds(5.9));
    const auto& end = call.output.back();
    EXPECT_LE(end.counts.late, 8u);
    EXPECT_GE(end.counts.played + end.counts.shortened, static_cast<std::uint64_t>(kFrames - 12));
    EXPECT_EQ(end.output, Output::Voice);
    EXPECT_LE(end.delayMs, 60);
}

TEST(VoicePlayoutTest, AStallOfThePlayerIsNotKeptAsDelay)
{
    // The player stops for 200 ms (under the ceiling: the delay comes down a
    // frame at a time), for 1 s (over it: back to the target at once) and
    // for 12 s (longer than the jitter is remembered).
    for (const std::int64_t stall : {Seconds(0.2), Seconds(1), Seconds(12)}) {
        SCOPED_TRACE(stall);
        constexpr int kFrames = 900;
        Call call(kFrames);
        call.Steady(0, kFrames, 5000);
        call.PlayUntil(Seconds(4));
        call.StallPlayer(stall);
        call.PlayUntil(Seconds(11) + stall);
        const auto& end = call.output.back();
        EXPECT_LE(end.delayMs, 60);
        EXPECT_EQ(end.counts.gaps, 0u);
        EXPECT_EQ(end.output, Output::Voice);
    }
}

TEST(VoicePlayoutTest, PacketsOutOfOrderOrTwicePlayOnceInOrder)
{
    // Each pair swapped, every fifth frame twice: all of them play, none twice.
    constexpr int kFrames = 200;
    Call call(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const int sentAs = i % 2 == 0 ? i + 1 : i - 1;
        call.Arrive(i, sentAs * kFrameUs + 5000, i == 0);
        if (i % 5 == 0)
            call.Arrive(i, sentAs * kFrameUs + 6000);
    }
    call.PlayUntil(Seconds(7));
    const auto& end = call.output.back();
    EXPECT_EQ(end.counts.played, static_cast<std::uint64_t>(kFrames) - end.counts.shortened);
    EXPECT_EQ(end.counts.late, 0u);
}

TEST(VoicePlayoutTest, ADecoderThatRunsAwayAfterLossesIsStartedAnewAndNoValueIsHeld)
{
    // A steady 440 Hz tone for a minute, of which frames now and then never
    // come and others come too late: the decoder, off the sender's state,
    // runs onto the rails within seconds. Its output must never reach the
    // speaker as one value held (the guard scaling a saturated decoder), and
    // the tone must go on.
    constexpr int kFrames = 2000;
    constexpr double kTone = 440;
    Call call(kFrames, 1000, kTone);
    for (int i = 0; i < kFrames; ++i) {
        if (i > 100 && i % 211 == 0)
            continue;  // lost
        call.Arrive(i, i * kFrameUs + 5000 + (i > 100 && i % 307 == 0 ? Seconds(0.2) : 0), i == 0);
    }
    call.PlayUntil(Seconds(61));
    int longestHeld = 0;
    int held = 0;
    int previous = 0;
    int toneFrames = 0;
    int voiceFrames = 0;
    for (const auto& played : call.output) {
        for (const std::int16_t sample : played.frame) {
            held = sample == previous && std::abs(sample) >= 100 ? held + 1 : 1;
            longestHeld = std::max(longestHeld, held);
            previous = sample;
        }
        if (played.atUs < Seconds(1) || played.output != Output::Voice)
            continue;
        ++voiceFrames;
        const std::vector<std::int16_t> samples(played.frame.begin(), played.frame.end());
        toneFrames += testsupport::Rms(played.frame.data(), kFrameSamples) > 1000 &&
                              testsupport::ToneMarginDb(samples, kTone) >= 10
                          ? 1
                          : 0;
    }
    const auto& counts = call.output.back().counts;
    EXPECT_LE(longestHeld, kFrameSamples) << "a value held for " << longestHeld << " samples";
    EXPECT_GE(counts.decoderResets, 1u);
    // The tone is heard in nearly all of the minute.
    EXPECT_GE(voiceFrames, 1800);
    EXPECT_GE(toneFrames, voiceFrames * 9 / 10) << toneFrames << " of " << voiceFrames << " frames hold the tone";
}

TEST(VoicePlayoutTest, ADecoderOffTheSendersStateComesBackInStep)
{
    // A steady 700 Hz tone of which frames never come: the first ones (a
    // channel's first packet lost), or one mid-call. The sender then starts a
    // fresh encoder and marks its first frame, or (no frame of it failed to go
    // out) the speaker pauses. From there the tone played is the sender's: at
    // its level, clean and never louder than sent, where a decoder that
    // stayed off the sender's state is held down and within a second or two
    // distorts.
    struct Case {
        const char* what;
        int lostFrom;
        int lostTo;
        int anew;  // the frame the sender starts anew with, or -1
        int quietFrom;  // the speaker's pause
        int quietTo;
    } cases[] = {
        {"the first frames never come", 0, 3, 20, 0, 0},
        {"a frame lost, the sender starts anew with the next", 50, 51, 51, 0, 0},
        {"a frame lost, the sender starts anew a second later", 50, 51, 85, 0, 0},
        {"the first frames never come, the speaker pauses 210 ms", 0, 3, -1, 40, 47},
    };
    constexpr double kTone = 700;
    constexpr int kFrames = 250;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call(kFrames, 1000, kTone, {c.anew}, c.quietFrom, c.quietTo);
        for (int i = 0; i < kFrames; ++i)
            if (i < c.lostFrom || i >= c.lostTo)
                call.Arrive(i, i * kFrameUs + 5000, i == 0 || i == c.anew);
        call.PlayUntil(Seconds(7.5));
        const std::int64_t inStepUs = (c.anew >= 0 ? c.anew : c.quietTo) * kFrameUs;
        std::vector<std::int16_t> heard;
        double quietest = 1e9;
        int loudestPeak = 0;
        int notVoice = 0;
        for (const auto& played : call.output) {
            if (played.atUs < inStepUs + Seconds(0.3) || played.atUs > inStepUs + Seconds(3.3))
                continue;
            if (played.output != Output::Voice) {
                ++notVoice;
                continue;
            }
            heard.insert(heard.end(), played.frame.begin(), played.frame.end());
            quietest = std::min(quietest, testsupport::Rms(played.frame.data(), kFrameSamples));
            for (const std::int16_t sample : played.frame)
                loudestPeak = std::max(loudestPeak, std::abs(static_cast<int>(sample)));
        }
        EXPECT_EQ(notVoice, 0);
        // The tone is sent at 8000 (an RMS of 5657).
        EXPECT_GE(quietest, 4500) << "held down";
        EXPECT_LE(loudestPeak, 10000);
        EXPECT_GE(testsupport::ToneMarginDb(heard, kTone), 30.0);
    }
}

}  // namespace
}  // namespace conferencing::media
