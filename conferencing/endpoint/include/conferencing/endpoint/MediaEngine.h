#pragma once

#include <atomic>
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
#include "conferencing/media/LevelGuard.h"
#include "conferencing/media/VideoSource.h"
#include "conferencing/endpoint/CallStack.h"
#include "conferencing/endpoint/DeviceSettings.h"
#include "h323/RTP_JitterBuffer.h"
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
    // How far (in 30 ms frames) received voice may lag behind the newest
    // packet before it is dropped as late; playout starts once half of it
    // has arrived. It grows by a frame each time voice comes too late, and
    // by two each time it runs dry, up to the most.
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
    // An open channel no longer carries anything: its device stopped.
    virtual void OnChannelIdle(int call, const CallStackEvents::Channel& channel) = 0;

protected:
    ~MediaReports() = default;
};

// Carries the voice and video of the call whose channels are open: the
// microphone's frames coded in G.723.1 on the voice transmit channel, the
// voice that arrives put in timestamp order by the stack's jitter buffer and
// played out decoded at the voice's pace, pictures of the camera (or the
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
    void VideoSender();
    void ReceiveVoice(const std::uint8_t* packet, std::size_t size);
    // Brings the decoder up to the frame of `timestamp`: the frames before it
    // that came but were not played (`late`, oldest first) are decoded, the
    // others concealed; nothing of it plays. Under the speaker's lock.
    void CatchUpDecoder(std::uint32_t timestamp,
                        const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& late);
    // Decodes one packet's frames after those before it; they go to the
    // speaker when `play`, else only the decoder's state follows them. The
    // number of frames, or -1 without a speaker. `start`: the packet begins
    // a talkspurt (its marker bit).
    int PlayVoice(std::uint32_t timestamp, const std::uint8_t* payload, std::size_t size, bool start, bool play);
    // Fills a frame's time at the speaker when no voice is there for it: the
    // frame played last once more, fading out over a few frames. The decoder
    // is left alone, so that the frame can still reach it if it comes late.
    void FillGap();
    void ReceiveVideo(const std::uint8_t* packet, std::size_t size);
    // The call and channel of the role once it is open and not paused; both 0
    // once the engine stops.
    std::pair<int, int> WaitForChannel(Role role);
    void Problem(const std::string& text);
    // Tells that the role's open channel carries nothing from now on.
    void StoppedCarrying(Role role);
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
    // channel, and the packets that went in.
    std::shared_ptr<rtp::RTP_JitterBuffer> jitter_;
    std::uint64_t voiceArrived_ = 0;
    // The newest timestamp received, and how many packets in a row came too
    // late (a sender that started its timestamps again).
    std::uint32_t newestVoice_ = 0;
    int lateVoice_ = 0;
    // A packet came after its time since the player last looked.
    std::atomic<bool> voiceLate_{false};
    // The payloads of the newest voice packets by timestamp, for the decoder
    // (its state must follow every frame the sender coded that came, also
    // those the jitter buffer drops; see CatchUpDecoder).
    std::deque<std::pair<std::uint32_t, std::vector<std::uint8_t>>> recentVoice_;

    // Volume and mute of each direction of voice, applied to the frames.
    media::Gain microphoneGain_;
    media::Gain speakerGain_;

    // The speaker and the voice decoder, used by the receive channel's
    // thread; the lock keeps them while a frame goes in.
    std::mutex speakerLock_;
    std::unique_ptr<media::AudioPlayback> speaker_;
    std::unique_ptr<media::G7231Decoder> voiceDecoder_;
    // Whether the decoder has taken no frame yet; under the speaker's lock.
    bool decoderFresh_ = false;
    // The voice player's own: the timestamp the decoder takes next (while
    // decoderFollows_), the frame played last and how often in a row it was
    // played again for a gap, and the guard of the level after a loss (also
    // under the speaker's lock, as a new channel starts it anew).
    bool decoderFollows_ = false;
    std::uint32_t decoderNext_ = 0;
    media::AudioFrame lastPlayed_{};
    int gapFrames_ = 0;
    media::LevelGuard levelGuard_;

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
