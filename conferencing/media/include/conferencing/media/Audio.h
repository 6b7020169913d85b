#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "conferencing/media/Status.h"

namespace conferencing::media {

// Voice is carried as 8 kHz mono signed 16-bit samples in frames of 30 ms,
// the frame of the G.723.1 codec.
constexpr int kSampleRate = 8000;
constexpr int kFrameSamples = 240;
constexpr int kFrameMilliseconds = 30;
using AudioFrame = std::array<std::int16_t, kFrameSamples>;

// A frame's level (the RMS of its samples), and the level under which a
// frame counts as quiet: whatever is done to such a frame (left out,
// stretched) is not heard.
double FrameLevel(const AudioFrame& frame);
constexpr double kQuietLevel = 100;

// Volumes are those of the engine's mixer and the kit's channels: 0 (silent)
// to kMaxVolume (full level, the samples as they are).
constexpr int kMaxVolume = 65535;

// Volume and mute of one direction, applied as a gain on the samples. Safe to
// change from any thread while another applies it.
class Gain {
public:
    void SetVolume(int volume);  // clamped to 0..kMaxVolume
    int Volume() const { return volume_.load(); }
    void SetMute(bool mute) { mute_.store(mute); }
    bool Mute() const { return mute_.load(); }
    // Scales the samples in place (saturating); a muted gain leaves silence.
    void Apply(AudioFrame& frame) const { Apply(frame.data(), frame.size()); }
    void Apply(std::int16_t* samples, std::size_t count) const;

private:
    std::atomic<int> volume_{kMaxVolume};
    std::atomic<bool> mute_{false};
};

// The ALSA name of a device as the settings give it: "default" when none; a
// wave device's name as the engine lists it ("<card>: <pcm>") becomes that
// PCM with format conversion ("plughw:<card>,<device>"); any other text is
// taken as an ALSA name ("pulse", "plughw:1,0", ...).
std::string DeviceName(const std::string& configured, bool capture);

// The microphone: an ALSA capture device read one frame at a time. The frame
// is read on the caller's thread; Close may come from another thread once
// Read has returned.
class AudioCapture {
public:
    AudioCapture();
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Opens the ALSA device `device` (see DeviceName) at 8 kHz mono S16 with 30 ms periods.
    // A missing device gives DeviceMissing with a text naming it. The
    // stream's own thread, if the device runs one, is raised as the voice
    // threads are (see RaiseSoundStreamThreads).
    Status Open(const std::string& device);
    bool IsOpen() const;
    // Waits up to `timeoutMs` for one frame; recovers from overruns. The gain
    // (volume and mute) is applied to the frame.
    Status Read(AudioFrame& frame, int timeoutMs = 500);
    void Close();

    Gain& GetGain() { return gain_; }
    void SetVolume(int volume) { gain_.SetVolume(volume); }
    void SetMute(bool mute) { gain_.SetMute(mute); }

private:
    struct Device;
    std::unique_ptr<Device> device_;
    Gain gain_;
};

// The speaker: an ALSA playback device fed one frame at a time through a
// small playout buffer. Playback starts once `playoutFrames` frames are
// queued; after an underrun (no voice for a while) it fills the buffer anew.
// Frames that arrive while the device already holds `maxFrames` are dropped,
// so that the delay stays bounded when the sender's clock runs fast.
class AudioPlayback {
public:
    AudioPlayback();
    ~AudioPlayback();
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;

    static constexpr int kDefaultPlayoutFrames = 2;
    static constexpr int kDefaultMaxFrames = 6;

    // Opens the ALSA device as AudioCapture::Open does, for playback.
    Status Open(const std::string& device, int playoutFrames = kDefaultPlayoutFrames,
                int maxFrames = kDefaultMaxFrames);
    bool IsOpen() const;
    // Applies the gain and queues the frame; never blocks longer than one
    // frame's time.
    Status Write(const AudioFrame& frame) { return Write(frame.data(), kFrameSamples); }
    // The same for a frame played in `count` samples (at most a frame and a
    // half; see ScaleFrame).
    Status Write(const std::int16_t* samples, int count);
    // The samples written that have not sounded yet (0 once it ran dry), at
    // least what its buffer holds; -1 when the device cannot tell.
    long Queued();
    // Waits up to `timeoutMs` until a frame can be queued without a drop
    // (for a producer that runs ahead of the device, such as a file).
    bool WaitForRoom(int timeoutMs);
    // Throws away what is queued and makes the device ready to start again
    // (it starts once it holds its playout frames), for a device that
    // stopped playing what it was given.
    Status Restart();
    // Plays out what is queued, then closes.
    void Drain();
    void Close();

    // Frames dropped because the buffer was full.
    std::uint64_t Dropped() const { return dropped_.load(); }
    // Samples the device took since it was opened.
    std::uint64_t Taken() const { return taken_.load(); }

    Gain& GetGain() { return gain_; }
    void SetVolume(int volume) { gain_.SetVolume(volume); }
    void SetMute(bool mute) { gain_.SetMute(mute); }

private:
    struct Device;
    std::unique_ptr<Device> device_;
    Gain gain_;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> taken_{0};
};

}  // namespace conferencing::media
