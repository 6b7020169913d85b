#include "conferencing/media/VoicePlayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace conferencing::media {

namespace {

constexpr std::int64_t FrameSamples = kFrameSamples;
// An offset not known (no packet of the talkspurt is kept).
constexpr std::int64_t Unknown = std::numeric_limits<std::int64_t>::max();
// How long the arrivals of voice count for the jitter: a stall's weight goes
// from the delay that long after it.
constexpr std::int64_t JitterWindow = 10 * kSampleRate;
// Arrivals kept at most (a peer that sends more often than one frame a time).
constexpr std::size_t MostArrivals = 2000;
// Arrivals before the jitter measured stands in for the start's allowance.
constexpr std::size_t KnownJitterArrivals = 50;
// The share of the recent packets the delay is kept long enough for: the
// rest, a lone stall of the sender or the network among them, makes a gap
// rather than a delay the rest of the call keeps.
constexpr double CoveredShare = 0.95;
// Beyond the jitter: the player does not ask at the instant a packet lands.
constexpr std::int64_t Margin = FrameSamples / 2;
// How far above the target the delay must be before a frame is left out.
constexpr std::int64_t Hysteresis = FrameSamples / 6;
// Frames in a row above the target before one of voice is left out, and
// frames between two left out of voice.
constexpr int SustainedExcess = 8;
constexpr int ShortenSpacing = 4;
// Frames filled in a row after which the voice has paused rather than gone
// missing: the run is no gap.
constexpr int PauseFrames = 33;
// Voice packets kept for the decoder, which may need them after their time
// at the speaker has passed: three seconds of voice.
constexpr std::size_t RecentKept = 100;
// Packets waiting at most (a peer that sends far ahead of its time).
constexpr std::size_t MostWaiting = 200;
// Packets in a row that come too late before they are taken as a sender that
// started its timestamps again.
constexpr int LateRestart = 8;
// Lost frames in a row after which the codec's output is silent: concealing
// more changes nothing.
constexpr int ConcealedToSilence = 3;
// Frames over which the voice played last fades out when nothing follows it,
// and samples over which voice after a fill fades in.
constexpr int GapFadeFrames = 3;
constexpr int FadeInSamples = 80;

// `from` fading into `to` over the frame: it starts where `from` starts and
// ends where `to` ends, so that the frames around it follow on.
void CrossFade(AudioFrame& from, const AudioFrame& to)
{
    for (int i = 0; i < kFrameSamples; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        from[at] = static_cast<std::int16_t>((from[at] * (kFrameSamples - i) + to[at] * i) / kFrameSamples);
    }
}

}  // namespace

VoicePlayout::VoicePlayout(Settings settings, std::function<void(const std::string&)> problem)
    : settings_(settings), problem_(std::move(problem))
{
    settings_.startFrames = std::max(1, settings_.startFrames);
    settings_.maxFrames = std::max(settings_.startFrames, settings_.maxFrames);
}

VoicePlayout::~VoicePlayout() = default;

Status VoicePlayout::Open()
{
    auto decoder = std::make_unique<G7231Decoder>();
    if (Status opened = decoder->Open(); !opened)
        return opened;
    std::lock_guard guard(lock_);
    decoder_ = std::move(decoder);
    decoderFresh_ = true;
    decoderFollows_ = false;
    return {};
}

std::int64_t VoicePlayout::Samples(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() * kSampleRate /
           1000000;
}

std::int64_t VoicePlayout::Unwrap(std::uint32_t timestamp)
{
    // Timestamps compare modulo 2^32: each is taken as the nearest to the
    // one before.
    if (!haveTimestamp_) {
        haveTimestamp_ = true;
        lastTimestamp_ = timestamp;
        return lastTimestamp_;
    }
    lastTimestamp_ += static_cast<std::int32_t>(timestamp - static_cast<std::uint32_t>(lastTimestamp_));
    return lastTimestamp_;
}

