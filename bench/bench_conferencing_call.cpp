// A long call through the whole suite, both talking: two users of
// testbed/run in a call, each user's conferencing application
// zarno-conferencing on a paced sound server of the benchmark's own. Both
// microphones get sound at once: by default each second a 600 ms tone burst
// after 400 ms of silence; with --continuous a tone that runs on, broken by a
// 200 ms notch every 5 s (the delay is measured at the notches' ends). The
// benchmark listens on both microphones (the mouths) and both speakers (the
// ears) and prints, for each minute of the call and each direction, the
// median and 95th percentile of the mouth-to-ear delay, the time heard
// against the time sent (so that a direction gone silent shows), the gaps
// of 60 ms or more inside the sound heard (how many of them start without a
// fade, sound cut to silence at once, and how many end without a fade-in,
// sound back at full level at once, and where), the longest silence, and the sample
// values held for more than a frame (a saturated decoder's output), with the
// machine's load. With --steady the tone never pauses; the benchmark then
// prints, for each direction, how far the level heard in each second lies
// from the level sent, from the first second heard to the end, and the
// 10 ms blocks heard 12 dB or more under the sent (holes). With
// --tones-first the microphones get their sound before alice calls, so that
// both users are talking as the call connects; otherwise it starts once the
// call is up. At the end it prints what each conferencing application said
// of the voice it received. Run it on a quiet machine and beside
// `stress-ng --cpu 4`.
//
//   bench_conferencing_call [--minutes N] [--bucket-seconds S] [--continuous | --steady]
//                           [--level DBFS] [--tones-first]
//
// N defaults to 10 and S (the length of each reported span) to 60; DBFS, the
// tone's RMS against full scale, to -15 (a peak of 8000). Ctrl-C or SIGTERM
// ends the call early: what was measured is reported and the site, the
// applications and the sound server are stopped.
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ConferencingCall.h"
#include "testbed/e2e/TwoUsers.h"
#include "conferencing/media/Audio.h"
#include "conferencing/media/Realtime.h"
#include "conferencing/media/testing/SoundServer.h"
#include "conferencing/media/testing/Tone.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace media = conferencing::media;
namespace ts = conferencing::media::testsupport;

constexpr int Rate = media::kSampleRate;
constexpr int Block = Rate / 100;  // 10 ms
// Sound above this level (RMS) is sound; a gap inside a stretch of sound is a
// run of blocks below a quarter of its level.
constexpr double SoundLevel = 1000;
constexpr int GapBlocks = 6;  // 60 ms
// The voice after a gap fades in when, in the first 2 ms from where it comes
// back, no sample reaches half of the stretch's peak (the player's fade-in
// takes 10 ms; a step reaches the peak within a period of the tone).
constexpr int FadeInCheck = 16;
// A device's samples that come this much later than its clock says are lost
// (an overrun, or a sink suspended): the time is taken as silence.
constexpr double LostSeconds = 0.3;
// A run of one sample value (above near silence) longer than a frame is a
// value held, not sound.
constexpr int HeldSamples = media::kFrameSamples;
constexpr int HeldFloor = 100;

// What goes into the microphones, a minute of it looped: each `period`
// seconds, `quiet` seconds of silence then the tone for the rest.
struct Sound {
    double period;
    double quiet;
    // Quiet blocks before a sound that make it an onset (the delay is
    // measured from onset to onset).
    int quietBeforeOnset;
    double ToneSeconds() const { return period - quiet; }
};
constexpr Sound Bursts{1.0, 0.4, 20};
constexpr Sound Continuous{5.0, 0.2, 12};
constexpr Sound Steady{60.0, 0.0, 12};
// Steady: a block 12 dB or more under the level sent is a hole.
constexpr double HoleBelow = 4;

// Set by SIGINT or SIGTERM: the call ends early.
volatile sig_atomic_t stopAsked = 0;

