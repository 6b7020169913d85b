// Feeding the speaker: frames stretched and squeezed without a step, and the
// voice's delay (the playout's part plus the speaker's) held at one level, in
// the pauses of the voice, by a speaker model that plays at its own pace
// while the player's ticks come late, the playout leaves out whole frames, or
// the device's clock runs fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "conferencing/media/SpeakerFeed.h"

namespace conferencing::media {
namespace {

using namespace std::chrono_literals;
using Clock = SpeakerFeed::Clock;

TEST(ScaleFrameTest, AFrameStretchedOrSqueezedKeepsItsEndsAndItsShape)
{
    AudioFrame ramp;
    for (int i = 0; i < kFrameSamples; ++i)
        ramp[i] = static_cast<std::int16_t>(100 * i - 12000);
    for (const int count : {kFrameSamples - kMaxFrameStretch, kFrameSamples - 1, kFrameSamples, kFrameSamples + 3,
                            kFrameSamples + kMaxFrameStretch}) {
        SCOPED_TRACE(count);
        std::array<std::int16_t, kFrameSamples + kMaxFrameStretch> out{};
        ScaleFrame(ramp, count, out.data());
        EXPECT_EQ(out[0], ramp[0]);
        EXPECT_EQ(out[count - 1], ramp[kFrameSamples - 1]);
        // A ramp stays a ramp, its slope scaled by the frame's new length.
        for (int j = 0; j < count; ++j)
            EXPECT_NEAR(out[j], -12000 + 100.0 * j * (kFrameSamples - 1) / (count - 1), 1.0) << j;
    }
    // Lengths beyond the bound are held to it.
    std::array<std::int16_t, kFrameSamples + kMaxFrameStretch> out{};
    ScaleFrame(ramp, kFrameSamples + 100, out.data());
    EXPECT_EQ(out[kFrameSamples + kMaxFrameStretch - 1], ramp[kFrameSamples - 1]);
}

// A speaker that plays `rate` samples a millisecond once it holds its start,
// fed by a player that ticks every 30 ms and wakes `lateMs` late (the ticks
// after a late one keep their time unless it was a whole frame late), whose
// playout holds its voice `excess` samples above its aim. The voice comes in
// bursts of 600 ms a second, as the benchmark's tones.
struct FeedRun {
    double rate = 8.0;
    std::function<double(int tick)> lateMs = [](int) { return 0.0; };
    std::function<long(int tick)> excess = [](int) { return 0L; };
    std::function<bool(int tick)> voice = [](int tick) { return tick % 33 < 20; };
    int ticks = 1000;
};

struct Seen {
    // The speaker's fill when fed plus the playout's excess, in ms, at the
    // ticks that came in time (a late tick finds less in the speaker for
    // the time it came late, and takes voice that much later).
    std::vector<double> total;
    std::vector<int> frames;  // frames fed at each tick
    int stretchedVoice = 0;   // frames of voice played in other than a frame's samples
    int ranDry = 0;
    long reserve = 0;
};

Seen Play(const FeedRun& run)
{
    constexpr int kStartFrames = 2;
    SpeakerFeed feed(kStartFrames);
    Seen seen;
    double fill = 0;
    bool playing = false;
    double scheduled = 0;
    double last = 0;
    for (int tick = 0; tick < run.ticks; ++tick) {
        const double late = run.lateMs(tick);
        const double wake = scheduled + late;
        scheduled = std::max(scheduled + kFrameMilliseconds, wake);
        if (playing)
            fill = std::max(0.0, fill - run.rate * (wake - last));
        last = wake;
        const auto now = Clock::time_point{} + std::chrono::microseconds(static_cast<long>(wake * 1000));
        const long excess = run.excess(tick);
        const SpeakerFeed::Plan plan = feed.Next(now, static_cast<long>(fill), excess);
        seen.total.push_back(late == 0 ? (fill + static_cast<double>(excess)) / 8.0 : std::nan(""));
        seen.frames.push_back(plan.frames);
        seen.ranDry += plan.ranDry ? 1 : 0;
        EXPECT_GE(plan.frames, 0);
        EXPECT_LE(plan.frames, 2);
        EXPECT_LE(std::abs(plan.stretch), kMaxFrameStretch);
        AudioFrame last{};
        if (run.voice(tick))
            last.fill(static_cast<std::int16_t>(1000));
        long fed = 0;
        if (plan.frames > 0) {
            const int samples = SpeakerFeed::LastFrameSamples(plan, last);
            seen.stretchedVoice += run.voice(tick) && samples != kFrameSamples ? 1 : 0;
            fed = (plan.frames - 1) * kFrameSamples + samples;
        }
        feed.Fed(fed);
        fill += static_cast<double>(fed);
        if (fill >= kStartFrames * kFrameSamples)
            playing = true;
    }
    seen.reserve = feed.Reserve();
    return seen;
}

// The totals of the ticks [from, to) that came in time.
std::vector<double> Totals(const Seen& seen, int from, int to)
{
    std::vector<double> totals;
    for (int i = from; i < to; ++i)
        if (!std::isnan(seen.total[i]))
            totals.push_back(seen.total[i]);
    return totals;
}

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

TEST(SpeakerFeedTest, TheVoicesDelaySettlesAtOneLevelAndStaysThere)
{
    struct Case {
        std::string name;
        FeedRun run;
        // Of the ticks after the first 6 s, how many may be more than 3 ms
        // off the level.
        double offShare;
    };
    FeedRun steady;
    FeedRun fastDevice;
    fastDevice.rate = 8.0 * 1.003;  // a device clock 0.3 % fast
    FeedRun slowDevice;
    slowDevice.rate = 8.0 * 0.997;
    FeedRun lateOnce;
    lateOnce.lateMs = [](int tick) { return tick == 300 || tick == 600 ? 15.0 : 0.0; };
    FeedRun jittery;
    jittery.lateMs = [](int tick) { return static_cast<double>((tick * 7919) % 5); };
    FeedRun leavesOut;
    // The playout's voice creeps 1 ms above its aim every 10 ticks, and a
    // whole frame comes off when it is a frame and 5 ms above.
    leavesOut.excess = [](int tick) { return static_cast<long>((tick / 10) % 36) * 8; };
    const std::vector<Case> cases = {
        {"steady", steady, 0},
        {"fast device", fastDevice, 0},
        {"slow device", slowDevice, 0},
        {"late ticks", lateOnce, 0.05},
        {"jittery ticks", jittery, 0.05},
        // Each frame left out makes a dip that is filled in within a second.
        {"the playout leaves out frames", leavesOut, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = Play(c.run);
        EXPECT_EQ(seen.ranDry, 0);
        EXPECT_EQ(seen.stretchedVoice, 0);
        const std::vector<double> settled = Totals(seen, 200, c.run.ticks);
        const double level = Median(settled);
        // The speaker holds the reserve and the frame the playout's voice may
        // lack of its aim: 15 ms and 30 ms.
        EXPECT_NEAR(level, 45.0, 4.0);
        const auto off = std::count_if(settled.begin(), settled.end(),
                                       [&](double total) { return std::abs(total - level) > 3.0; });
        EXPECT_LE(static_cast<double>(off), c.offShare * static_cast<double>(settled.size()));
        // The same level at the end as at the start.
        EXPECT_NEAR(Median(Totals(seen, c.run.ticks - 100, c.run.ticks)), level, 2.0);
        // No whole frame fed or held back once settled.
        for (int tick = 200; tick < c.run.ticks; ++tick)
            EXPECT_EQ(seen.frames[tick], 1) << "tick " << tick;
    }
}

TEST(SpeakerFeedTest, ASpeakerRunDryIsToldOnceAndItsReserveGrowsThenComesBackDown)
{
    FeedRun stalls;
    // The player stalls 100 ms at tick 300: the speaker runs dry.
    stalls.lateMs = [](int tick) { return tick == 300 ? 100.0 : 0.0; };
    stalls.ticks = 300 + 2 * 20 * 1000 / kFrameMilliseconds;
    FeedRun shortRun = stalls;
    shortRun.ticks = 320;
    const Seen justAfter = Play(shortRun);
    EXPECT_EQ(justAfter.ranDry, 1);
    EXPECT_EQ(justAfter.reserve, kFrameSamples);
    // Caught up at once, then back at the level with the larger reserve.
    EXPECT_EQ(justAfter.frames[300], 2);
    const Seen later = Play(stalls);
    EXPECT_EQ(later.ranDry, 1);
    EXPECT_EQ(later.reserve, kFrameSamples / 2);
}

TEST(SpeakerFeedTest, ASpeakerThatCannotTellItsFillIsFedAFrameATick)
{
    SpeakerFeed feed(2);
    Clock::time_point now{};
    for (int tick = 0; tick < 100; ++tick) {
        now += 30ms;
        const SpeakerFeed::Plan plan = feed.Next(now, -1, 0);
        EXPECT_EQ(plan.frames, 1);
        EXPECT_EQ(plan.stretch, 0);
    }
}

TEST(SpeakerFeedTest, VoiceWithoutAPauseIsPlayedAsItIsAndTheLevelWaitsForAPause)
{
    FeedRun talk;
    talk.voice = [](int tick) { return tick < 600; };
    talk.excess = [](int tick) { return tick < 300 ? 0L : 30L * 8; };
    const Seen seen = Play(talk);
    EXPECT_EQ(seen.stretchedVoice, 0);
    for (int tick = 10; tick < talk.ticks; ++tick)
        EXPECT_EQ(seen.frames[tick], 1) << "tick " << tick;
    // The start's level (the two frames the speaker starts with, less one
    // played) stays while the voice goes on, even when the playout's voice
    // comes to wait a frame longer; the pause brings the two back to one
    // level.
    EXPECT_NEAR(Median(Totals(seen, 200, 300)), 30.0, 3.0);
    EXPECT_NEAR(Median(Totals(seen, 400, 600)), 60.0, 3.0);
    EXPECT_NEAR(Median(Totals(seen, 700, 1000)), 45.0, 3.0);
}

}  // namespace
}  // namespace conferencing::media