void VoicePlayout::Insert(std::uint32_t timestamp, bool marker, const std::uint8_t* payload, std::size_t size,
                          Clock::time_point arrival)
{
    std::lock_guard guard(lock_);
    const std::int64_t at = Samples(arrival);
    const std::int64_t stamp = Unwrap(timestamp);
    if (recent_.count(stamp) != 0 || waiting_.count(stamp) != 0)
        return;  // a packet that came twice
    ++counts_.packets;
    recent_[stamp] = Packet{std::vector<std::uint8_t>(payload, payload + size), marker};
    while (recent_.size() > RecentKept)
        recent_.erase(recent_.begin());
    if (haveDelay_ && stamp < due_) {
        // After its time: the decoder still takes it (from recent_). A run of
        // such packets is a sender that numbers its voice anew.
        ++counts_.late;
        if (++lateInARow_ < LateRestart)
            return;
        // The playout starts again from this packet. The decoder goes on
        // with the frames it has not taken yet, this one's among them: the
        // packets were late (the network or this computer stalled), or the
        // sender numbers anew with its encoder going on. Only the frames
        // kept ahead of the new numbering are forgotten.
        recent_.erase(recent_.upper_bound(stamp), recent_.end());
        waiting_.clear();
        decoded_.clear();
        arrivals_.clear();
        jitterKnown_ = false;
        haveDelay_ = false;
        playing_ = false;
        Restart();
    }
    lateInARow_ = 0;
    if (dryFrames_ >= 2) {
        // The first voice after it ran dry: the sender may have paused its
        // clock, so the delay is taken against this voice's own quickest.
        ++talkspurt_;
        dryFrames_ = 0;
    }
    waiting_.emplace(stamp, Packet{std::vector<std::uint8_t>(payload, payload + size), marker});
    while (waiting_.size() > MostWaiting)
        waiting_.erase(waiting_.begin());
    arrivals_.push_back({at, at - stamp, talkspurt_});
    jitterKnown_ = false;
    Forget(at);
}

void VoicePlayout::Forget(std::int64_t now)
{
    while (!arrivals_.empty() && (arrivals_.front().at < now - JitterWindow || arrivals_.size() > MostArrivals)) {
        arrivals_.pop_front();
        jitterKnown_ = false;
    }
}

std::int64_t VoicePlayout::QuickestOffset() const
{
    std::int64_t quickest = Unknown;
    for (const Arrival& arrival : arrivals_)
        if (arrival.talkspurt == talkspurt_)
            quickest = std::min(quickest, arrival.offset);
    return quickest;
}

std::int64_t VoicePlayout::Jitter() const
{
    if (jitterKnown_)
        return jitter_;
    // How far each packet came behind the quickest of its talkspurt (each
    // talkspurt's timestamps may stand otherwise against the clock).
    std::map<std::uint64_t, std::int64_t> quickest;
    for (const Arrival& arrival : arrivals_) {
        auto [found, added] = quickest.emplace(arrival.talkspurt, arrival.offset);
        if (!added)
            found->second = std::min(found->second, arrival.offset);
    }
    std::vector<std::int64_t> behind;
    behind.reserve(arrivals_.size());
    for (const Arrival& arrival : arrivals_)
        behind.push_back(arrival.offset - quickest[arrival.talkspurt]);
    std::int64_t jitter = 0;
    if (!behind.empty()) {
        const auto at = behind.begin() + static_cast<long>(CoveredShare * static_cast<double>(behind.size() - 1));
        std::nth_element(behind.begin(), at, behind.end());
        jitter = *at;
    }
    // Until enough voice came, at least the start's allowance.
    if (arrivals_.size() < KnownJitterArrivals)
        jitter = std::max<std::int64_t>(jitter, settings_.startFrames * FrameSamples / 2 - Margin);
    jitter_ = std::clamp<std::int64_t>(jitter, 0, settings_.maxFrames * FrameSamples - Margin);
    jitterKnown_ = true;
    return jitter_;
}

std::int64_t VoicePlayout::Target() const
{
    const std::int64_t quickest = QuickestOffset();
    if (quickest == Unknown)
        return Unknown;
    return quickest + Jitter() + Margin;
}

void VoicePlayout::Restart()
{
    playing_ = false;
    ++talkspurt_;
    excessFrames_ = 0;
}

bool VoicePlayout::TryStart(std::int64_t now)
{
    if (waiting_.empty() || QuickestOffset() == Unknown)
        return false;
    const std::int64_t oldest = waiting_.begin()->first;
    if (now - oldest < Target())
        return false;
    playing_ = true;
    haveDelay_ = true;
    due_ = oldest;
    excessFrames_ = 0;
    sinceShortened_ = 0;
    return true;
}

