#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conferencing/media/Audio.h"
#include "conferencing/media/G7231.h"
#include "conferencing/media/H263.h"
#include "conferencing/media/SpeakerFeed.h"
#include "conferencing/media/VideoSource.h"
#include "conferencing/media/VoicePlayout.h"
#include "conferencing/endpoint/CallStack.h"
#include "conferencing/endpoint/DeviceSettings.h"
#include "platform/conferencing/Endpoint.h"

namespace conferencing::local {

// The devices the conferencing application uses.
struct MediaSettings {
    // ALSA names as conferencing::media::DeviceName takes them ("" is the
    // default device).
    std::string microphone;
    std::string speaker;
    // The camera's device node or card name; "" takes the first camera, and
    // with none the test pattern stands in.
    std::string camera;
    media::VideoFormat videoFormat = media::VideoFormat::QCIF;
    int frameRate = 10;
    // Voice frames queued in the speaker before it starts to play.
    int playoutFrames = media::AudioPlayback::kDefaultPlayoutFrames;
    // The delay (in 30 ms frames) that received voice waits for the jitter
    // before any is known: playout starts once the first packet has waited
    // half of it. From then on the delay follows the jitter seen, up to the
    // most.
    int jitterFrames = 3;
    int maxJitterFrames = 9;

    // The devices the application's settings name.
    void Use(const NamedDevices& named)
    {
        microphone = named.microphone;
        speaker = named.speaker;
        camera = named.camera;
    }
};

// What the media tells, from its threads and the stack's.
class MediaReports {
public:
    // A device or codec failed, or a peer sent what does not decode; the
    // text says which and why.
    virtual void OnMediaProblem(const std::string& text) = 0;
    // A picture to show: the local one as it is sent, or the peer's.
    virtual void OnPicture(bool remote, const media::VideoFrame& picture) = 0;
    // A device of this computer cannot be used (the text names it and says
    // why), or works (an empty text).
    virtual void OnDeviceState(LocalDevice device, const std::string& problem) = 0;
    // An open channel no longer carries anything (its device stopped), or
    // carries again (it is back): `channel.carrying` tells which.
    virtual void OnChannelCarrying(int call, const CallStackEvents::Channel& channel) = 0;
    // What the received voice met, when its channel closes: the gaps, the
    // delay, the speaker running dry.
    virtual void OnMediaNote(const std::string& text) = 0;

protected:
    ~MediaReports() = default;
};

// Carries the voice and video of the call whose channels are open: the
// microphone's frames coded in G.723.1 on the voice transmit channel, the
// voice that arrives put in timestamp order and played out decoded at the
// voice's pace with a delay that follows the jitter (media::VoicePlayout), pictures of the camera (or the
// test pattern) coded in H.263 on the video transmit channel at the quality
// the peer asks for, and the peer's pictures decoded for the windows. One
// call carries media at a time: the first whose channel opens.
class MediaEngine final : public ChannelMedia {
public:
    MediaEngine(MediaSettings settings, MediaReports& reports);
    ~MediaEngine();
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    // Sends through the stack from now on.
    void Attach(CallStack& stack);
    // Ends the senders and closes the devices; the stack's hooks find nothing
    // to do afterwards. Before the stack closes. Stopping twice is harmless.
    void Stop();

    // The object model's writes, by channel: volume 0 to 65535, and pause
    // (mute of a voice channel, a picture that stops).
    void SetVolume(int channel, int volume);
    void SetPaused(int channel, bool paused);
    // The quality of the pictures received on the channel, 0 (faster video)
    // to 31 (better quality): asked of the peer that codes them.
    void SetImageQuality(int channel, int quality);

    bool OnChannelStarted(int call, const CallStackEvents::Channel& channel) override;
    void OnChannelStopped(int call, const CallStackEvents::Channel& channel) override;
    void OnPacket(int call, const CallStackEvents::Channel& channel, const std::uint8_t* packet,
                  std::size_t size) override;
    void OnVideoRequest(int call, const VideoRequest& request) override;

private:
    enum Role { VoiceOut, VoiceIn, VideoOut, VideoIn, Roles };
    static Role RoleOf(const CallStackEvents::Channel& channel);

    void VoiceSender();
    void VoicePlayer();
    // One frame's time of the player: the speaker fed as the feed plans, the
    // user told when it stops taking voice and when it is back, and a
    // speaker that failed opened again. Called with speakerLock_ held.
    void PlayTick(media::SpeakerFeed& feed, media::VoicePlayout& playout, std::chrono::steady_clock::time_point now);
    // Takes the voice of a tick from the playout for no speaker (counted).
    void DropVoice(media::VoicePlayout& playout, std::chrono::steady_clock::time_point now);
    // Closes the speaker and opens it again (none when it does not open).
    // Called with speakerLock_ held.
    void OpenSpeakerAgain();
    void VideoSender();
    void ReceiveVoice(const std::uint8_t* packet, std::size_t size);
    void ReceiveVideo(const std::uint8_t* packet, std::size_t size);
    // The call and channel of the role once it is open and not paused; both 0
    // once the engine stops.
    std::pair<int, int> WaitForChannel(Role role);
    void Problem(const std::string& text);
    // Tells that the role's open channel carries nothing from now on, or
    // carries again.
    void Carrying(Role role, bool carrying);
    // Tells the device's state; a failure is a problem as well.
    void Device(LocalDevice device, const media::Status& status, const std::string& consequence = {});

    MediaSettings settings_;
    MediaReports& reports_;
    CallStack* stack_ = nullptr;

    // Guards the channel table, the settings by channel and stopping_.
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    int call_ = 0;
    int channel_[Roles] = {0, 0, 0, 0};
    bool paused_[Roles] = {false, false, false, false};
    // Received voice waiting for its time, new with each voice receive
    // channel; the player takes its frames.
    std::shared_ptr<media::VoicePlayout> playout_;

    // Volume and mute of each direction of voice, applied to the frames.
    media::Gain microphoneGain_;
    media::Gain speakerGain_;

    // The speaker, used by the voice player; the lock keeps it while a frame
    // goes in. How often it ran dry under this channel's voice (the player
    // came too late to feed it), and how often it stopped taking voice. Its
    // ALSA name, to open it again.
    std::mutex speakerLock_;
    std::unique_ptr<media::AudioPlayback> speaker_;
    std::string speakerName_;
    std::atomic<int> speakerDry_{0};
    std::atomic<int> speakerStuck_{0};
    // Times it played nothing for a quarter of a second and was waited for.
    std::atomic<int> speakerHeldUp_{0};
    // Frames of voice dropped while the speaker was stopped.
    std::atomic<int> voiceDropped_{0};

    std::mutex pictureLock_;
    std::unique_ptr<media::H263Decoder> videoDecoder_;

    // The microphone, opened when its channel starts; the voice sender reads
    // it under the lock and closes it once the channel has gone.
    std::mutex microphoneLock_;
    std::unique_ptr<media::AudioCapture> microphone_;

    // What the peer asked of the pictures sent: a whole one next, and the
    // quality (0 faster video to 31 better quality; -1 not asked).
    std::atomic<bool> keyFrameAsked_{false};
    std::atomic<int> askedQuality_{-1};

    std::thread voiceSender_;
    std::thread voicePlayer_;
    std::thread videoSender_;
};

}  // namespace conferencing::local
