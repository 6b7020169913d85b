#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "conferencing/media/Audio.h"
#include "conferencing/media/G7231.h"
#include "conferencing/media/LevelGuard.h"

namespace conferencing::media {

// Received voice on its way to the speaker: the packets put in timestamp
// order, decoded and handed out one 30 ms frame at a time at the pace the
// caller asks for them. It has no thread and reads no clock: the receiver
// inserts packets with the time they arrived, the player asks for each frame
// with the time it asks. Both may come from different threads.
//
// The delay follows the jitter seen: each packet's arrival against its
// timestamp gives how far it came behind the quickest packet of lately, and
// the playout keeps its delay just above what nearly all of the last seconds'
// packets needed (the floor), never above the most it is set to (the
// ceiling). It lengthens the delay where the voice has a gap anyway (a frame
// that is not there yet waits instead of being skipped) and shortens it by
// leaving out one frame at a time: a quiet frame whole, or two frames of
// voice played as one, cross-faded, with several frames between two such.
//
// A frame that is not there when its time comes is filled with the frame
// played last, fading out over three frames, and voice that follows a filled
// frame fades in; each such run that ends in voice is a gap, counted.
//
// G.723.1 predicts each frame from those before it: a decoder whose state
// left the sender's (a frame missed or concealed) does not find it again on a
// steady sound, and the difference grows until the output clips. So every
// frame that came reaches the decoder in order, even after its time at the
// speaker has passed; only those that never came are concealed, after which
// the level guard holds the output down until the voice pauses (or 2 s have
// gone by). A sender marks the first frame of a fresh encoder: the decoder
// gives way there to a fresh one, which is in step. A decoder
// that runs away all the same (see LevelGuard) is started anew: the frame
// that showed it is filled, and the fresh decoder takes the frames after it.
class VoicePlayout {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        // The delay, in frames, for the jitter before any is known; playout
        // starts once the first packet has waited half of it.
        int startFrames = 3;
        // The most delay, in frames, beyond the quickest packet's.
        int maxFrames = 9;
    };

    // What the frame handed out holds.
    enum class Output {
        Voice,   // decoded voice
        Filled,  // the fill of a frame that was not there (fading, then silence)
        Idle,    // silence: no voice is coming (not started, or paused)
    };

    struct Counts {
        std::uint64_t packets = 0;  // received
        std::uint64_t late = 0;     // came after their time at the speaker had passed
        std::uint64_t played = 0;   // frames of voice handed out
        std::uint64_t filled = 0;   // frames filled in a run that ended in voice
        std::uint64_t gaps = 0;     // runs of filled frames that ended in voice
        std::uint64_t longGaps = 0; // of them, those of two frames (60 ms) or more
        int longestGap = 0;         // in frames
        std::uint64_t shortened = 0;  // frames left out to shorten the delay
        std::uint64_t lengthened = 0; // frames waited to lengthen it
        std::uint64_t decoderResets = 0; // times the decoder ran away and was started anew
    };

    // `problem` is told when a packet does not decode (under the playout's
    // lock: it must not call back into the playout).
    explicit VoicePlayout(Settings settings, std::function<void(const std::string&)> problem = {});
    ~VoicePlayout();
    VoicePlayout(const VoicePlayout&) = delete;
    VoicePlayout& operator=(const VoicePlayout&) = delete;

    // Opens the decoder; the playout hands out nothing but silence without.
    Status Open();

    // A received packet's timestamp, marker bit (the start of a talkspurt)
    // and G.723.1 payload, and when it arrived.
    void Insert(std::uint32_t timestamp, bool marker, const std::uint8_t* payload, std::size_t size,
                Clock::time_point arrival);

    // The next 30 ms for the speaker, asked at `now`.
    Output Next(Clock::time_point now, AudioFrame& frame);

    // The speaker ran dry: the sound it played was cut, and the voice that
    // follows fades in.
    void SpeakerRanDry();