void AskStop(int)
{
    stopAsked = 1;
}

double Rms(const std::int16_t* samples, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}

// One device listened to on a thread of its own: the onsets of the bursts
// and the gaps inside them, by sample, and the sample clock against the
// steady clock.
class Listener {
public:
    struct Gap {
        long long at;  // sample
        int ms;
        bool faded;    // the sound before it fades out
        bool fadedIn;  // the sound after it fades in
    };
    // A run of one sample value longer than a frame.
    struct Held {
        long long at;  // sample
        int samples;
    };

    Listener(std::string name, std::string device, const Sound& sound)
        : name_(std::move(name)), device_(std::move(device)), sound_(sound)
    {
    }
    ~Listener() { Stop(); }

    bool Start()
    {
        if (const media::Status opened = capture_.Open(device_); !opened) {
            std::fprintf(stderr, "%s: %s\n", name_.c_str(), opened.message().c_str());
            return false;
        }
        thread_ = std::thread([this] { Listen(); });
        return true;
    }

    void Stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // The steady-clock time of a sample.
    Clock::time_point TimeOf(long long sample) const
    {
        std::lock_guard guard(lock_);
        return Clock::time_point(std::chrono::nanoseconds(
            static_cast<long long>(anchor_ + static_cast<double>(sample) * 1e9 / Rate)));
    }
    std::vector<long long> Onsets() const
    {
        std::lock_guard guard(lock_);
        return onsets_;
    }
    std::vector<Gap> Gaps() const
    {
        std::lock_guard guard(lock_);
        return gaps_;
    }
    std::vector<Held> HeldValues() const
    {
        std::lock_guard guard(lock_);
        return held_;
    }
    // The longest run of blocks without sound that starts in [from, to), in
    // seconds.
    double LongestSilence(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard guard(lock_);
        std::size_t longest = 0;
        for (std::size_t n = 0; n < soundBlocks_.size();) {
            if (soundBlocks_[n]) {
                ++n;
                continue;
            }
            std::size_t end = n;
            while (end < soundBlocks_.size() && !soundBlocks_[end])
                ++end;
            const Clock::time_point at = Clock::time_point(std::chrono::nanoseconds(
                static_cast<long long>(anchor_ + static_cast<double>(n * Block) * 1e9 / Rate)));
            if (at >= from && at < to)
                longest = std::max(longest, end - n);
            n = end;
        }
        return static_cast<double>(longest) * 0.01;
    }
    // The level of each 10 ms block heard in [from, to), in order.
    std::vector<double> Levels(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard guard(lock_);
        std::vector<double> levels;
        for (std::size_t n = 0; n < blockLevels_.size(); ++n) {
            const Clock::time_point at = Clock::time_point(std::chrono::nanoseconds(
                static_cast<long long>(anchor_ + static_cast<double>(n * Block) * 1e9 / Rate)));
            if (at >= from && at < to)
                levels.push_back(blockLevels_[n]);
        }
        return levels;
    }
    // The time of the first block with sound at or after `from`; none when
    // there is none.
    std::optional<Clock::time_point> FirstSound(Clock::time_point from) const
    {
        std::lock_guard guard(lock_);
        for (std::size_t n = 0; n < soundBlocks_.size(); ++n) {
            const Clock::time_point at = Clock::time_point(std::chrono::nanoseconds(
                static_cast<long long>(anchor_ + static_cast<double>(n * Block) * 1e9 / Rate)));
            if (at >= from && soundBlocks_[n])
                return at;
        }
        return std::nullopt;
    }
    // The time with sound in [from, to), in seconds.
    double SoundSeconds(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard guard(lock_);
        int blocks = 0;
        for (std::size_t n = 0; n < soundBlocks_.size(); ++n) {
            if (!soundBlocks_[n])
                continue;
            const Clock::time_point at = Clock::time_point(std::chrono::nanoseconds(
                static_cast<long long>(anchor_ + static_cast<double>(n * Block) * 1e9 / Rate)));
            blocks += at >= from && at < to ? 1 : 0;
        }
        return blocks * 0.01;
    }
    const std::string& Name() const { return name_; }

private:
    void Listen()
    {
        try {
            // The ears and mouths measure: they must not be starved by the
            // load the call is measured beside.
            media::RaiseThreadPriority();
            std::vector<std::int16_t> pending;
            while (!stopping_) {
                media::AudioFrame frame;
                const media::Status read = capture_.Read(frame, 1000);
                const auto now = Clock::now();
                if (read.error() == media::MediaError::Timeout)
                    continue;
                if (!read) {
                    std::fprintf(stderr, "%s: %s\n", name_.c_str(), read.message().c_str());
                    return;
                }
                {
                    // The earliest the samples could have been read gives the
                    // clock of the device: each read is at or after its last
                    // sample sounded. Samples that never came (an overrun, a
                    // suspended sink) are silence the device did not sound.
                    std::lock_guard guard(lock_);
                    samples_ += media::kFrameSamples;
                    const double at = static_cast<double>(now.time_since_epoch().count()) -
                                      static_cast<double>(samples_) * 1e9 / Rate;
                    if (at - anchor_ > LostSeconds * 1e9) {
                        const auto lost = static_cast<long long>((at - anchor_) * Rate / 1e9) / Block * Block;
                        samples_ += lost;
                        pending.insert(pending.end(), static_cast<std::size_t>(lost), 0);
                    }
                    anchor_ = std::min(anchor_, at);
                }
                pending.insert(pending.end(), frame.begin(), frame.end());
                while (pending.size() >= Block) {
                    Take(pending.data());
                    pending.erase(pending.begin(), pending.begin() + Block);
                }
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", name_.c_str(), error.what());
        }
    }

    // One 10 ms block.
    void Take(const std::int16_t* block)
    {
        const long long first = blocks_ * Block;
        ++blocks_;
        const double level = Rms(block, Block);
        const bool sound = level >= SoundLevel;
        std::lock_guard guard(lock_);
        soundBlocks_.push_back(sound);
        blockLevels_.push_back(level);
        for (int i = 0; i < Block; ++i) {
            heldRun_ = block[i] == heldValue_ && std::abs(block[i]) >= HeldFloor ? heldRun_ + 1 : 1;
            heldValue_ = block[i];
            if (heldRun_ == HeldSamples + 1)
                held_.push_back({first + i - HeldSamples, heldRun_});
            else if (heldRun_ > HeldSamples + 1)
                held_.back().samples = heldRun_;
        }
        if (endPending_) {
            // The gap's end: the sound comes back in the block before this
            // one (the first loud enough), or began to in the block before
            // that (a fade-in starts low).
            std::array<std::int16_t, 3 * Block> around;
            std::copy_n(lastBlocks_.begin(), 2 * Block, around.begin());
            std::copy_n(block, Block, around.begin() + 2 * Block);
            const double peak = burstLevel_ * std::sqrt(2.0);
            int at = 0;
            while (at < 3 * Block && std::abs(around[static_cast<std::size_t>(at)]) < peak / 10)
                ++at;
            int loudest = 0;
            for (int i = at; i < std::min(3 * Block, at + FadeInCheck); ++i)
                loudest = std::max(loudest, std::abs(static_cast<int>(around[static_cast<std::size_t>(i)])));
            gaps_.back().fadedIn = loudest < peak / 2;
            endPending_ = false;
        }
        std::copy(lastBlocks_.begin() + Block, lastBlocks_.end(), lastBlocks_.begin());
        std::copy_n(block, Block, lastBlocks_.begin() + Block);
        if (!inBurst_) {
            if (sound && quiet_ >= sound_.quietBeforeOnset) {
                int at = 0;
                while (at < Block && std::abs(block[at]) < 500)
                    ++at;
                onsets_.push_back(first + at);
                inBurst_ = true;
                burstLevel_ = level;
                low_ = 0;
            }
            quiet_ = sound ? 0 : quiet_ + 1;
            previousLevel_ = level;
            return;
        }
        const long long sinceOnset = first - onsets_.back();
        if (sinceOnset > static_cast<long long>((sound_.ToneSeconds() + 0.05) * Rate)) {
            inBurst_ = false;
            quiet_ = sound ? 0 : 1;
            return;
        }
        burstLevel_ = std::max(burstLevel_, level);
        if (level < burstLevel_ / 4) {
            if (low_ == 0) {
                lowStart_ = first;
                // Cut at once: the block before was near the burst's level
                // and this one is mostly exact silence.
                int zeros = 0;
                for (int i = 0; i < Block; ++i)
                    zeros += block[i] == 0;
                lowFaded_ = !(zeros >= Block * 7 / 8 && previousLevel_ >= burstLevel_ * 0.6);
            }
            ++low_;
        } else {
            if (low_ >= GapBlocks) {
                gaps_.push_back({lowStart_, low_ * 10, lowFaded_, true});
                endPending_ = true;
            }
            low_ = 0;
        }
        previousLevel_ = level;
    }

    std::string name_;
    std::string device_;
    Sound sound_;
    media::AudioCapture capture_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex lock_;
    long long samples_ = 0;
    double anchor_ = std::numeric_limits<double>::max();
    std::vector<long long> onsets_;
    std::vector<Gap> gaps_;
    std::vector<Held> held_;
    std::vector<bool> soundBlocks_;  // each 10 ms block: sound or not
    std::vector<double> blockLevels_;  // and its level
    // The listening thread's own.
    long long blocks_ = 0;
    bool inBurst_ = false;
    int quiet_ = 0;
    double burstLevel_ = 0;
    double previousLevel_ = 0;
    int low_ = 0;
    long long lowStart_ = 0;
    bool lowFaded_ = true;
    bool endPending_ = false;
    std::array<std::int16_t, 2 * Block> lastBlocks_{};  // the two blocks before, oldest first
    std::int16_t heldValue_ = 0;
    int heldRun_ = 0;
};

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

std::string Load()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one;
}

