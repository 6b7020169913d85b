/*
 * Carries the sound and pictures of one call at a time between the local devices and the call
 * stack. Three threads run from Attach to Stop: one codes and sends the microphone, one plays
 * received voice at a steady tick, and one codes and sends pictures. Received packets are handled
 * on the thread that delivers them. lock_ guards which channel has each role, and changed_ wakes
 * the threads when that changes. The microphone, the speaker and the video decoder have locks of
 * their own, so that slow work on them does not hold up lock_.
 */
#include "conferencing/endpoint/MediaEngine.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <vector>

#include "conferencing/media/OutgoingVoice.h"
#include "conferencing/media/Realtime.h"
#include "conferencing/media/SpeakerFeed.h"

namespace conferencing::local {

namespace {

// The fixed part of an RTP header, without contributing sources or an extension.
constexpr std::size_t RtpHeaderBytes = 12;
// Seconds between two whole pictures.
constexpr int KeyFrameInterval = 2;
// The highest trade-off between frame rate and quality a peer may ask for.
constexpr int MaxQuality = 31;

// An RTP packet of one payload; the channel's session gives it its sequence
// number and source.
std::vector<std::uint8_t> RtpPacket(int payloadType, bool marker, std::uint32_t timestamp,
                                    const std::uint8_t* payload, std::size_t size)
{
    // The vector starts out zeroed, so the sequence number in bytes 2 and 3 and the source in
    // bytes 8 to 11 stay 0 for the session to fill in.
    std::vector<std::uint8_t> packet(RtpHeaderBytes + size);
    // Version 2 with no padding, extension or contributing sources, which is why the payload can
    // start right at byte 12.
    packet[0] = 0x80;
    // The marker takes the top bit, so the payload type must be below 128: type 4 with the marker
    // gives 0x84.
    packet[1] = static_cast<std::uint8_t>(payloadType | (marker ? 0x80 : 0));
    // Highest byte first, as RTP wants it: the shifts are 24, 16, 8 and 0, so 0x01020304 is
    // written as 1, 2, 3, 4.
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
    // Points into the packet that was read, so a view is good only as long as that packet is.
    const std::uint8_t* payload = nullptr;
    std::size_t size = 0;
};

bool Read(const std::uint8_t* packet, std::size_t size, RtpView& view)
{
    if (size < RtpHeaderBytes || (packet[0] >> 6) != 2)
        return false;
    // The low four bits count contributing sources of 4 bytes each: a first byte of 0x82 gives a
    // header of 12 + 8 = 20 bytes.
    std::size_t header = RtpHeaderBytes + 4 * (packet[0] & 0x0F);
    if ((packet[0] & 0x10) != 0) {
        if (size < header + 4)
            return false;
        // The extension has 4 bytes of its own, the last two of which count the 4-byte words that
        // follow. A count of 1 after a 12-byte header makes it 20. A count that runs past the
        // packet is caught below, where header is compared with end.
        header += 4 + 4 * ((packet[header + 2] << 8) | packet[header + 3]);
    }
    std::size_t end = size;
    if ((packet[0] & 0x20) != 0 && size > header) {
        // The last byte counts the padding, itself included. When it claims more than follows the
        // header, the payload is taken as empty and the packet is not refused: 40 bytes with a
        // 12-byte header and a padding of 30 end at 12.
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

// A voice thread, named for the process's listing, asks to run ahead of
// ordinary work (refused, it runs as it is): on a busy computer the speaker
// runs dry and the microphone overruns while it waits for a processor. It
// blocks on its device or a timer between frames, never spins.
void VoiceThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
    media::RaiseThreadPriority();
}

// Frames of voice as seconds, to a tenth.
std::string SecondsText(int frames)
{
    // Adding 50 rounds to the nearest tenth. With frames of 30 ms, 5 frames are 150 ms, which
    // gives 2 tenths and the text "0.2".
    const int tenths = (frames * media::kFrameMilliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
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

// Call it once: assigning to a std::thread that still runs ends the program. stack_ is set before
// the threads start, because the senders use it without a test.
void MediaEngine::Attach(CallStack& stack)
{
    stack_ = &stack;
    voiceSender_ = std::thread([this] { VoiceSender(); });
    voicePlayer_ = std::thread([this] { VoicePlayer(); });
    videoSender_ = std::thread([this] { VideoSender(); });
}

// stopping_ is set under lock_, so that no thread can test its condition, miss the notice and
// sleep on. The threads are joined before the devices go. The joinable tests let it run twice, or
// without Attach. It must not be called from one of the three threads, which would wait for
// itself.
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

// 0 marks a role without a channel, so a request for channel 0 has to be refused or it would match
// every closed role. The id of a video channel changes nothing.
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
                // A paused outgoing channel also halts its sender in WaitForChannel. A paused
                // incoming voice is still taken from the playout and played muted, so it does not
                // pile up.
                paused_[role] = paused;
                if (role == VoiceOut)
                    microphoneGain_.SetMute(paused);
                if (role == VoiceIn)
                    speakerGain_.SetMute(paused);
            }
    }
    changed_.notify_all();
}

// Only the incoming picture can be asked about; the id of another channel is ignored.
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
    // The best quality, 31, goes out as 0 and the lowest, 0, as 31; 40 is first brought down to
    // 31. lock_ is free by now, since AskForVideo waits for the connection's lock while the
    // stack's callbacks into this class take lock_.
    request.value = MaxQuality - std::clamp(quality, 0, MaxQuality);
    if (stack_ != nullptr && !stack_->AskForVideo(call, request))
        Problem("the picture quality could not be asked of the peer");
}

// Only leaves a note, which VideoSender takes up before its next picture. Requests that come
// closer together than that merge into one, and of several trade-offs the last one counts. The
// value is turned back to this side's scale: a peer's 0 becomes 31.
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

// Claims the engine for the call, opens what the role needs with lock_ free, and then enters the
// channel's id. When a device fails the result is false, but the channel is entered all the same,
// so that it can be stopped like any other. An outgoing video channel opens nothing here, because
// VideoSender opens the camera itself.
bool MediaEngine::OnChannelStarted(int call, const CallStackEvents::Channel& channel)
{
    const Role role = RoleOf(channel);
    {
        std::lock_guard guard(lock_);
        // While call 1 has a channel, one of call 2 is refused. call_ goes back to 0 when the last
        // channel stops.
        if (stopping_ || (call_ != 0 && call_ != call))
            return false;
        call_ = call;
    }
    bool carrying = true;
    std::shared_ptr<media::VoicePlayout> playout;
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
        media::VoicePlayout::Settings delays;
        delays.startFrames = settings_.jitterFrames;
        delays.maxFrames = settings_.maxJitterFrames;
        playout = std::make_shared<media::VoicePlayout>(delays, [this](const std::string& text) { Problem(text); });
        const std::string speakerName = media::DeviceName(settings_.speaker, false);
        const media::Status device = speaker->Open(speakerName, settings_.playoutFrames);
        Device(LocalDevice::Speaker, device);
        media::Status opened = device;
        // The playout is opened only if the speaker was. A failed speaker has already been told of
        // by Device, so only the playout's own failure is reported here.
        if (opened && !(opened = playout->Open()))
            Problem(opened.message());
        if (!opened) {
            carrying = false;
        } else {
            std::lock_guard guard(speakerLock_);
            speaker_ = std::move(speaker);
            // Kept so that OpenSpeakerAgain opens the same device. The counts below start again
            // for each voice channel, as the note at its end is about that channel alone.
            speakerName_ = speakerName;
            speakerDry_ = 0;
            speakerStuck_ = 0;
            speakerHeldUp_ = 0;
            voiceDropped_ = 0;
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
        // Entered only after the device is in place, because the waiting threads start on it. The
        // voice sender would otherwise find no microphone and sit out the whole channel.
        channel_[role] = channel.id;
        paused_[role] = false;
        // Without a speaker playout_ stays null, which keeps VoicePlayer asleep and makes
        // ReceiveVoice drop the packets.
        if (role == VoiceIn)
            playout_ = carrying ? playout : nullptr;
        if (role == VideoOut) {
            // What the peer of an earlier channel asked for does not carry over; -1 means that no
            // quality was asked.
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

// A channel that does not hold its role is ignored, so that closing a refused or replaced one
// cannot stop the one now running.
void MediaEngine::OnChannelStopped(int call, const CallStackEvents::Channel& channel)
{
    const Role role = RoleOf(channel);
    std::shared_ptr<media::VoicePlayout> playout;
    {
        std::lock_guard guard(lock_);
        if (call != call_ || channel_[role] != channel.id)
            return;
        channel_[role] = 0;
        // Moved out so that the player sees the voice is over, while the summary can still be read
        // from it below.
        if (role == VoiceIn)
            playout = std::move(playout_);
        // Another call may use the engine only when no role has a channel left.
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
        {
            std::lock_guard guard(speakerLock_);
            speaker_.reset();
        }
        if (playout)
            reports_.OnMediaNote(playout->Summary() + ", the speaker ran dry " + std::to_string(speakerDry_.load()) +
                                 " times, was held up " + std::to_string(speakerHeldUp_.load()) +
                                 " times, stopped taking voice " + std::to_string(speakerStuck_.load()) + " times (" +
                                 SecondsText(voiceDropped_.load()) + " s of voice not played meanwhile)");
    } else if (role == VideoIn) {
        std::lock_guard guard(pictureLock_);
        videoDecoder_.reset();
    }
}

// Packets of a channel that was refused, replaced or stopped are dropped here. The outgoing roles
// receive nothing.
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
    // Taken before the locks, so that waiting for them does not count as delay of the network.
    const auto arrival = std::chrono::steady_clock::now();
    RtpView view;
    if (!Read(packet, size, view)) {
        Problem("a voice packet that is no RTP packet was dropped");
        return;
    }
    std::shared_ptr<media::VoicePlayout> playout;
    {
        std::lock_guard guard(lock_);
        // The copy keeps the playout alive if the channel stops while the packet is being
        // inserted.
        playout = playout_;
    }
    if (playout)
        playout->Insert(view.timestamp, view.marker, view.payload, view.size, arrival);
}

// Plays one tick of voice each frame's time while a voice channel is open, and sleeps otherwise.
// The try is around the whole body because an exception that leaves a thread's function ends the
// program.
void MediaEngine::VoicePlayer()
{
    try {
        VoiceThread("zarno-voice-in");
        using Clock = std::chrono::steady_clock;
        constexpr auto FrameTime = std::chrono::milliseconds(media::kFrameMilliseconds);
        // What the speaker is fed at each tick, and what is done with a
        // speaker that stops taking voice: see SpeakerFeed.
        media::SpeakerFeed feed(settings_.playoutFrames);
        std::shared_ptr<media::VoicePlayout> playout;
        Clock::time_point tick = Clock::now();
        for (;;) {
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return stopping_ || (channel_[VoiceIn] != 0 && playout_); });
                if (stopping_)
                    return;
                // playout is this thread's own hold on the voice it plays, so comparing it with
                // playout_ shows a new channel without a flag of its own.
                if (playout_ != playout) {
                    // A new channel's voice.
                    playout = playout_;
                    tick = Clock::now();
                    feed.Restart();
                } else {
                    // Running into the time limit is the ordinary case. A stop or a change of
                    // voice wakes it early, and after a change the loop starts over to pick up the
                    // new playout.
                    changed_.wait_until(guard, tick, [&] { return stopping_ || playout_ != playout; });
                    if (stopping_)
                        return;
                    if (playout_ != playout)
                        continue;
                }
            }
            // With frames of 30 ms, a tick due at 1000 ms and played on time puts the next at
            // 1030. If the thread wakes only at 1100, the next is due at 1100 and the ticks missed
            // are not made up.
            const Clock::time_point now = Clock::now();
            // A frame's time goes by; after a stall the playout goes on from
            // now, and takes the delay the stall added back down itself.
            tick = std::max(tick + FrameTime, now);
            // Noted before the tick, so that only a change is reported. Carrying takes lock_ and
            // is therefore called after speakerLock_ is free.
            const bool wasStopped = feed.Stopped();
            {
                std::lock_guard guard(speakerLock_);
                PlayTick(feed, *playout, now);
            }
            // The channel carries nothing while the user is told that the
            // speaker stopped, and carries again once it is back.
            if (feed.Stopped() != wasStopped)
                Carrying(VoiceIn, !feed.Stopped());
        }
    } catch (const std::exception& error) {
        Problem(std::string("the voice player stopped: ") + error.what());
    }
}