void VoicePlayout::CatchUpDecoder(std::int64_t timestamp)
{
    std::vector<AudioFrame> discarded;
    int concealed = 0;
    for (std::int64_t at = decoderNext_; at < timestamp;) {
        const auto next = recent_.lower_bound(at);
        if (next != recent_.end() && next->first == at) {
            // A fresh start of the sender's among the frames passed over: a
            // fresh decoder takes it, as if it had played.
            if (next->second.marker && NewDecoder()) {
                decoderFollows_ = true;
                levelGuard_.InStep();
            }
            discarded.clear();
            decoder_->Decode(next->second.payload.data(), next->second.payload.size(), discarded);
            at += std::max<std::int64_t>(1, static_cast<std::int64_t>(discarded.size())) * FrameSamples;
            concealed = 0;
        } else if (concealed < ConcealedToSilence) {
            decoder_->Conceal(discarded);
            levelGuard_.Lost();
            at += FrameSamples;
            ++concealed;
        } else if (next != recent_.end() && next->first < timestamp) {
            at = next->first;
        } else {
            break;
        }
    }
}

void VoicePlayout::Decode(std::int64_t timestamp, const Packet& packet, std::vector<AudioFrame>& out)
{
    // A sender marks the first frame of a fresh encoder (a new channel, one
    // whose frames could not go out, a few points of a channel's first
    // seconds): only a fresh decoder is in step with it. A decoder that
    // went on would be off the sender's state from here, and one that was
    // off it already (a loss, a start without the first frames) never
    // finds that state again on a steady sound. A fresh decoder's first 10
    // to 20 ms come out low while it warms up: after voice, they are brought
    // up to its level, also where a frame or two before it were lost and
    // filled (the voice has not paused).
    double warmUpTo = 0;
    if (packet.marker && !decoderFresh_) {
        const bool afterVoice = afterVoice_ || (decoderFollows_ && decoderNext_ == timestamp);
        if (NewDecoder()) {
            decoderFresh_ = true;
            levelGuard_.InStep();
            warmUpTo = afterVoice ? decodedLevel_ : 0;
        }
    }
    if (decoderFollows_) {
        CatchUpDecoder(timestamp);
    } else if (!packet.marker || !decoderFresh_) {
        // The decoder takes this frame without those before it: only a fresh
        // decoder on the sender's first frame is in step with the sender's
        // state. Otherwise the output is held down as after a loss.
        levelGuard_.Lost();
    }
    decoderFresh_ = false;
    const Status decoded = decoder_->Decode(packet.payload.data(), packet.payload.size(), out);
    decoderFollows_ = true;
    decoderNext_ = timestamp + std::max<std::int64_t>(1, static_cast<std::int64_t>(out.size())) * FrameSamples;
    if (!decoded && problem_)
        problem_(decoded.message());
    if (!out.empty() && warmUpTo >= kQuietLevel)
        WarmUp(out.front(), warmUpTo);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!levelGuard_.Apply(out[i])) {
            // No voice from here on: the time of these frames is filled.
            out.resize(i);
            ResetDecoder();
            break;
        }
    }
    if (!out.empty())
        decodedLevel_ = FrameLevel(out.back());
}

void VoicePlayout::WarmUp(AudioFrame& frame, double level)
{
    // Each 5 ms below the level is raised towards it (by 8 times at most),
    // the gain going from one block's middle to the next's without a step.
    constexpr int Block = kFrameSamples / 6;
    constexpr double MostGain = 8;
    std::array<double, kFrameSamples / Block> gains;
    for (std::size_t block = 0; block < gains.size(); ++block) {
        double sum = 0;
        for (int i = 0; i < Block; ++i) {
            const double sample = frame[block * Block + static_cast<std::size_t>(i)];
            sum += sample * sample;
        }
        const double blockLevel = std::sqrt(sum / Block);
        gains[block] = blockLevel * MostGain <= level ? MostGain : std::max(1.0, level / blockLevel);
    }
    for (int i = 0; i < kFrameSamples; ++i) {
        const double at = std::clamp((i - Block / 2.0) / Block, 0.0, static_cast<double>(gains.size() - 1));
        const auto before = static_cast<std::size_t>(at);
        const std::size_t after = std::min(before + 1, gains.size() - 1);
        const double gain = gains[before] + (gains[after] - gains[before]) * (at - static_cast<double>(before));
        frame[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::clamp<long>(std::lround(frame[static_cast<std::size_t>(i)] * gain), -32768, 32767));
    }
}

bool VoicePlayout::NewDecoder()
{
    auto decoder = std::make_unique<G7231Decoder>();
    if (const Status opened = decoder->Open(); !opened) {
        // The one before stays (and the guard keeps silencing it should it
        // run away).
        if (problem_)
            problem_(opened.message());
        return false;
    }
    decoder_ = std::move(decoder);
    decoderFollows_ = false;
    return true;
}

