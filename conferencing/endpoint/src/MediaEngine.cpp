#include "conferencing/endpoint/MediaEngine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

namespace conferencing::local {

namespace {

constexpr std::size_t RtpHeaderBytes = 12;
// Seconds between two whole pictures.
constexpr int KeyFrameInterval = 2;
// Voice packets in a row that come too late for the playout before they are
// taken as a sender that started its timestamps again.
constexpr int LateVoiceRestart = 8;
// Voice packets kept for the decoder, which may need them after the jitter
// buffer has let them go: three seconds of voice, more than a player that a
// busy machine starves falls behind.
constexpr std::size_t RecentVoiceKept = 100;
// Lost frames in a row after which the codec's output is silent: concealing
// more changes nothing.
constexpr int ConcealedToSilence = 3;
// Frames over which the voice played last fades out when nothing follows it.
constexpr int GapFadeFrames = 3;
// The highest trade-off between frame rate and quality a peer may ask for.
constexpr int MaxQuality = 31;

// Timestamps compare modulo 2^32.
bool Before(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b) < 0;
}

std::shared_ptr<rtp::RTP_JitterBuffer> NewJitterBuffer(int frames)
{
    return std::make_shared<rtp::RTP_JitterBuffer>(
        static_cast<std::uint32_t>(std::max(1, frames) * media::kFrameSamples));
}

// An RTP packet of one payload; the channel's session gives it its sequence
// number and source.
std::vector<std::uint8_t> RtpPacket(int payloadType, bool marker, std::uint32_t timestamp,
                                    const std::uint8_t* payload, std::size_t size)
{
    std::vector<std::uint8_t> packet(RtpHeaderBytes + size);
    packet[0] = 0x80;
    packet[1] = static_cast<std::uint8_t>(payloadType | (marker ? 0x80 : 0));
    for (int i = 0; i < 4; ++i)
        packet[4 + i] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
    std::copy(payload, payload + size, packet.begin() + RtpHeaderBytes);
    return packet;
}

// The fields of a received RTP packet; false when it is too short or not
// version 2.
struct RtpView {
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    bool marker = false;
    const std::uint8_t* payload = nullptr;
    std::size_t size = 0;
};

bool Read(const std::uint8_t* packet, std::size_t size, RtpView& view)
{
    if (size < RtpHeaderBytes || (packet[0] >> 6) != 2)
        return false;
    std::size_t header = RtpHeaderBytes + 4 * (packet[0] & 0x0F);
    if ((packet[0] & 0x10) != 0) {
        if (size < header + 4)
            return false;
        header += 4 + 4 * ((packet[header + 2] << 8) | packet[header + 3]);
    }
    std::size_t end = size;
    if ((packet[0] & 0x20) != 0 && size > header) {
        const std::size_t padding = packet[size - 1];
        end = padding <= size - header ? size - padding : header;
    }
    if (header > end)
        return false;
    view.marker = (packet[1] & 0x80) != 0;
    view.sequence = static_cast<std::uint16_t>((packet[2] << 8) | packet[3]);
    view.timestamp = static_cast<std::uint32_t>(packet[4]) << 24 | static_cast<std::uint32_t>(packet[5]) << 16 |
                     static_cast<std::uint32_t>(packet[6]) << 8 | packet[7];
    view.payload = packet + header;
    view.size = end - header;
    return true;
}

}  // namespace

MediaEngine::MediaEngine(MediaSettings settings, MediaReports& reports)
    : settings_(std::move(settings)), reports_(reports)
{
}

MediaEngine::~MediaEngine()
{
    Stop();
}

void MediaEngine::Attach(CallStack& stack)
{
    stack_ = &stack;
    voiceSender_ = std::thread([this] { VoiceSender(); });
    voicePlayer_ = std::thread([this] { VoicePlayer(); });
    videoSender_ = std::thread([this] { VideoSender(); });
}