// Carries out one tick with speakerLock_ held by the caller. The feed decides from the speaker's
// queue and the playout's surplus delay how many frames to write and whether the device must be
// restarted or reopened; this method does it and tells the feed what came of it.
void MediaEngine::PlayTick(media::SpeakerFeed& feed, media::VoicePlayout& playout,
                           std::chrono::steady_clock::time_point now)
{
    if (!speaker_ && feed.ReopenDue(now)) {
        // The attempt is noted before its outcome is known, so that a failed one counts too when
        // the feed decides on the next.
        feed.ReopenTried(now);
        OpenSpeakerAgain();
    }
    if (!speaker_) {
        // Closed since it failed: the voice of the tick is dropped, so that
        // it does not come late once the speaker is back.
        DropVoice(playout, now);
        return;
    }
    // The delay above the target, in samples: at 8000 samples a second, 60 ms too much is 480.
    const long excess = static_cast<long>(playout.DelayMs() - playout.TargetMs()) * media::kSampleRate / 1000;
    const media::SpeakerFeed::Plan plan = feed.Next(now, speaker_->Queued(), excess);
    // The names cross here: plan.stuck is counted in speakerHeldUp_, and plan.stopped below in
    // speakerStuck_. Only the second is reported as a device problem.
    if (plan.stuck)
        ++speakerHeldUp_;
    if (plan.ranDry)
        ++speakerDry_;
    const std::string named = "the speaker \"" + speakerName_ + "\"";
    if (plan.stopped) {
        ++speakerStuck_;
        Device(LocalDevice::Speaker, {media::MediaError::DeviceFailed, named + " stopped taking voice"});
    }
    if (plan.back) {
        Problem(named + " takes voice again");
        Device(LocalDevice::Speaker, {});
    }
    // A restart that fails turns into a reopening. Either way speaker_ may be null afterwards,
    // which is why it is tested again before anything is written.
    if (plan.step == media::SpeakerFeed::Step::Restart && !speaker_->Restart())
        OpenSpeakerAgain();
    else if (plan.step == media::SpeakerFeed::Step::Reopen)
        OpenSpeakerAgain();
    if (!speaker_) {
        feed.Lost(now);
        DropVoice(playout, now);
        return;
    }
    if (plan.fadeIn)
        playout.SpeakerRanDry();
    if (plan.silent)
        DropVoice(playout, now);  // the speaker is fed silence
    // The speaker keeps a running count, so its value from before the writes is needed to tell the
    // feed what this tick added.
    const std::uint64_t takenBefore = speaker_->Taken();
    media::AudioFrame frame;
    for (int n = 0; n < plan.frames; ++n) {
        if (plan.silent) {
            frame.fill(0);
        } else {
            playout.Next(now, frame);
            speakerGain_.Apply(frame);
        }
        // Only the tick's last frame may be made longer or shorter to correct the delay; the
        // others keep their length. The buffer below has room for the longest stretch.
        const int samples =
            n + 1 == plan.frames ? media::SpeakerFeed::LastFrameSamples(plan, frame) : media::kFrameSamples;
        std::array<std::int16_t, media::kFrameSamples + media::kMaxFrameStretch> scaled;
        media::ScaleFrame(frame, samples, scaled.data());
        if (const media::Status written = speaker_->Write(scaled.data(), samples); !written) {
            // Told once a stop; it is opened again a second later.
            if (!feed.Stopped()) {
                ++speakerStuck_;
                Device(LocalDevice::Speaker, written);
            }
            // The rest of the tick is given up. Later ticks find no speaker and drop their voice
            // until the feed says that a new attempt is due.
            speaker_.reset();
            feed.Lost(now);
            return;
        }
    }
    feed.Fed(static_cast<long>(speaker_->Taken() - takenBefore));
}