void VoicePlayout::ResetDecoder()
{
    if (!NewDecoder())
        return;
    // It takes the next frame without those before it: held down as after
    // a loss.
    decoderFresh_ = false;
    ++counts_.decoderResets;
}

bool VoicePlayout::TakeVoice(std::int64_t now, AudioFrame& frame, Output& output)
{
    const auto found = waiting_.find(due_);
    if (found == waiting_.end())
        return false;
    const Packet packet = std::move(found->second);
    waiting_.erase(found);
    dryFrames_ = 0;
    waited_ = false;
    std::vector<AudioFrame> frames;
    Decode(due_, packet, frames);
    delay_ = now - due_;
    due_ += std::max<std::int64_t>(1, static_cast<std::int64_t>(frames.size())) * FrameSamples;
    if (frames.empty()) {
        // What does not decode fills its time.
        Fill(frame);
        output = Output::Filled;
        return true;
    }
    frame = frames.front();
    decoded_.insert(decoded_.end(), frames.begin() + 1, frames.end());

    // Too long a delay: a quiet frame is left out at once; voice only once
    // the delay has stayed too long a while, and a frame at a time.
    const std::int64_t target = Target();
    const std::int64_t quickest = QuickestOffset();
    if (target != Unknown) {
        delayMs_ = static_cast<int>((delay_ - quickest) * 1000 / kSampleRate);
        targetMs_ = static_cast<int>((target - quickest) * 1000 / kSampleRate);
    }
    const bool over = target != Unknown && delay_ - target >= FrameSamples + Hysteresis;
    excessFrames_ = over ? excessFrames_ + 1 : 0;
    ++sinceShortened_;
    if (excessFrames_ > 0 && decoded_.empty()) {
        // A quiet frame is left out whole whenever the delay is too long.
        const bool quiet = FrameLevel(frame) < kQuietLevel;
        const auto next = waiting_.find(due_);
        if (next != waiting_.end() &&
            (quiet || (excessFrames_ >= SustainedExcess && sinceShortened_ >= ShortenSpacing))) {
            const Packet following = std::move(next->second);
            waiting_.erase(next);
            std::vector<AudioFrame> more;
            Decode(due_, following, more);
            due_ += std::max<std::int64_t>(1, static_cast<std::int64_t>(more.size())) * FrameSamples;
            if (!more.empty()) {
                CrossFade(frame, more.front());
                decoded_.insert(decoded_.end(), more.begin() + 1, more.end());
            }
            ++counts_.shortened;
            sinceShortened_ = 0;
            excessFrames_ = 0;
        }
    }
    PlayedVoice(frame, packet.marker);
    output = Output::Voice;
    return true;
}

