#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "conferencing/media/Audio.h"

namespace conferencing::media {

// The most a quiet frame is stretched or squeezed by on its way to the
// speaker, in samples: 5 ms a frame.
constexpr int kMaxFrameStretch = kFrameSamples / 6;

// A frame played in `count` samples (kFrameSamples ± kMaxFrameStretch) by
// linear interpolation; its first and last samples are kept, so frames
// scaled one after the other join without a step. `out` holds count samples.
void ScaleFrame(const AudioFrame& frame, int count, std::int16_t* out);

// How the speaker is fed at each frame's tick of the player, so that what it
// holds stays at one level for the whole call: the voice's delay is what the
// playout holds plus what the speaker holds, and whole frames added to or
// taken from either would leave it a frame higher or lower for good.
//
// The speaker is aimed at a reserve against the player's own lateness, plus
// what the playout's voice lacks of a frame above the playout's aim: when the
// playout holds its voice a few ms longer than it aims at (it leaves out
// whole frames only), the speaker holds those ms less, so that the two
// together stay at the playout's aim, the reserve and one frame. Differences
// are taken up in the pauses of the voice, by stretching or squeezing a
// quiet frame by up to 5 ms (a frame of voice is played as it is: stretching
// it would change its pitch); only a speaker far off its aim (run nearly dry,
// or two frames over) is fed two frames or none.
//
// Each time the speaker runs dry (the player came too late, as on a busy
// machine) the reserve grows by half a frame, up to three frames; after 20 s
// without, it comes back down by half a frame.
//
// A speaker that stops taking voice (it holds what it was fed and plays
// none of it, or it takes nothing more) is judged stuck after a quarter of a
// second: a feed that only watched the fill would hold the voice back while
// such a speaker waits for more, and the voice would stop for good. A
// speaker that cannot tell its fill is judged by what it takes.
//
// A stop is never the end of the speaker: a sound server that got no
// processor time, or a sink suspended for a while, plays again by itself,
// with the voice it holds. So a stop is only waited for until the speaker
// has played nothing for 1.5 s (a busy computer holds a sound server up for
// over half a second); then it is started anew and the user is told that it
// stopped, and from then on it is opened again at most once a second for as
// long as the call lasts, fed silence (the voice meanwhile is dropped, so
// that it does not come late). As soon as it has played a frame since, the
// user is told that it is back and the voice fades in again.
//
// No clock is read and nothing is locked: the player calls it from its one
// thread.
class SpeakerFeed {
public:
    using Clock = std::chrono::steady_clock;

    // What to do with the speaker before it is fed.
    enum class Step {
        None,
        Restart,  // throw away what it holds and start it again
        Reopen,   // close it and open it again
    };

    struct Plan {
        int frames = 1;       // frames to take from the playout, 0 to 2
        int stretch = 0;      // samples to add to the last of them, or to take (< 0), if it is quiet
        bool ranDry = false;  // the speaker ran dry since the last tick (once a run)
        bool fadeIn = false;  // the voice fed now follows a gap in what the speaker played
        bool stuck = false;   // a new stop: the speaker played or took nothing for a quarter of a second
        Step step = Step::None;
        bool stopped = false; // tell the user that the speaker stopped taking voice (once a stop)
        bool back = false;    // tell the user that it takes voice again
        bool silent = false;  // feed silence: the speaker is stopped, the voice of the tick is dropped
    };

    // `startFrames`: the frames the speaker holds before it starts playing.
    explicit SpeakerFeed(int startFrames);

    // Voice of a new channel: the feed starts over.
    void Restart();

    // A tick at `now`: the speaker holds `queued` samples not yet sounded (-1
    // when it cannot tell), and the playout's voice waits `excess` samples
    // beyond what the playout aims at. The step the plan names is taken
    // before the speaker is fed (the feed counts from a fresh device).
    Plan Next(Clock::time_point now, long queued, long excess);
    // The samples the speaker took at the tick (less than planned when it
    // refused some).
    void Fed(long samples);
    // The speaker failed at `now` and was closed (the user was told why):
    // the stop lasts until a speaker opened again has played.
    void Lost(Clock::time_point now);
    // Whether a speaker closed since Lost is due to be opened again at `now`;
    // and that it was tried then (the feed counts from a fresh device).
    bool ReopenDue(Clock::time_point now) const;
    void ReopenTried(Clock::time_point now);
    // Whether the user was told of a stop that still lasts.
    bool Stopped() const { return told_; }
    // The samples the last frame of a plan is played in.
    static int LastFrameSamples(const Plan& plan, const AudioFrame& last);

    // The reserve, and what the speaker is aimed at now, in samples.
    long Reserve() const { return reserve_; }
    long Aim() const { return aim_; }

private:
    int startFrames_;
    long reserve_ = 0;
    long aim_ = 0;
    int calm_ = 0;
    int fed_ = 0;
    bool dry_ = false;
    // The difference between aim and fill, smoothed over a few ticks (the
    // device tells its fill in steps of its own).
    long error_ = 0;
    // When it was fed last, and what it held then with what it was fed.
    Clock::time_point lastFed_{};
    long heldThen_ = 0;
    long tookThen_ = 0;
    // Since the speaker was last seen playing: the samples it sounded and
    // the time that went by.
    long sounded_ = 0;
    long waited_ = 0;
    // A stop: its verdicts so far (0: none), whether the user was told, what
    // the speaker sounded since the last verdict or step, and when it was
    // last started anew or opened again.
    int verdicts_ = 0;
    bool told_ = false;
    long soundedSince_ = 0;
    Clock::time_point lastStep_{};

    // The fill's watch starts over, for a device started anew at `now`.
    void Fresh(Clock::time_point now);
};

}  // namespace conferencing::media