// Takes a frame out without playing it, so that the playout keeps up with the time. Only output
// marked as voice is counted as lost.
void MediaEngine::DropVoice(media::VoicePlayout& playout, std::chrono::steady_clock::time_point now)
{
    media::AudioFrame frame;
    if (playout.Next(now, frame) == media::VoicePlayout::Output::Voice)
        ++voiceDropped_;
}

// The old speaker is closed before the new one opens, in case the device takes one user at a time.
// A failure is not reported here; the callers see it from speaker_ staying null. Needs
// speakerLock_.
void MediaEngine::OpenSpeakerAgain()
{
    speaker_.reset();
    auto speaker = std::make_unique<media::AudioPlayback>();
    if (speaker->Open(speakerName_, settings_.playoutFrames))
        speaker_ = std::move(speaker);
}

void MediaEngine::ReceiveVideo(const std::uint8_t* packet, std::size_t size)
{
    RtpView view;
    if (!Read(packet, size, view)) {
        Problem("a video packet that is no RTP packet was dropped");
        return;
    }
    // Stays empty when a packet completes no picture, and then nothing is shown.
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
    // A paused picture is decoded all the same, because later pictures build on it. Only the
    // showing is left out, so the picture is whole as soon as the pause ends.
    bool paused = false;
    {
        std::lock_guard guard(lock_);
        paused = paused_[VideoIn];
    }
    if (picture && !paused)
        reports_.OnPicture(true, *picture);
}