void VoicePlayout::Fill(AudioFrame& frame)
{
    frame.fill(0);
    if (afterVoice_ && fadeFrames_ < GapFadeFrames) {
        // A gain falling linearly from the frame's first sample to its last,
        // reaching 0 at the end of the last faded frame.
        constexpr int Span = GapFadeFrames * kFrameSamples;
        for (int i = 0; i < kFrameSamples; ++i) {
            const int remaining = Span - fadeFrames_ * kFrameSamples - i;
            frame[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(lastPlayed_[static_cast<std::size_t>(i)] * remaining / Span);
        }
    }
    fadeFrames_ = std::min(fadeFrames_ + 1, GapFadeFrames);
    fadeIn_ = true;
    if (afterVoice_)
        ++fillRun_;
}

void VoicePlayout::PlayedVoice(AudioFrame& frame, bool talkspurt)
{
    if (fadeIn_) {
        for (int i = 0; i < FadeInSamples; ++i)
            frame[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(frame[static_cast<std::size_t>(i)] * i / FadeInSamples);
    }
    // A run of fills that voice ends is a gap, unless the sender says that a
    // new talkspurt starts (it had nothing to send).
    if (fillRun_ > 0 && !talkspurt) {
        ++counts_.gaps;
        counts_.filled += static_cast<std::uint64_t>(fillRun_);
        if (fillRun_ >= 2)
            ++counts_.longGaps;
        counts_.longestGap = std::max(counts_.longestGap, fillRun_);
    }
    afterVoice_ = true;
    fadeFrames_ = 0;
    fillRun_ = 0;
    fadeIn_ = false;
    lastPlayed_ = frame;
    ++counts_.played;
}

VoicePlayout::Output VoicePlayout::Next(Clock::time_point time, AudioFrame& frame)
{
    std::lock_guard guard(lock_);
    const std::int64_t now = Samples(time);
    Forget(now);
    if (!decoder_) {
        frame.fill(0);
        return Output::Idle;
    }
    if (!decoded_.empty()) {
        // The further frames of a packet that held several.
        frame = decoded_.front();
        decoded_.pop_front();
        PlayedVoice(frame, false);
        return Output::Voice;
    }
    if (const std::int64_t quickest = QuickestOffset(); playing_ && !waiting_.empty() && quickest != Unknown) {
        if (waiting_.begin()->first - due_ > settings_.maxFrames * FrameSamples) {
            // The sender's timestamps went far ahead: on from there.
            due_ = waiting_.begin()->first;
        } else if (now - due_ - quickest > (settings_.maxFrames + 1) * FrameSamples) {
            // Far behind, as after a long stall of this machine: the delay
            // goes back to the target at once, over the ceiling it may not
            // stay.
            const std::int64_t skipped = (now - due_ - Target()) / FrameSamples;
            if (skipped > 0) {
                due_ += skipped * FrameSamples;
                counts_.shortened += static_cast<std::uint64_t>(skipped);
                waiting_.erase(waiting_.begin(), waiting_.lower_bound(due_));
                fadeIn_ = true;
            }
        }
    }
    Output output = Output::Filled;
    if (playing_ || TryStart(now)) {
        if (TakeVoice(now, frame, output))
            return output;
        const std::int64_t quickest = QuickestOffset();
        const std::int64_t delay = now - due_;
        if (waiting_.empty()) {
            // The voice ran dry: wait for the frame due, however long (a
            // sender that pauses goes on with it). Once it comes, the delay
            // is taken against the voice that follows, and the ceiling holds.
            ++dryFrames_;
            waited_ = true;
            if (quickest != Unknown && delay - quickest < settings_.maxFrames * FrameSamples)
                ++counts_.lengthened;
        } else if (delay < Target()) {
            // The frame due is missing and the delay is below the target:
            // wait for it a frame longer.
            ++counts_.lengthened;
        } else if (waited_) {
            // It was waited for while nothing came, and now later frames came
            // without it: lost. Its time goes by filled, and so do at once as
            // many of the missing frames after it as the wait put the delay
            // beyond the target.
            const std::int64_t beyond = (delay - Target()) / FrameSamples;
            due_ = std::min(waiting_.begin()->first, due_ + (1 + std::max<std::int64_t>(0, beyond)) * FrameSamples);
        } else {
            // Lost or late: its time goes by filled; the decoder still takes
            // it if it comes before the frame after it is played.
            due_ += FrameSamples;
        }
    }
    Fill(frame);
    if (fillRun_ > PauseFrames || (!playing_ && !afterVoice_)) {
        // The voice paused: what follows starts anew, and the fill was no gap.
        if (playing_)
            Restart();
        fillRun_ = 0;
        afterVoice_ = false;
        output = Output::Idle;
    }
    return output;
}

void VoicePlayout::SpeakerRanDry()
{
    std::lock_guard guard(lock_);
    fadeIn_ = true;
}

VoicePlayout::Counts VoicePlayout::GetCounts() const
{
    std::lock_guard guard(lock_);
    return counts_;
}

int VoicePlayout::DelayMs() const
{
    std::lock_guard guard(lock_);
    return delayMs_;
}

int VoicePlayout::TargetMs() const
{
    std::lock_guard guard(lock_);
    return targetMs_;
}

std::string VoicePlayout::Summary() const
{
    const Counts counts = GetCounts();
    const int delay = DelayMs();
    const int target = TargetMs();
    char text[512];
    std::snprintf(text, sizeof text,
                  "voice received: %.1f s played, %llu gaps filled (%llu of 60 ms or more, the longest %d ms), "
                  "%llu frames left out and %llu waited for to follow the jitter, %llu of %llu packets late, "
                  "delay %d ms (aimed at %d ms), the decoder started anew %llu times",
                  static_cast<double>(counts.played) * kFrameMilliseconds / 1000,
                  static_cast<unsigned long long>(counts.gaps), static_cast<unsigned long long>(counts.longGaps),
                  counts.longestGap * kFrameMilliseconds, static_cast<unsigned long long>(counts.shortened),
                  static_cast<unsigned long long>(counts.lengthened), static_cast<unsigned long long>(counts.late),
                  static_cast<unsigned long long>(counts.packets), delay, target,
                  static_cast<unsigned long long>(counts.decoderResets));
    return text;
}

}  // namespace conferencing::media