void MediaEngine::Stop()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (voiceSender_.joinable())
        voiceSender_.join();
    if (voicePlayer_.joinable())
        voicePlayer_.join();
    if (videoSender_.joinable())
        videoSender_.join();
    {
        std::lock_guard guard(microphoneLock_);
        microphone_.reset();
    }
    std::lock_guard guard(speakerLock_);
    speaker_.reset();
}

MediaEngine::Role MediaEngine::RoleOf(const CallStackEvents::Channel& channel)
{
    if (channel.video)
        return channel.incoming ? VideoIn : VideoOut;
    return channel.incoming ? VoiceIn : VoiceOut;
}

void MediaEngine::SetVolume(int channel, int volume)
{
    std::lock_guard guard(lock_);
    for (const Role role : {VoiceOut, VoiceIn})
        if (channel_[role] == channel && channel != 0)
            (role == VoiceOut ? microphoneGain_ : speakerGain_).SetVolume(volume);
}

void MediaEngine::SetPaused(int channel, bool paused)
{
    {
        std::lock_guard guard(lock_);
        for (int role = 0; role < Roles; ++role)
            if (channel_[role] == channel && channel != 0) {
                paused_[role] = paused;
                if (role == VoiceOut)
                    microphoneGain_.SetMute(paused);
                if (role == VoiceIn)
                    speakerGain_.SetMute(paused);
            }
    }
    changed_.notify_all();
}

void MediaEngine::SetImageQuality(int channel, int quality)
{
    int call = 0;
    {
        std::lock_guard guard(lock_);
        if (channel == 0 || channel_[VideoIn] != channel)
            return;
        call = call_;
    }
    // H.245 counts the other way: 0 asks for the sharpest pictures.
    VideoRequest request;
    request.kind = VideoRequest::Kind::TradeOff;
    request.value = MaxQuality - std::clamp(quality, 0, MaxQuality);
    if (stack_ != nullptr && !stack_->AskForVideo(call, request))
        Problem("the picture quality could not be asked of the peer");
}

void MediaEngine::OnVideoRequest(int call, const VideoRequest& request)
{
    {
        std::lock_guard guard(lock_);
        if (stopping_ || call != call_)
            return;
    }
    if (request.kind == VideoRequest::Kind::FastUpdate)
        keyFrameAsked_ = true;
    else
        askedQuality_ = MaxQuality - std::clamp(request.value, 0, MaxQuality);
}

bool MediaEngine::OnChannelStarted(int call, const CallStackEvents::Channel& channel)
{
    const Role role = RoleOf(channel);
    {
        std::lock_guard guard(lock_);
        if (stopping_ || (call_ != 0 && call_ != call))
            return false;
        call_ = call;
    }
    bool carrying = true;
    if (role == VoiceOut) {
        auto microphone = std::make_unique<media::AudioCapture>();
        const media::Status opened = microphone->Open(media::DeviceName(settings_.microphone, true));
        Device(LocalDevice::Microphone, opened);
        if (!opened) {
            carrying = false;
        } else {
            std::lock_guard guard(microphoneLock_);
            microphone_ = std::move(microphone);
        }
    } else if (role == VoiceIn) {
        auto speaker = std::make_unique<media::AudioPlayback>();
        auto decoder = std::make_unique<media::G7231Decoder>();
        const media::Status device = speaker->Open(media::DeviceName(settings_.speaker, false), settings_.playoutFrames);
        Device(LocalDevice::Speaker, device);
        media::Status opened = device;
        if (opened && !(opened = decoder->Open()))
            Problem(opened.message());
        if (!opened) {
            carrying = false;
        } else {
            std::lock_guard guard(speakerLock_);
            speaker_ = std::move(speaker);
            voiceDecoder_ = std::move(decoder);
            decoderFresh_ = true;
            levelGuard_ = media::LevelGuard();
        }
    } else if (role == VideoIn) {
        auto decoder = std::make_unique<media::H263Decoder>();
        if (const media::Status opened = decoder->Open(); !opened) {
            Problem(opened.message());
            carrying = false;
        } else {
            std::lock_guard guard(pictureLock_);
            videoDecoder_ = std::move(decoder);
        }
    }
    {
        std::lock_guard guard(lock_);
        channel_[role] = channel.id;
        paused_[role] = false;
        if (role == VoiceIn) {
            jitter_ = NewJitterBuffer(settings_.jitterFrames);
            lateVoice_ = 0;
            recentVoice_.clear();
        }
        if (role == VideoOut) {
            keyFrameAsked_ = false;
            askedQuality_ = -1;
        }
    }
    if (role == VoiceOut) {
        microphoneGain_.SetVolume(media::kMaxVolume);
        microphoneGain_.SetMute(false);
    } else if (role == VoiceIn) {
        speakerGain_.SetVolume(media::kMaxVolume);
        speakerGain_.SetMute(false);
    }
    changed_.notify_all();
    return carrying;
}