// Blocks until the role has a channel that is not paused. Call and channel are read under one
// lock, so they belong together. A call of 0 tells the sender to end.
std::pair<int, int> MediaEngine::WaitForChannel(Role role)
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return stopping_ || (channel_[role] != 0 && !paused_[role]); });
    if (stopping_)
        return {0, 0};
    return {call_, channel_[role]};
}

// Reads, codes and sends one frame a pass. The microphone sets the pace, since Read waits for the
// next frame.
void MediaEngine::VoiceSender()
{
    try {
        VoiceThread("zarno-voice-out");
        // Coded, numbered and marked where the encoder starts fresh (each
        // channel, each frame that did not go out, a few points of a
        // channel's first seconds), so that the peer's decoder is in step.
        media::OutgoingVoice voice;
        media::OutgoingVoice::Packet packet;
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
                    // A timeout is no failure: the microphone stays open and the loop tries again.
                    // After any other error it is closed, and the channel is reported as carrying
                    // nothing.
                    reading = read || read.error() == media::MediaError::Timeout;
                    if (!reading) {
                        Device(LocalDevice::Microphone, read);
                        microphone_.reset();
                        failed = true;
                    }
                }
            }
            // Told only once microphoneLock_ is free, as Carrying takes lock_.
            if (failed)
                Carrying(VoiceOut, false);
            // Also reached when the microphone never opened. Without the wait the loop would spin,
            // because WaitForChannel returns at once while the channel is open. was copies channel
            // because a structured binding cannot be captured by reference before C++20.
            if (!reading) {
                // Nothing to send with on this channel: wait for the next.
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&, was = channel] { return stopping_ || channel_[VoiceOut] != was; });
                continue;
            }
            if (!read)
                continue;
            if (channel != sendingOn)
                voice.NewChannel();
            sendingOn = channel;
            microphoneGain_.Apply(frame);
            if (const media::Status coded = voice.Code(frame, packet); !coded) {
                Problem(coded.message());
                if (!voice.EncoderOpen()) {
                    // Without an encoder nothing goes out on this channel.
                    std::lock_guard guard(microphoneLock_);
                    // With no microphone the next pass goes into the wait above, until the channel
                    // changes.
                    microphone_.reset();
                }
                continue;
            }
            const std::vector<std::uint8_t> rtp = RtpPacket(media::kG7231PayloadType, packet.marker, packet.timestamp,
                                                            packet.payload.data(), packet.payload.size());
            // Sent with microphoneLock_ free: Send waits for the connection's lock, which may be
            // held by a closing channel that is itself waiting for the microphone. The result goes
            // back to voice, which has to know of a frame that did not go out.
            voice.Sent(stack_->Send(call, false, rtp.data(), rtp.size()));
        }
    } catch (const std::exception& error) {
        Problem(std::string("the voice sender stopped: ") + error.what());
    }
}