// The figures of one direction over [from, to).
void Report(const Listener& mouth, const Listener& ear, Clock::time_point from, Clock::time_point to)
{
    std::vector<double> delays;
    int unheard = 0;
    const std::vector<long long> spoken = mouth.Onsets();
    const std::vector<long long> heard = ear.Onsets();
    std::vector<Clock::time_point> heardTimes;
    for (const long long onset : heard)
        heardTimes.push_back(ear.TimeOf(onset));
    for (const long long onset : spoken) {
        const Clock::time_point said = mouth.TimeOf(onset);
        if (said < from || said >= to)
            continue;
        const auto found = std::upper_bound(heardTimes.begin(), heardTimes.end(), said);
        if (found == heardTimes.end() || *found - said > 900ms) {
            ++unheard;
            continue;
        }
        delays.push_back(std::chrono::duration<double, std::milli>(*found - said).count());
    }
    const auto heardInSpan = [&](long long sample) {
        const Clock::time_point at = ear.TimeOf(sample);
        return at >= from && at < to;
    };
    int gaps = 0;
    int cut = 0;
    int stepped = 0;
    int longest = 0;
    // Where in the span the gaps that end without a fade-in are heard (on the
    // ears' common clock, so that the two directions can be compared).
    std::string steppedAt;
    for (const Listener::Gap& gap : ear.Gaps()) {
        if (!heardInSpan(gap.at))
            continue;
        ++gaps;
        cut += gap.faded ? 0 : 1;
        stepped += gap.fadedIn ? 0 : 1;
        longest = std::max(longest, gap.ms);
        if (!gap.fadedIn) {
            char at[32];
            std::snprintf(at, sizeof at, " %.2f s", std::chrono::duration<double>(ear.TimeOf(gap.at) - from).count());
            steppedAt += at;
        }
    }
    int held = 0;
    int longestHeld = 0;
    for (const Listener::Held& run : ear.HeldValues()) {
        if (heardInSpan(run.at)) {
            ++held;
            longestHeld = std::max(longestHeld, run.samples);
        }
    }
    // The sound heard is the sound sent a delay later: spans are compared
    // with the ear's span shifted by the delay.
    const auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(delays.empty() ? 0.0 : Percentile(delays, 0.5)));
    std::printf("  %s to %s: median %.0f ms, p95 %.0f ms (%zu onsets, %d unheard); heard %.1f s of %.1f s sent; "
                "gaps of 60 ms or more %d (%d cut without a fade, %d ending without a fade-in, longest %d ms); "
                "longest silence %.2f s; values held over a frame %d (longest %d ms)\n",
                mouth.Name().c_str(), ear.Name().c_str(), Percentile(delays, 0.5), Percentile(delays, 0.95),
                delays.size(), unheard, ear.SoundSeconds(from + delay, to + delay), mouth.SoundSeconds(from, to),
                gaps, cut, stepped, longest, ear.LongestSilence(from + delay, to + delay), held,
                longestHeld * 1000 / Rate);
    if (!steppedAt.empty())
        std::printf("    gaps ending without a fade-in heard at (into the span):%s\n", steppedAt.c_str());
}

