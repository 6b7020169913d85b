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
#include "conferencing/media/OutgoingVoice.h"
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
    // A tone; the sender starts a fresh encoder at each frame of `anew`.
    explicit Call(int frames, std::uint32_t firstTimestamp = 1000, double frequency = kFrequency,
                  const std::vector<int>& anew = {})
        : Call(testsupport::Tone(frequency, frames * kFrameSamples), firstTimestamp, anew)
    {
    }

    // The sound said, coded frame by frame.
    Call(const std::vector<std::int16_t>& sound, std::uint32_t firstTimestamp, const std::vector<int>& anew)
    {
        G7231Encoder encoder;
        EXPECT_TRUE(encoder.Open());
        for (std::size_t i = 0; i < sound.size() / kFrameSamples; ++i) {
            if (std::find(anew.begin(), anew.end(), static_cast<int>(i)) != anew.end()) {
                EXPECT_TRUE(encoder.Open());
            }
            AudioFrame frame;
            std::copy_n(sound.begin() + static_cast<long>(i * kFrameSamples), kFrameSamples, frame.begin());
            payloads_.emplace_back();
            EXPECT_TRUE(encoder.Encode(frame, payloads_.back()));
            markers_.push_back(i == 0);
        }
        firstTimestamp_ = firstTimestamp;
        EXPECT_TRUE(playout.Open());
    }

    // The sound coded as the application sends it (OutgoingVoice), the
    // frames of `unsent` failing to go out.
    Call(const std::vector<std::int16_t>& sound, const std::vector<int>& unsent)
    {
        OutgoingVoice sender;
        sender.NewChannel();
        for (std::size_t i = 0; i < sound.size() / kFrameSamples; ++i) {
            AudioFrame frame;
            std::copy_n(sound.begin() + static_cast<long>(i * kFrameSamples), kFrameSamples, frame.begin());
            OutgoingVoice::Packet packet;
            EXPECT_TRUE(sender.Code(frame, packet));
            EXPECT_EQ(packet.timestamp, i * kFrameSamples);
            payloads_.push_back(packet.payload);
            markers_.push_back(packet.marker);
            sender.Sent(std::find(unsent.begin(), unsent.end(), static_cast<int>(i)) == unsent.end());
        }
        EXPECT_TRUE(playout.Open());
    }

    // Whether the sender marked frame i (a fresh start).
    bool Marked(int i) const { return markers_[static_cast<std::size_t>(i)]; }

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
            Arrive(i, i * kFrameUs + transitUs + late(i), Marked(i));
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
    std::vector<bool> markers_;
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
    // channel's first packets lost on the way), or one mid-call. The sender
    // then starts a fresh encoder and marks its first frame, or (no frame of
    // it failed to go out) the speaker pauses. From there the tone played is
    // the sender's: at its level, clean, where a decoder that stayed off the
    // sender's state is held down and within a second or two distorts. The
    // decoder is never started anew for voice, however loud.
    struct Case {
        const char* what;
        int peak;  // of the tone
        int lostFrom;
        int lostTo;
        int anew;  // the frame the sender starts anew with, or -1
        // The speaker's pauses, in samples: [quietFrom, quietTo), again every
        // quietEvery samples when that is not 0.
        int quietFrom;
        int quietTo;
        int quietEvery;
        double background;  // the RMS of a 300 Hz hum under everything
        bool sender;        // coded as the application sends: the lost frames are sends that failed
        int judgedFrom;     // the frame from which 3 s of the voice are judged
        int late = -1;      // a frame that comes 80 ms late: after its time has gone by filled, before the next frame's
        int filled = 0;     // frames of the judged 3 s filled for the loss
    };
    constexpr int F = kFrameSamples;
    const Case cases[] = {
        {"the first frames never come", 8000, 0, 3, 20, 0, 0, 0, 0, false, 30},
        {"a frame lost, the sender starts anew with the next", 8000, 50, 51, 51, 0, 0, 0, 0, false, 61},
        {"a frame lost, the sender starts anew a second later", 8000, 50, 51, 85, 0, 0, 0, 0, false, 95},
        {"the first frames never come, the speaker pauses 210 ms", 8000, 0, 3, -1, 40 * F, 47 * F, 0, 0, false, 57},
        // A voice louder than three times the least level the guard holds
        // to: judged from 0.6 s after the first voice (a decoder off the
        // sender's state is held to the level of its first 0.3 s, 1 to 4 dB
        // under the sent, until the sender starts anew or the voice pauses).
        // The fresh start and the pause come before such a decoder runs onto
        // the rails on this tone, about 0.8 s in (it is started anew then).
        {"the first frames never come, a tone at an RMS of 8,485", 12000, 0, 3, 20, 0, 0, 0, 0, false, 23},
        {"the first frames never come, the loud tone pauses 200 ms off the frames' edges", 12000, 0, 3, -1,
         20 * F + 100, 20 * F + 1700, 0, 0, false, 23},
        // The sender's own rule: after the fresh starts of the channel's
        // first seconds, one frame fails to go out.
        {"one send fails, the sender marks the next frame", 8000, 300, 301, -1, 0, 0, 0, 0, true, 311},
        // A fresh start of the sender's (half a second in) that comes after
        // its time: the decoder still takes it fresh.
        {"the sender's fresh start comes late", 8000, 0, 0, -1, 0, 0, 0, 0, true, 27, 17},
        // The frame before a fresh start is lost: the fresh decoder's first
        // frame follows the fill at the voice's level, not as it warms up.
        {"the frame before the sender's fresh start is lost", 8000, 15, 16, 16, 0, 0, 0, 0, false, 12, -1, 1},
        // A loss over a hum above near silence, then a talker 19 times as
        // loud who pauses 300 ms every 1.5 s: heard at that level from the
        // first pause.
        {"a frame lost, then a loud talker over a hum", 8000, 5, 6, -1, 0, 10 * F, 50 * F, 300, false, 60},
    };
    constexpr double kTone = 700;
    constexpr double kHum = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int frames = c.sender ? 450 : 250;
        std::vector<std::int16_t> sound = testsupport::Tone(kTone, frames * F, c.peak);
        const auto quiet = [&](int sample) {
            const int at = c.quietEvery > 0 ? sample % c.quietEvery : sample;
            return at >= c.quietFrom && at < c.quietTo;
        };
        const std::vector<std::int16_t> hum = testsupport::Tone(kHum, frames * F, static_cast<int>(c.background * std::sqrt(2.0)));
        for (int i = 0; i < frames * F; ++i)
            sound[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>((quiet(i) ? 0 : sound[static_cast<std::size_t>(i)]) + hum[static_cast<std::size_t>(i)]);
        std::vector<int> lost;
        for (int i = c.lostFrom; i < c.lostTo; ++i)
            lost.push_back(i);
        Call call = c.sender ? Call(sound, lost) : Call(sound, 1000, {c.anew});
        for (int i = 0; i < frames; ++i)
            if (i < c.lostFrom || i >= c.lostTo)
                call.Arrive(i, i * kFrameUs + 5000 + (i == c.late ? Seconds(0.08) : 0), call.Marked(i) || i == c.anew);
        call.PlayUntil((frames + 10) * kFrameUs);
        EXPECT_EQ(call.output.back().counts.decoderResets, 0u);
        // Judged for 3 s (most rows from 0.3 s after the voice is the
        // sender's again): every frame is voice, and those of the tone (away
        // from the pauses) are at the level sent, within 2 dB.
        const double sent = c.peak / std::sqrt(2.0);
        const std::int64_t judgedUs = c.judgedFrom * kFrameUs;
        std::vector<std::int16_t> heard;
        std::vector<double> levels;
        std::vector<double> blocks;
        int notVoice = 0;
        for (const auto& played : call.output) {
            if (played.atUs < judgedUs || played.atUs > judgedUs + Seconds(3))
                continue;
            for (int at = 0; at < kFrameSamples; at += kFrameSamples / 3)
                blocks.push_back(testsupport::Rms(played.frame.data() + at, kFrameSamples / 3));
            if (played.output != Output::Voice) {
                ++notVoice;
                continue;
            }
            heard.insert(heard.end(), played.frame.begin(), played.frame.end());
            levels.push_back(testsupport::Rms(played.frame.data(), kFrameSamples));
        }
        // The tone's frames: those of the pauses (12 dB down or more), and
        // the one on either side (part tone, part pause), are left out.
        double quietest = 1e9;
        double loudest = 0;
        for (std::size_t i = 1; i + 1 < levels.size(); ++i) {
            if (std::min({levels[i - 1], levels[i], levels[i + 1]}) < sent / 4)
                continue;
            quietest = std::min(quietest, levels[i]);
            loudest = std::max(loudest, levels[i]);
        }
        // No hole: 10 ms far under the voice between two at half of it.
        int holes = 0;
        for (std::size_t i = 1; i + 1 < blocks.size(); ++i)
            holes += blocks[i] < sent / 4 && std::min(blocks[i - 1], blocks[i + 1]) >= sent / 2 ? 1 : 0;
        EXPECT_EQ(holes, 0);
        EXPECT_EQ(notVoice, c.filled);
        EXPECT_GE(quietest, sent * std::pow(10, -2 / 20.0)) << "held down";
        EXPECT_LE(loudest, sent * std::pow(10, 2 / 20.0));
        EXPECT_GE(testsupport::ToneMarginDb(heard, kTone), c.background > 0 ? 15.0 : 30.0);
    }
}

}  // namespace
}  // namespace conferencing::media