// Grabs, shows, codes and sends one picture per interval. The source and the encoder are opened
// when first needed and then kept from one channel to the next.
void MediaEngine::VideoSender()
{
    try {
        using Clock = std::chrono::steady_clock;
        std::unique_ptr<media::VideoSource> source;
        media::H263Encoder encoder;
        bool encoderOpen = false;
        media::VideoFrame frame(settings_.videoFormat);
        std::vector<media::VideoPacket> packets;
        // The max keeps a frame rate of 0 from dividing by zero. At 15 pictures a second the
        // interval is 66666 microseconds, and the step on a clock of 90000 is 6000.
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
                // An encoder not yet open needs no request, since its first picture has none to
                // build on. The count goes up only when neither a new channel nor the peer asks;
                // at 15 pictures a second it reaches its limit at 30.
                encoder.RequestKeyFrame();
                sinceKeyFrame = 0;
            }
            // A new channel sends every picture until its peer asks otherwise.
            if (encoderOpen && channel != sendingOn)
                encoder.SetTradeOff(0);
            sendingOn = channel;
            if (!source) {
                media::Status status;
                // The status tells whether the camera opened; the source is used either way.
                source = media::OpenVideoSource(settings_.camera, settings_.videoFormat, status);
                Device(LocalDevice::Camera, status, "the test pattern is sent");
            }
            if (!encoderOpen) {
                media::H263EncoderSettings coding;
                // Taken from the source, so that the encoder expects the pictures it will really
                // get.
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
                // The test pattern takes the camera's place from here on, for later channels too,
                // since a source is opened only when there is none.
                source = std::make_unique<media::TestPattern>(settings_.videoFormat);
                continue;
            }
            // The user's own picture is shown before it is coded, so it appears even when coding
            // fails.
            reports_.OnPicture(false, frame);
            if (const media::Status coded = encoder.Encode(frame, packets); !coded) {
                Problem(coded.message());
            } else {
                for (const media::VideoPacket& coded : packets) {
                    // All packets of one picture bear the same timestamp, by which the receiver
                    // knows that they belong together.
                    const std::vector<std::uint8_t> packet = RtpPacket(media::kH263PayloadType, coded.marker, timestamp,
                                                                       coded.bytes.data(), coded.bytes.size());
                    stack_->Send(call, true, packet.data(), packet.size());
                }
            }
            // Moves on even when the picture could not be coded, so that the gap shows in the time
            // of the next one.
            timestamp += step;
            // The pictures keep their rate; a late one does not bring the
            // next ones forward.
            due += interval;
            const Clock::time_point now = Clock::now();
            if (due < now)
                due = now;
            std::unique_lock guard(lock_);
            // Waits on changed_ and does not simply sleep, so that Stop need not sit out the
            // interval. Other changes do not cut the wait short.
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

// Reports whether the role's channel now carries anything. Its id is read under lock_, so a
// channel closed meanwhile gives 0 and nothing is reported. The caller must not hold lock_.
void MediaEngine::Carrying(Role role, bool carrying)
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
    channel.carrying = carrying;
    reports_.OnChannelCarrying(call, channel);
}

// Success is reported with an empty text, which tells the receiver that the device works. A
// failure goes out twice, as a problem and as the device's state, with the consequence added after
// a colon if there is one.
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