double Db(double level, double against)
{
    return 20 * std::log10(std::max(level, 1.0) / std::max(against, 1.0));
}

// The figures of one direction of a steady tone, from `placed` (the call
// placed) to `end`: when the tone was first heard, the level heard in each
// second from then on against the level sent, and the holes.
void ReportSteady(const Listener& mouth, const Listener& ear, Clock::time_point placed, Clock::time_point end)
{
    const std::vector<double> sentBlocks = mouth.Levels(placed, end);
    std::vector<double> loud;
    for (const double level : sentBlocks)
        if (level >= SoundLevel)
            loud.push_back(level);
    const double sent = Percentile(loud, 0.5);
    const std::optional<Clock::time_point> first = ear.FirstSound(placed);
    if (loud.empty() || !first) {
        std::printf("  %s to %s: %s\n", mouth.Name().c_str(), ear.Name().c_str(),
                    loud.empty() ? "nothing sent" : "never heard");
        return;
    }
    const std::vector<double> heard = ear.Levels(*first, end);
    constexpr std::size_t PerSecond = Rate / Block;
    double lowest = INFINITY;
    double highest = -INFINITY;
    int lowestAt = 0;
    int seconds = 0;
    for (std::size_t at = 0; at + PerSecond <= heard.size(); at += PerSecond, ++seconds) {
        double energy = 0;
        for (std::size_t n = at; n < at + PerSecond; ++n)
            energy += heard[n] * heard[n];
        const double db = Db(std::sqrt(energy / PerSecond), sent);
        if (db < lowest)
            lowestAt = seconds;
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
    }
    int holes = 0;
    for (const double level : heard)
        holes += level < sent / HoleBelow ? 1 : 0;
    std::printf("  %s to %s: heard %.2f s after the call was placed; each of %d seconds heard %+.1f to %+.1f dB "
                "against the %.0f sent (the lowest in second %d); 10 ms holes %d\n",
                mouth.Name().c_str(), ear.Name().c_str(), std::chrono::duration<double>(*first - placed).count(),
                seconds, lowest, highest, sent, lowestAt + 1, holes);
}