void MediaEngine::OnChannelStopped(int call, const CallStackEvents::Channel& channel)
{
    const Role role = RoleOf(channel);
    {
        std::lock_guard guard(lock_);
        if (call != call_ || channel_[role] != channel.id)
            return;
        channel_[role] = 0;
        bool any = false;
        for (const int open : channel_)
            any = any || open != 0;
        if (!any)
            call_ = 0;
    }
    changed_.notify_all();
    // The microphone goes once the sender has read its frame (the sender
    // never sends while it holds it).
    if (role == VoiceOut) {
        std::lock_guard guard(microphoneLock_);
        microphone_.reset();
    } else if (role == VoiceIn) {
        std::lock_guard guard(speakerLock_);
        speaker_.reset();
        voiceDecoder_.reset();
    } else if (role == VideoIn) {
        std::lock_guard guard(pictureLock_);
        videoDecoder_.reset();
    }
}

void MediaEngine::OnPacket(int call, const CallStackEvents::Channel& channel, const std::uint8_t* packet,
                           std::size_t size)
{
    const Role role = RoleOf(channel);
    {
        std::lock_guard guard(lock_);
        if (stopping_ || call != call_ || channel_[role] != channel.id)
            return;
    }
    if (role == VoiceIn) {
        ReceiveVoice(packet, size);
    } else if (role == VideoIn) {
        ReceiveVideo(packet, size);
    }
}

void MediaEngine::ReceiveVoice(const std::uint8_t* packet, std::size_t size)
{
    RtpView view;
    if (!Read(packet, size, view)) {
        Problem("a voice packet that is no RTP packet was dropped");
        return;
    }
    rtp::RTPFrame frame;
    if (!frame.SetSize(static_cast<std::uint32_t>(size)))
        return;
    std::copy(packet, packet + size, frame.bytes);
    frame.payloadSize = static_cast<std::uint32_t>(size) - frame.HeaderSize();
    {
        std::lock_guard guard(lock_);
        if (!jitter_)
            return;
        if (recentVoice_.size() == RecentVoiceKept)
            recentVoice_.pop_front();
        recentVoice_.emplace_back(view.timestamp, std::vector<std::uint8_t>(view.payload, view.payload + view.size));
        // The buffer drops what comes after its time; a run of such packets
        // is a sender that numbers its voice anew: the playout starts again.
        if (!jitter_->Insert(frame)) {
            // The playout waits a frame longer from now on. The decoder may
            // still take the frame (see CatchUpDecoder).
            voiceLate_ = true;
            if (++lateVoice_ < LateVoiceRestart)
                return;
            jitter_ = NewJitterBuffer(settings_.jitterFrames);
            jitter_->Insert(frame);
            recentVoice_.clear();
            recentVoice_.emplace_back(view.timestamp, std::vector<std::uint8_t>(view.payload, view.payload + view.size));
        }
        lateVoice_ = 0;
        if (voiceArrived_ == 0 || Before(newestVoice_, view.timestamp))
            newestVoice_ = view.timestamp;
        ++voiceArrived_;
    }
    changed_.notify_all();
}

