#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "conferencing/media/Audio.h"
#include "conferencing/media/G7231.h"
#include "conferencing/media/H263.h"
#include "conferencing/media/VideoSource.h"
#include "conferencing/endpoint/CallStack.h"

namespace conferencing::local {

// The devices the conferencing application uses.
struct MediaSettings {
    // ALSA names as conferencing::media::DeviceName takes them ("" is the
    // default device).
    std::string microphone;
    std::string speaker;
    // The camera's device node; "" takes the first camera, and with none the
    // test pattern stands in.
    std::string camera;
    media::VideoFormat videoFormat = media::VideoFormat::QCIF;
    int frameRate = 10;
    // Voice frames queued before playback starts (the playout delay).
    int playoutFrames = media::AudioPlayback::kDefaultPlayoutFrames;
};

// What the media tells, from its threads and the stack's.
class MediaReports {
public:
    // A device or codec failed, or a peer sent what does not decode; the
    // text says which and why.
    virtual void OnMediaProblem(const std::string& text) = 0;
    // A picture to show: the local one as it is sent, or the peer's.
    virtual void OnPicture(bool remote, const media::VideoFrame& picture) = 0;

protected:
    ~MediaReports() = default;
};

// Carries the voice and video of the call whose channels are open: the
// microphone's frames coded in G.723.1 on the voice transmit channel, the
// voice that arrives decoded into the speaker through a small playout
// buffer, pictures of the camera (or the test pattern) coded in H.263 on the
// video transmit channel, and the peer's pictures decoded for the windows.
// One call carries media at a time: the first whose channel opens.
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

    bool OnChannelStarted(int call, const CallStackEvents::Channel& channel) override;
    void OnChannelStopped(int call, const CallStackEvents::Channel& channel) override;
    void OnPacket(int call, const CallStackEvents::Channel& channel, const std::uint8_t* packet,
                  std::size_t size) override;

private:
    enum Role { VoiceOut, VoiceIn, VideoOut, VideoIn, Roles };
    static Role RoleOf(const CallStackEvents::Channel& channel);

    void VoiceSender();
    void VideoSender();
    void ReceiveVoice(const std::uint8_t* payload, std::size_t size);
    void ReceiveVideo(const std::uint8_t* packet, std::size_t size);
    // The call and channel of the role once it is open and not paused; both 0
    // once the engine stops.
    std::pair<int, int> WaitForChannel(Role role);
    void Problem(const std::string& text);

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
    // The latest voice packet decoded, by its RTP sequence number.
    std::uint16_t voiceSequence_ = 0;
    bool voiceSequenceKnown_ = false;

    // Volume and mute of each direction of voice, applied to the frames.
    media::Gain microphoneGain_;
    media::Gain speakerGain_;

    // The speaker and the voice decoder, used by the receive channel's
    // thread; the lock keeps them while a frame goes in.
    std::mutex speakerLock_;
    std::unique_ptr<media::AudioPlayback> speaker_;
    std::unique_ptr<media::G7231Decoder> voiceDecoder_;

    std::mutex pictureLock_;
    std::unique_ptr<media::H263Decoder> videoDecoder_;

    // The microphone, opened when its channel starts; the voice sender reads
    // it under the lock and closes it once the channel has gone.
    std::mutex microphoneLock_;
    std::unique_ptr<media::AudioCapture> microphone_;

    std::thread voiceSender_;
    std::thread videoSender_;
};

}  // namespace conferencing::local