// A minute of the sound: each period, its quiet, then the tone.
bool WriteSound(const std::string& path, const Sound& sound, double frequency, int amplitude, double seconds)
{
    std::vector<std::int16_t> samples;
    const std::vector<std::int16_t> tone =
        ts::Tone(frequency, static_cast<int>(sound.ToneSeconds() * Rate), amplitude, Rate);
    for (double at = 0; at + sound.period <= seconds + 1e-9; at += sound.period) {
        samples.insert(samples.end(), static_cast<std::size_t>(sound.quiet * Rate), 0);
        samples.insert(samples.end(), tone.begin(), tone.end());
    }
    return ts::WriteWav(path, samples, Rate);
}

constexpr const char* Usage = "usage: bench_conferencing_call [--minutes N] [--bucket-seconds S] [--continuous | "
                              "--steady] [--level DBFS] [--tones-first]";

int Fail(const std::string& why)
{
    std::fprintf(stderr, "bench_conferencing_call: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    double minutes = 10;
    double bucketSeconds = 60;
    Sound sound = Bursts;
    double levelDbfs = 20 * std::log10(8000 / std::sqrt(2.0) / 32768);
    bool tonesFirst = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::printf("%s\n\n"
                        "A call of N minutes (10) between two users of testbed/run, both talking, reported each S\n"
                        "seconds (60): the mouth-to-ear delay each way, the time heard against the time sent and\n"
                        "the gaps of 60 ms or more. The sound is a 600 ms tone burst each second, or with\n"
                        "--continuous a tone broken only by a 200 ms notch every 5 s, or with --steady a tone\n"
                        "that never pauses (then the level heard each second against the level sent, and the\n"
                        "10 ms holes), at an RMS of DBFS against full scale (-15). With --tones-first the sound\n"
                        "plays into the microphones before alice calls. Ctrl-C ends the call early.\n",
                        Usage);
            return 0;
        }
        if (option == "--continuous" || option == "--steady") {
            sound = option == "--steady" ? Steady : Continuous;
            continue;
        }
        if (option == "--tones-first") {
            tonesFirst = true;
            continue;
        }
        if (option == "--level") {
            char* end = nullptr;
            const double value = i + 1 < argc ? std::strtod(argv[++i], &end) : 1;
            if (end == nullptr || end == argv[i] || *end != '\0' || !(value <= -3 && value >= -60))
                return Fail("--level takes an RMS in dBFS from -60 to -3\n" + std::string(Usage));
            levelDbfs = value;
            continue;
        }
        if (option == "--minutes" || option == "--bucket-seconds") {
            char* end = nullptr;
            const double value = i + 1 < argc ? std::strtod(argv[++i], &end) : 0;
            if (end == nullptr || end == argv[i] || *end != '\0' || !(value > 0))
                return Fail(option + " takes a number above 0\n" + Usage);
            (option == "--minutes" ? minutes : bucketSeconds) = value;
            continue;
        }
        return Fail("unknown option " + option + "\n" + Usage);
    }
    // A stop asked for ends the call; the site and the sound server are then
    // stopped as at its end. A second one ends the benchmark at once.
    struct sigaction stop {};
    stop.sa_handler = AskStop;
    stop.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    char made[] = "/tmp/bench-conferencing-call-XXXXXX";
    if (!::mkdtemp(made))
        return Fail("no temporary folder");
    const std::filesystem::path folder = made;
    bench::SoundUsers users;
    if (const std::string failed = bench::StartSound(folder, users); !failed.empty())
        return Fail(failed);
    const auto& devices = users.devices;
    const auto& names = bench::kUserNames;
    const std::string sounds[] = {(folder / "alice.wav").string(), (folder / "ada.wav").string()};
    // A steady tone runs a minute longer than the call, so that its loop
    // never restarts during it.
    const int amplitude = static_cast<int>(std::lround(32768 * std::pow(10, levelDbfs / 20) * std::sqrt(2.0)));
    const double soundSeconds = sound.period == Steady.period ? std::ceil(minutes + 1) * 60 : 60;
    if (amplitude > 32767)
        return Fail("--level is above full scale for a tone");
    if (!WriteSound(sounds[0], sound, 1000, amplitude, soundSeconds) ||
        !WriteSound(sounds[1], sound, 1500, amplitude, soundSeconds))
        return Fail("cannot write the sound");

    int result = 0;
    {
        e2e::Site site(folder, users.flags);
        Listener mouths[] = {{"alice", devices[0].capture, sound}, {"ada", devices[1].capture, sound}};
        Listener ears[] = {{"alice", devices[0].playback + ".monitor", sound},
                           {"ada", devices[1].playback + ".monitor", sound}};
        for (Listener* listener : {&mouths[0], &mouths[1], &ears[0], &ears[1]})
            if (!listener->Start())
                return Fail("cannot listen on " + listener->Name());
        const auto feed = [&] {
            for (int n : {0, 1})
                if (const media::Status fed = users.sound->FeedMicrophone(names[n], sounds[n], true); !fed)
                    return fed.message();
            return std::string();
        };
        if (tonesFirst) {
            if (const std::string failed = feed(); !failed.empty())
                return Fail(failed);
        }
        const auto placed = Clock::now();
        std::int32_t line = 0;
        if (const std::string failed = bench::Call(site, "A long call", line); !failed.empty())
            return Fail(failed);
        if (!tonesFirst) {
            if (const std::string failed = feed(); !failed.empty())
                return Fail(failed);
        }

        const auto start = Clock::now();
        const auto bucket = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bucketSeconds));
        const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
        std::printf("a call of %.1f minutes, both talking (%s, RMS %.1f dBFS, %s); load %s\n", minutes,
                    sound.period == Bursts.period       ? "bursts"
                    : sound.period == Continuous.period ? "continuous"
                                                        : "steady",
                    levelDbfs, tonesFirst ? "playing before the call" : "from when the call is up", Load().c_str());
        std::fflush(stdout);
        for (int n = 0; !stopAsked && start + n * bucket < start + length; ++n) {
            const auto from = start + n * bucket;
            auto to = std::min(from + bucket, start + length);
            // The sound of the span is heard within a second of its end.
            while (Clock::now() < to + 1s && !stopAsked) {
                site[1].client->Drain(100ms);
                site[2].client->Drain(100ms);
            }
            if (stopAsked) {
                to = std::min(to, Clock::now() - 1s);
                if (to <= from)
                    break;
                std::printf("stopped:\n");
            }
            std::printf("%.0f s to %.0f s (load %s):\n", std::chrono::duration<double>(from - start).count(),
                        std::chrono::duration<double>(to - start).count(), Load().c_str());
            Report(mouths[0], ears[1], from, to);
            Report(mouths[1], ears[0], from, to);
            std::fflush(stdout);
        }
        if (sound.period == Steady.period) {
            const auto end = std::min(start + length, Clock::now() - 1s);
            std::printf("the whole call (the tone heard against the sent, load %s):\n", Load().c_str());
            ReportSteady(mouths[0], ears[1], placed, end);
            ReportSteady(mouths[1], ears[0], placed, end);
        }
        for (int n : {0, 1})
            users.sound->StopMicrophone(names[n]);
        for (Listener* listener : {&mouths[0], &mouths[1], &ears[0], &ears[1]})
            listener->Stop();

        // Hung up, each conferencing application tells what its voice met.
        site[1].client->HangUp(line);
        const bool told = bench::BothPrinted(site, "voice received", 20s);
        for (int n : {1, 2}) {
            const std::string output = site.ConferencingOutput(n);
            for (std::size_t at = output.find("voice received"); at != std::string::npos;
                 at = output.find("voice received", at + 1)) {
                const std::size_t end = output.find('\n', at);
                std::printf("%s's conferencing application: %s\n", names[n - 1],
                            output.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
            }
        }
        if (!told)
            result = Fail("the conferencing applications did not tell what their voice met");
    }
    users.sound.reset();
    std::filesystem::remove_all(folder);
    return result;
}
