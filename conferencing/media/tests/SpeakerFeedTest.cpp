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
#include <numeric>
#include <string>
#include <utility>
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

// A speaker that plays `rate` samples a millisecond once it holds its start
// and stops when it runs dry, as a device does, until it holds its start
// again; fed by a player that ticks every 30 ms and wakes `lateMs` late (the
// ticks after a late one keep their time unless it was a whole frame late),
// whose playout holds its voice `excess` samples above its aim. The voice
// comes in bursts of 600 ms a second, as the benchmark's tones. A speaker
// may also hang (from a tick on it plays nothing of what it holds, until it
// is started anew), pause (play nothing for a while, whatever is done to it,
// then play again by itself, as a suspended sink does), refuse what it is
// fed, or not tell its fill. It is started anew or opened again (what it
// holds thrown away) as the feed's plan says.
struct FeedRun {
    double rate = 8.0;
    std::function<double(int tick)> lateMs = [](int) { return 0.0; };
    std::function<long(int tick)> excess = [](int) { return 0L; };
    std::function<bool(int tick)> voice = [](int tick) { return tick % 33 < 20; };
    int ticks = 1000;
    int hangsAt = -1;           // plays nothing from this tick until started anew
    bool hangsForGood = false;  // and starting it anew does not help
    std::vector<std::pair<int, int>> pauses;  // plays nothing from the first tick for the second's ticks
    int refusesFrom = -1;       // takes nothing from this tick until started anew
    bool tellsFill = true;
};

struct Seen {
    // The speaker's fill when fed plus the playout's excess, in ms, at the
    // ticks that came in time (a late tick finds less in the speaker for
    // the time it came late, and takes voice that much later).
    std::vector<double> total;
    std::vector<int> frames;  // frames fed at each tick
    int stretchedVoice = 0;   // frames of voice played in other than a frame's samples
    int ranDry = 0;
    std::vector<int> fadeIns;  // the ticks whose voice fades in
    std::vector<int> stuck;   // the ticks a stop was found at
    std::vector<int> steps;   // the ticks it was started anew or opened again at
    std::vector<int> stopped; // the ticks the user was told that it stopped at
    std::vector<int> back;    // and that it is back
    std::vector<bool> silent; // whether it was fed silence, the voice dropped, at each tick
    std::vector<double> playedAt;  // samples it played at each tick
    long reserve = 0;
    double played = 0;        // samples the speaker played
    double playedLast = 0;    // of them, in the last 100 ticks
};