int MediaEngine::PlayVoice(std::uint32_t timestamp, const std::uint8_t* payload, std::size_t size, bool start,
                           bool play)
{
    // The frames between the decoder's last and this one that came (the
    // jitter buffer dropped them as late, or threw them away when the player
    // fell behind).
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> late;
    if (decoderFollows_) {
        std::lock_guard guard(lock_);
        for (const auto& frame : recentVoice_)
            if (!Before(frame.first, decoderNext_) && Before(frame.first, timestamp))
                late.push_back(frame);
    }
    std::sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return Before(a.first, b.first); });
    std::vector<media::AudioFrame> frames;
    {
        std::lock_guard guard(speakerLock_);
        if (!speaker_ || !voiceDecoder_)
            return -1;
        if (decoderFollows_) {
            CatchUpDecoder(timestamp, late);
        } else if (!start || !decoderFresh_) {
            // The decoder takes this frame without those before it: only a
            // fresh decoder on the sender's first frame is in step with the
            // sender's state. Otherwise (the first frames never came, or the
            // sender's numbering started anew) the output is held down as
            // after a loss until the voice pauses.
            levelGuard_.Lost();
        }
        decoderFresh_ = false;
        const media::Status decoded = voiceDecoder_->Decode(payload, size, frames);
        decoderFollows_ = true;
        decoderNext_ = timestamp + static_cast<std::uint32_t>(std::max<std::size_t>(1, frames.size()) * media::kFrameSamples);
        if (!decoded)
            Problem(decoded.message());
        if (!play)
            return static_cast<int>(frames.size());
        // What decoded before a fault still plays.
        media::Status written;
        for (media::AudioFrame& frame : frames) {
            levelGuard_.Apply(frame);
            lastPlayed_ = frame;
            gapFrames_ = 0;
            speakerGain_.Apply(frame);
            if (!(written = speaker_->Write(frame)))
                break;
        }
        if (written)
            return static_cast<int>(frames.size());
        Device(LocalDevice::Speaker, written);
        speaker_.reset();
    }
    StoppedCarrying(VoiceIn);
    return -1;
}

void MediaEngine::CatchUpDecoder(std::uint32_t timestamp,
                                 const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& late)
{
    // G.723.1 predicts each frame's excitation from the frames before it. A
    // decoder whose state left the sender's (a frame missed or concealed)
    // does not find it again on a steady sound: the difference grows with
    // each frame until the output clips, far above the sent level. So every
    // frame that came reaches the decoder in order, even after its time has
    // passed at the speaker, and only those that never came are concealed
    // (after which the level guard holds the output down until the voice
    // pauses).
    std::vector<media::AudioFrame> discarded;
    int concealed = 0;
    auto next = late.begin();
    for (std::uint32_t at = decoderNext_; Before(at, timestamp);) {
        while (next != late.end() && Before(next->first, at))
            ++next;
        if (next != late.end() && next->first == at) {
            discarded.clear();
            voiceDecoder_->Decode(next->second.data(), next->second.size(), discarded);
            at += static_cast<std::uint32_t>(std::max<std::size_t>(1, discarded.size()) * media::kFrameSamples);
            concealed = 0;
            ++next;
        } else if (concealed < ConcealedToSilence) {
            voiceDecoder_->Conceal(discarded);
            levelGuard_.Lost();
            at += media::kFrameSamples;
            ++concealed;
        } else if (next != late.end()) {
            at = next->first;
        } else {
            break;
        }
    }
}