    Counts GetCounts() const;
    // The delay the frame of voice handed out last waited beyond the
    // quickest packet's, in milliseconds; and the delay aimed at then. Both
    // 0 before voice.
    int DelayMs() const;
    int TargetMs() const;
    // A line that tells the counts, for the end of a call.
    std::string Summary() const;

private:
    struct Packet {
        std::vector<std::uint8_t> payload;
        bool marker = false;
    };
    struct Arrival {
        std::int64_t at;      // in samples of the steady clock
        std::int64_t offset;  // at minus the packet's timestamp
        std::uint64_t talkspurt;
    };

    static std::int64_t Samples(Clock::time_point time);
    std::int64_t Unwrap(std::uint32_t timestamp);
    // The quickest offset of the current talkspurt's recent packets.
    std::int64_t QuickestOffset() const;
    // The jitter to allow for, in samples.
    std::int64_t Jitter() const;
    std::int64_t Target() const;
    void Forget(std::int64_t now);
    // A new talkspurt: the playout starts again at the oldest waiting frame
    // once it has waited the target's worth.
    void Restart();
    bool TryStart(std::int64_t now);
    // Decodes the frame of `timestamp` after bringing the decoder up to it;
    // the decoded frames, level-guarded, go to `out`.
    void Decode(std::int64_t timestamp, const Packet& packet, std::vector<AudioFrame>& out);
    void CatchUpDecoder(std::int64_t timestamp);
    // The first frame of a fresh decoder that took over from one in step,
    // brought up to the level of the voice before where it comes out low.
    static void WarmUp(AudioFrame& frame, double level);
    // A fresh decoder in place of the one there; false (told) when none opens.
    bool NewDecoder();
    // A fresh decoder in place of one that ran away from the sender.
    void ResetDecoder();
    // Takes the voice due at due_ (and, to shorten, the frame after it) into
    // `frame`; false when none is waiting.
    bool TakeVoice(std::int64_t now, AudioFrame& frame, Output& output);
    // The fill of a frame's time without voice.
    void Fill(AudioFrame& frame);
    // Voice goes out: fades in after a fill, and ends a gap (`talkspurt`: the
    // sender starts anew, so the fill before was no gap).
    void PlayedVoice(AudioFrame& frame, bool talkspurt);

    Settings settings_;
    std::function<void(const std::string&)> problem_;
    mutable std::mutex lock_;

    std::unique_ptr<G7231Decoder> decoder_;
    LevelGuard levelGuard_;
    bool decoderFresh_ = true;
    bool decoderFollows_ = false;
    std::int64_t decoderNext_ = 0;
    // The level of the frame decoded last.
    double decodedLevel_ = 0;

    bool haveTimestamp_ = false;
    std::int64_t lastTimestamp_ = 0;
    // Packets not yet played, by timestamp; and the newest ones that came,
    // played or not, for the decoder.
    std::map<std::int64_t, Packet> waiting_;
    std::map<std::int64_t, Packet> recent_;
    // Decoded frames of a packet that held more than one, still to play.
    std::deque<AudioFrame> decoded_;

    std::deque<Arrival> arrivals_;
    std::uint64_t talkspurt_ = 0;
    // Jitter() as of the arrivals now kept.
    mutable bool jitterKnown_ = false;
    mutable std::int64_t jitter_ = 0;
    int lateInARow_ = 0;
    // Frames in a row the voice has run dry for while playing (until the
    // next voice comes), and whether the frame due was waited for so.
    int dryFrames_ = 0;
    bool waited_ = false;

    bool playing_ = false;
    // The timestamp due next, while playing.
    std::int64_t due_ = 0;
    // The delay of the frame handed out last (now minus its timestamp).
    std::int64_t delay_ = 0;
    bool haveDelay_ = false;
    int delayMs_ = 0;
    int targetMs_ = 0;
    // Frames in a row above the target by a frame or more, and since the
    // last frame left out of voice.
    int excessFrames_ = 0;
    int sinceShortened_ = 0;
    // Voice played and no pause since; the frames filled since, the frames
    // filled in a row that count as a gap, the voice played last, and whether
    // the next voice fades in.
    bool afterVoice_ = false;
    int fadeFrames_ = 0;
    int fillRun_ = 0;
    AudioFrame lastPlayed_{};
    bool fadeIn_ = true;
    Counts counts_;
};

}  // namespace conferencing::media