Seen Play(const FeedRun& run)
{
    constexpr int kStartFrames = 2;
    SpeakerFeed feed(kStartFrames);
    Seen seen;
    double fill = 0;
    bool playing = false;
    bool hung = false;
    bool refusing = false;
    double scheduled = 0;
    double last = 0;
    for (int tick = 0; tick < run.ticks; ++tick) {
        hung = hung || tick == run.hangsAt;
        refusing = refusing || tick == run.refusesFrom;
        const bool paused = std::any_of(run.pauses.begin(), run.pauses.end(), [&](const auto& pause) {
            return tick >= pause.first && tick < pause.first + pause.second;
        });
        const double late = run.lateMs(tick);
        const double wake = scheduled + late;
        scheduled = std::max(scheduled + kFrameMilliseconds, wake);
        double played = 0;
        if (playing && !hung && !paused) {
            played = std::min(fill, run.rate * (wake - last));
            fill -= played;
            seen.played += played;
            seen.playedLast += tick >= run.ticks - 100 ? played : 0;
            playing = fill > 0;
        }
        seen.playedAt.push_back(played);
        last = wake;
        const auto now = Clock::time_point{} + std::chrono::microseconds(static_cast<long>(wake * 1000));
        const long excess = run.excess(tick);
        const long told = run.tellsFill ? static_cast<long>(fill) : -1;
        const SpeakerFeed::Plan plan = feed.Next(now, told, excess);
        if (plan.stuck)
            seen.stuck.push_back(tick);
        if (plan.fadeIn)
            seen.fadeIns.push_back(tick);
        if (plan.stopped)
            seen.stopped.push_back(tick);
        if (plan.back)
            seen.back.push_back(tick);
        seen.silent.push_back(plan.silent);
        if (plan.step != SpeakerFeed::Step::None) {
            // Started anew or opened again, as the player does: what it held
            // is thrown away.
            seen.steps.push_back(tick);
            hung = hung && run.hangsForGood;
            refusing = false;
            fill = 0;
            playing = false;
        }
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
        if (refusing)
            fed = 0;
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
        EXPECT_TRUE(seen.stuck.empty());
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
    // The player stalls 100 ms at tick 300: the speaker runs dry and stops.
    stalls.lateMs = [](int tick) { return tick == 300 ? 100.0 : 0.0; };
    stalls.ticks = 300 + 2 * 20 * 1000 / kFrameMilliseconds;
    FeedRun shortRun = stalls;
    shortRun.ticks = 320;
    const Seen justAfter = Play(shortRun);
    EXPECT_EQ(justAfter.ranDry, 1);
    EXPECT_EQ(justAfter.reserve, kFrameSamples);
    // Caught up at once (the speaker starts again with it), then back at the
    // level with the larger reserve.
    EXPECT_EQ(justAfter.frames[300], 2);
    EXPECT_TRUE(justAfter.stuck.empty());
    const Seen later = Play(stalls);
    EXPECT_EQ(later.ranDry, 1);
    EXPECT_EQ(later.reserve, kFrameSamples / 2);
    EXPECT_NEAR(Median(Totals(later, 400, stalls.ticks)), 45.0, 4.0);
    // A player that stalls a whole second finds the speaker dry, not stuck.
    FeedRun longStall;
    longStall.lateMs = [](int tick) { return tick == 300 ? 1000.0 : 0.0; };
    const Seen dry = Play(longStall);
    EXPECT_EQ(dry.ranDry, 1);
    EXPECT_TRUE(dry.stuck.empty());
    // The voice after each tick that finds the speaker dry fades in, also
    // when the player comes late twice in a row (one run, told once).
    FeedRun twice;
    twice.lateMs = [](int tick) { return tick == 300 || tick == 301 ? 100.0 : 0.0; };
    const Seen again = Play(twice);
    EXPECT_EQ(again.ranDry, 1);
    EXPECT_EQ(again.fadeIns, (std::vector<int>{300, 301}));
}

TEST(SpeakerFeedTest, ASpeakerThatStopsTakingVoiceIsNeverGivenUpAndPlaysTheVoiceToTheEnd)
{
    struct Case {
        const char* what;
        FeedRun run;
        std::size_t told;  // stops the user is told of (each one is told back)
    };
    FeedRun hangs;
    hangs.hangsAt = 300;  // holds what it was fed, plays nothing
    FeedRun refuses;
    refuses.refusesFrom = 300;  // takes nothing more
    FeedRun refusesUntold = refuses;
    refusesUntold.tellsFill = false;
    FeedRun hangsInAPause = hangs;
    hangsInAPause.hangsAt = 325;
    // Stops that no start anew mends, and that end by themselves: a sink
    // suspended for 1 s or 3 s, or four times for 0.5 to 0.9 s, 1 s apart
    // (as a sound server that a busy computer holds up). Only a speaker that
    // plays nothing for 1.5 s is told of.
    FeedRun pausesASecond;
    pausesASecond.pauses = {{300, 33}};
    FeedRun pausesThreeSeconds;
    pausesThreeSeconds.pauses = {{300, 100}};
    pausesThreeSeconds.ticks = 1200;
    FeedRun pausesFourTimes;
    pausesFourTimes.pauses = {{300, 16}, {350, 29}, {412, 20}, {465, 24}};
    const std::vector<Case> cases = {{"it plays nothing of what it holds", hangs, 1},
                                     {"it takes nothing", refuses, 1},
                                     {"it takes nothing and cannot tell its fill", refusesUntold, 1},
                                     {"it stops in a pause of the voice", hangsInAPause, 1},
                                     {"it stops for a second and plays again by itself", pausesASecond, 0},
                                     {"it stops for 3 s and plays again by itself", pausesThreeSeconds, 1},
                                     {"it stops briefly four times, a second apart", pausesFourTimes, 0}};
    // A stop that only a start anew ends lasts until the user is told: 1.5 s
    // without playing, found at the next quarter of a second.
    constexpr int kToldWithin = 1750 / kFrameMilliseconds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = Play(c.run);
        std::vector<std::pair<int, int>> stops = c.run.pauses;
        if (stops.empty())
            stops = {{std::max(c.run.hangsAt, c.run.refusesFrom), kToldWithin}};
        // Each stop is found a quarter of a second after it stopped playing
        // (a speaker that takes nothing first plays what it holds).
        EXPECT_EQ(seen.stuck.size(), stops.size()) << "found at ticks " << ::testing::PrintToString(seen.stuck);
        for (std::size_t n = 0; n < std::min(stops.size(), seen.stuck.size()); ++n) {
            EXPECT_GE(seen.stuck[n], stops[n].first + 8);
            EXPECT_LE(seen.stuck[n], stops[n].first + 12);
        }
        // The user hears of each stop of 1.5 s, once, and of each such
        // speaker that is back; of none shorter.
        EXPECT_EQ(seen.stopped.size(), c.told);
        EXPECT_EQ(seen.back.size(), seen.stopped.size());
        if (c.told > 0 && !seen.stopped.empty()) {
            EXPECT_GE(seen.stopped.front(), stops.front().first + 1500 / kFrameMilliseconds);
            EXPECT_LE(seen.stopped.front(), stops.front().first + kToldWithin + 1);
        }
        // The voice is played again within a second of the speaker's return,
        // and to the end, at its pace and at the level it held before.
        for (const auto& [from, ticks] : stops) {
            const int end = from + ticks + 1000 / kFrameMilliseconds;
            EXPECT_FALSE(seen.silent[static_cast<std::size_t>(end)]) << "stop at tick " << from;
            EXPECT_GT(std::accumulate(seen.playedAt.begin() + from + ticks, seen.playedAt.begin() + end, 0.0),
                      2 * kFrameSamples)
                << "stop at tick " << from;
        }
        EXPECT_NEAR(seen.playedLast, 100 * kFrameMilliseconds * c.run.rate, kFrameSamples);
        const int after = stops.back().first + stops.back().second + 200;
        EXPECT_NEAR(Median(Totals(seen, after, c.run.ticks)), Median(Totals(seen, 200, 300)), 4.0);
    }
    // A speaker that starting anew does not mend is told once, started
    // anew, then opened again once a second for as long as the call lasts.
    FeedRun forGood = hangs;
    forGood.hangsForGood = true;
    const Seen seen = Play(forGood);
    EXPECT_EQ(seen.stuck.size(), 1u);
    EXPECT_EQ(seen.stopped.size(), 1u);
    EXPECT_TRUE(seen.back.empty());
    ASSERT_GE(seen.steps.size(), 10u);
    EXPECT_LE(seen.steps[0], 300 + 2000 / kFrameMilliseconds);
    for (std::size_t n = 1; n < seen.steps.size(); ++n) {
        EXPECT_GE(seen.steps[n] - seen.steps[n - 1], 1000 / kFrameMilliseconds);
        EXPECT_LE(seen.steps[n] - seen.steps[n - 1], 1500 / kFrameMilliseconds);
    }
}

TEST(SpeakerFeedTest, ASpeakerThatCannotTellItsFillIsFedAFrameATickAndNeverJudgedDry)
{
    FeedRun untold;
    untold.tellsFill = false;
    untold.ticks = 2000;
    // Ticks that come 0-4 ms late: more time goes by than a frame.
    untold.lateMs = [](int tick) { return static_cast<double>((tick * 7919) % 5); };
    const Seen seen = Play(untold);
    EXPECT_EQ(seen.ranDry, 0);
    EXPECT_TRUE(seen.stuck.empty());
    EXPECT_EQ(seen.stretchedVoice, 0);
    for (int tick = 0; tick < untold.ticks; ++tick)
        EXPECT_EQ(seen.frames[tick], 1) << "tick " << tick;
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