void MediaEngine::FillGap()
{
    media::AudioFrame frame{};
    if (gapFrames_ < GapFadeFrames) {
        // A gain falling linearly from the frame's first sample to its last,
        // reaching 0 at the end of the last faded frame.
        constexpr int Span = GapFadeFrames * media::kFrameSamples;
        for (int i = 0; i < media::kFrameSamples; ++i) {
            const int remaining = Span - gapFrames_ * media::kFrameSamples - i;
            frame[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(lastPlayed_[static_cast<std::size_t>(i)] * remaining / Span);
        }
        ++gapFrames_;
    }
    speakerGain_.Apply(frame);
    std::lock_guard guard(speakerLock_);
    if (speaker_)
        speaker_->Write(frame);
}

void MediaEngine::VoicePlayer()
{
    try {
        using Clock = std::chrono::steady_clock;
        constexpr auto FrameTime = std::chrono::milliseconds(media::kFrameMilliseconds);
        rtp::RTPFrame frame;
        frame.Allocate(2048);
        std::shared_ptr<rtp::RTP_JitterBuffer> jitter;
        // The timestamp due next at the speaker, once the playout follows
        // the sender's timestamps, and the time it is taken out.
        std::uint32_t due = 0;
        bool following = false;
        // Whether due holds for this buffer's voice, also while the playout
        // waits for the sender.
        bool played = false;
        Clock::time_point tick = Clock::now();
        for (;;) {
            std::uint32_t newest = 0;
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return stopping_ || (channel_[VoiceIn] != 0 && jitter_); });
                if (stopping_)
                    return;
                if (jitter_ != jitter) {
                    jitter = jitter_;
                    following = false;
                    played = false;
                    // A new channel or a sender that numbers its voice anew.
                    decoderFollows_ = false;
                    gapFrames_ = GapFadeFrames;
                }
                if (following) {
                    // A frame's time goes by; after a stall the playout goes
                    // on from now rather than hurrying.
                    changed_.wait_until(guard, tick, [&] { return stopping_ || jitter_ != jitter; });
                    if (stopping_)
                        return;
                    if (jitter_ != jitter)
                        continue;
                    tick = std::max(tick + FrameTime, Clock::now() - 4 * FrameTime);
                }
                newest = newestVoice_;
            }
            // Voice that came too late for its time: the playout holds back
            // a frame (the gap filled at the speaker, nothing to the
            // decoder), so that the voice after it finds more time in the
            // buffer.
            const std::uint32_t most =
                static_cast<std::uint32_t>(std::max(settings_.jitterFrames, settings_.maxJitterFrames)) *
                media::kFrameSamples;
            if (following && voiceLate_.exchange(false) && jitter->GetDelay() < most) {
                jitter->SetDelay(std::min(most, jitter->GetDelay() + media::kFrameSamples));
                FillGap();
                continue;
            }
            // Until the playout follows the sender, whatever waits is due.
            jitter->ReadData(following ? due : newest, frame);
            if (frame.payloadSize == 0) {
                if (!following || jitter->IsPreBuffering()) {
                    // Nothing to play: wait for the sender. Voice that ran dry
                    // while it played waits for more from now on.
                    if (following) {
                        jitter->SetDelay(std::min(most, jitter->GetDelay() + 2 * media::kFrameSamples));
                    }
                    following = false;
                    std::unique_lock guard(lock_);
                    const std::uint64_t arrived = voiceArrived_;
                    changed_.wait(guard, [&] { return stopping_ || voiceArrived_ != arrived || jitter_ != jitter; });
                    continue;
                }
                // The frame due is lost or late: the speaker plays the gap
                // filled; the decoder waits for the frame (or conceals it
                // when the next comes without it).
                due += media::kFrameSamples;
                FillGap();
                continue;
            }
            const std::uint32_t timestamp = frame.Timestamp();
            RtpView view;
            // A packet that came twice, or after its time had passed (the
            // speaker filled its time), does not play and takes no frame's
            // time; the decoder still takes one it has not had, so that its
            // state goes on with the sender's.
            const bool read = Read(frame.bytes, frame.PacketSize(), view);
            if (!read || (played && Before(timestamp, due))) {
                if (read && decoderFollows_ && !Before(timestamp, decoderNext_))
                    PlayVoice(timestamp, view.payload, view.size, view.marker, false);
                if (following)
                    tick -= FrameTime;
                continue;
            }
            if (!following)
                tick = Clock::now() + FrameTime;
            following = true;
            played = true;
            const int frames = PlayVoice(timestamp, view.payload, view.size, view.marker, true);
            due = timestamp + static_cast<std::uint32_t>(std::max(1, frames) * media::kFrameSamples);
            tick += (std::max(1, frames) - 1) * FrameTime;
            if (frames < 0) {
                // No speaker: wait for the next channel.
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return stopping_ || jitter_ != jitter; });
            }
        }
    } catch (const std::exception& error) {
        Problem(std::string("the voice player stopped: ") + error.what());
    }
}

void MediaEngine::ReceiveVideo(const std::uint8_t* packet, std::size_t size)
{
    RtpView view;
    if (!Read(packet, size, view)) {
        Problem("a video packet that is no RTP packet was dropped");
        return;
    }
    std::optional<media::VideoFrame> picture;
    {
        std::lock_guard guard(pictureLock_);
        if (!videoDecoder_)
            return;
        if (const media::Status added =
                videoDecoder_->Add(view.payload, view.size, view.sequence, view.timestamp, view.marker, picture);
            !added)
            Problem(added.message());
    }
    bool paused = false;
    {
        std::lock_guard guard(lock_);
        paused = paused_[VideoIn];
    }
    if (picture && !paused)
        reports_.OnPicture(true, *picture);
}

std::pair<int, int> MediaEngine::WaitForChannel(Role role)
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return stopping_ || (channel_[role] != 0 && !paused_[role]); });
    if (stopping_)
        return {0, 0};
    return {call_, channel_[role]};
}

void MediaEngine::VoiceSender()
{
    try {
        media::G7231Encoder encoder;
        bool encoderOpen = false;
        std::vector<std::uint8_t> payload;
        std::uint32_t timestamp = 0;
        int sendingOn = 0;
        for (;;) {
            const auto [call, channel] = WaitForChannel(VoiceOut);
            if (call == 0)
                return;
            media::AudioFrame frame;
            media::Status read;
            bool reading = false;
            bool failed = false;
            {
                std::lock_guard guard(microphoneLock_);
                if (microphone_) {
                    read = microphone_->Read(frame, 500);
                    reading = read || read.error() == media::MediaError::Timeout;
                    if (!reading) {
                        Device(LocalDevice::Microphone, read);
                        microphone_.reset();
                        failed = true;
                    }
                }
            }
            if (failed)
                StoppedCarrying(VoiceOut);
            if (!reading) {
                // Nothing to send with on this channel: wait for the next.
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&, was = channel] { return stopping_ || channel_[VoiceOut] != was; });
                continue;
            }
            if (!read)
                continue;
            // Each channel's voice starts from a fresh encoder, as the peer's
            // decoder for it does: the first frame's state is then the same
            // on both sides.
            if (!encoderOpen || channel != sendingOn) {
                if (const media::Status opened = encoder.Open(); !opened) {
                    Problem(opened.message());
                    std::lock_guard guard(microphoneLock_);
                    microphone_.reset();
                    continue;
                }
                encoderOpen = true;
            }
            microphoneGain_.Apply(frame);
            if (const media::Status coded = encoder.Encode(frame, payload); !coded) {
                Problem(coded.message());
                continue;
            }
            // A talkspurt starts with each channel.
            const bool first = sendingOn != channel;
            sendingOn = channel;
            const std::vector<std::uint8_t> packet =
                RtpPacket(media::kG7231PayloadType, first, timestamp, payload.data(), payload.size());
            timestamp += media::kFrameSamples;
            stack_->Send(call, false, packet.data(), packet.size());
        }
    } catch (const std::exception& error) {
        Problem(std::string("the voice sender stopped: ") + error.what());
    }
}

void MediaEngine::VideoSender()
{
    try {
        using Clock = std::chrono::steady_clock;
        std::unique_ptr<media::VideoSource> source;
        media::H263Encoder encoder;
        bool encoderOpen = false;
        media::VideoFrame frame(settings_.videoFormat);
        std::vector<media::VideoPacket> packets;
        const auto interval = std::chrono::microseconds(1000000 / std::max(1, settings_.frameRate));
        const std::uint32_t step = static_cast<std::uint32_t>(media::kVideoClockRate / std::max(1, settings_.frameRate));
        std::uint32_t timestamp = 0;
        Clock::time_point due = Clock::now();
        int sendingOn = 0;
        int sinceKeyFrame = 0;
        for (;;) {
            const auto [call, channel] = WaitForChannel(VideoOut);
            if (call == 0)
                return;
            // Each channel starts with a whole picture, and a whole one follows
            // every few seconds: the pictures sent before the peer's relay was
            // up are lost, and a lost packet spoils the pictures after it.
            if (encoderOpen && (channel != sendingOn || keyFrameAsked_.exchange(false) ||
                                ++sinceKeyFrame >= KeyFrameInterval * settings_.frameRate)) {
                encoder.RequestKeyFrame();
                sinceKeyFrame = 0;
            }
            // A new channel sends every picture until its peer asks otherwise.
            if (encoderOpen && channel != sendingOn)
                encoder.SetTradeOff(0);
            sendingOn = channel;
            if (!source) {
                media::Status status;
                source = media::OpenVideoSource(settings_.camera, settings_.videoFormat, status);
                Device(LocalDevice::Camera, status, "the test pattern is sent");
            }
            if (!encoderOpen) {
                media::H263EncoderSettings coding;
                coding.format = source->Format();
                coding.frameRate = settings_.frameRate;
                if (const media::Status opened = encoder.Open(coding); !opened) {
                    // Without a coder no picture goes out: wait for the end.
                    Problem(opened.message());
                    std::unique_lock guard(lock_);
                    changed_.wait(guard, [&] { return stopping_; });
                    return;
                }
                encoderOpen = true;
            }
            // The quality the peer asked for, from this picture on.
            if (const int quality = askedQuality_.exchange(-1); quality >= 0)
                encoder.SetTradeOff(quality);
            if (const media::Status grabbed = source->Grab(frame); !grabbed) {
                Device(LocalDevice::Camera, grabbed, "the test pattern is sent");
                source = std::make_unique<media::TestPattern>(settings_.videoFormat);
                continue;
            }
            reports_.OnPicture(false, frame);
            if (const media::Status coded = encoder.Encode(frame, packets); !coded) {
                Problem(coded.message());
            } else {
                for (const media::VideoPacket& coded : packets) {
                    const std::vector<std::uint8_t> packet = RtpPacket(media::kH263PayloadType, coded.marker, timestamp,
                                                                       coded.bytes.data(), coded.bytes.size());
                    stack_->Send(call, true, packet.data(), packet.size());
                }
            }
            timestamp += step;
            // The pictures keep their rate; a late one does not bring the
            // next ones forward.
            due += interval;
            const Clock::time_point now = Clock::now();
            if (due < now)
                due = now;
            std::unique_lock guard(lock_);
            changed_.wait_until(guard, due, [&] { return stopping_; });
        }
    } catch (const std::exception& error) {
        Problem(std::string("the video sender stopped: ") + error.what());
    }
}

void MediaEngine::Problem(const std::string& text)
{
    reports_.OnMediaProblem(text);
}

void MediaEngine::StoppedCarrying(Role role)
{
    CallStackEvents::Channel channel;
    int call = 0;
    {
        std::lock_guard guard(lock_);
        call = call_;
        channel.id = channel_[role];
    }
    if (call == 0 || channel.id == 0)
        return;
    channel.video = role == VideoOut || role == VideoIn;
    channel.incoming = role == VoiceIn || role == VideoIn;
    channel.carrying = false;
    reports_.OnChannelIdle(call, channel);
}

void MediaEngine::Device(LocalDevice device, const media::Status& status, const std::string& consequence)
{
    if (status) {
        reports_.OnDeviceState(device, {});
        return;
    }
    const std::string text = consequence.empty() ? status.message() : status.message() + ": " + consequence;
    Problem(text);
    reports_.OnDeviceState(device, text);
}

}  // namespace conferencing::local
