/*
 * Moves 30 ms frames of 8 kHz mono voice between the program and ALSA, one class for the
 * microphone and one for the speaker. Both open their device without blocking, configure it the
 * same way and keep it only once every step has succeeded, so a null device_ means closed. A
 * transfer loops over partial reads or writes, waits against a deadline when the device is not
 * ready, and recovers from overruns and underruns in place. The volume and mute are applied on the
 * way through. The speaker side also bounds how much sound it queues and drops a frame rather than
 * let the delay grow.
 */
#include "conferencing/media/Audio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <thread>

#include "conferencing/media/Realtime.h"
#include "corvex/mediasettings/SoundSystem.h"

namespace conferencing::media {

namespace {

using Clock = std::chrono::steady_clock;

std::string AlsaText(int code) { return snd_strerror(code); }

// These codes mean that no such device is there, as opposed to one that is busy or refuses;
// OpenError turns the difference into DeviceMissing or DeviceFailed.
bool IsMissing(int code) { return code == -ENOENT || code == -ENODEV || code == -ENXIO; }

Status OpenError(const std::string& name, const char* kind, int code)
{
    if (IsMissing(code))
        return {MediaError::DeviceMissing, std::string("the ") + kind + " \"" + name + "\" is missing (" + AlsaText(code) + ")"};
    return {MediaError::DeviceFailed, std::string("the ") + kind + " \"" + name + "\" did not open (" + AlsaText(code) + ")"};
}

// Sets 8 kHz mono S16 with 30 ms periods and a buffer of `periods` periods.
int Configure(snd_pcm_t* pcm, unsigned periods, snd_pcm_uframes_t& bufferSize, std::string& what)
{
    // The parameter set starts with all that the device can do and each call below narrows it.
    // Each failure return uses the comma operator: it stores the text in `what`, then returns
    // ALSA's negative code.
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int result = snd_pcm_hw_params_any(pcm, hw);
    if (result < 0)
        return what = "no parameters", result;
    if ((result = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return what = "no interleaved access", result;
    if ((result = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) < 0)
        return what = "no 16-bit samples", result;
    if ((result = snd_pcm_hw_params_set_channels(pcm, hw, 1)) < 0)
        return what = "no mono", result;
    unsigned rate = kSampleRate;
    if ((result = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0)
        return what = "no 8 kHz rate", result;
    snd_pcm_uframes_t period = kFrameSamples;
    int direction = 0;
    if ((result = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &direction)) < 0)
        return what = "no 30 ms period", result;
    // With 8 periods this asks for 8 * 240 = 1920 samples, 240 ms. The device may settle on
    // another size, which ALSA writes back into bufferSize, so callers must reckon with the value
    // returned and not the one asked for.
    bufferSize = static_cast<snd_pcm_uframes_t>(kFrameSamples) * periods;
    if ((result = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &bufferSize)) < 0)
        return what = "no buffer", result;
    if ((result = snd_pcm_hw_params(pcm, hw)) < 0)
        return what = "parameters refused", result;
    return 0;
}

// Recovers from an overrun, an underrun or a suspension; false when the
// device cannot go on.
bool Recover(snd_pcm_t* pcm, int code)
{
    return snd_pcm_recover(pcm, code, 1) >= 0;
}

// The time left is cut to whole milliseconds, so less than one counts as none. It is held at 0
// because snd_pcm_wait takes a negative timeout as a wait without end.
int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Waits up to `ms` for the device to be ready; false when it did not get
// ready in time. A device that says it is ready again and again while it
// still takes or gives nothing is waited for a millisecond more each time:
// the voice threads may run at real-time priority, and must never spin.
bool WaitForDevice(snd_pcm_t* pcm, int ms, int& idleWakes)
{
    // Only a timeout ends the wait here. An error from snd_pcm_wait counts as a wake, so that the
    // caller's next read or write meets the error itself and can recover from it.
    if (ms == 0 || snd_pcm_wait(pcm, ms) == 0)
        return false;
    // The first wake costs no sleep. The callers set the count back to 0 whenever samples move, so
    // only wakes without progress are slowed down.
    if (++idleWakes > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

}  // namespace

// The root mean square of the samples: a frame that alternates between 1000 and -1000 has level
// 1000. The sum is kept in a double, as 240 squares of full-scale samples would overflow 32 bits.
double FrameLevel(const AudioFrame& frame)
{
    double sum = 0;
    for (const std::int16_t sample : frame)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / kFrameSamples);
}

void Gain::SetVolume(int volume) { volume_.store(std::clamp(volume, 0, kMaxVolume)); }

// Mute wins over the volume but leaves it stored, so unmuting brings the old level back. The
// volume is read once per call, so a change made meanwhile takes effect at the next call and not
// in the middle of a frame.
void Gain::Apply(std::int16_t* samples, std::size_t count) const
{
    if (mute_.load()) {
        std::fill_n(samples, count, std::int16_t{0});
        return;
    }
    const std::int64_t volume = volume_.load();
    if (volume == kMaxVolume)
        return;
    for (auto& sample : std::span(samples, count)) {
        // The product is formed in 64 bits before the division, which rounds towards zero: at half
        // of kMaxVolume, 1001 becomes 500 and -1001 becomes -500.
        std::int64_t scaled = sample * volume / kMaxVolume;
        sample = static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, -32768, 32767));
    }
}

// A listed name on card 1, device 0 becomes "plughw:1,0"; the plug layer converts rate and format
// for hardware that lacks 8 kHz mono. A name not in the listing is passed on unchanged as an ALSA
// device name.
std::string DeviceName(const std::string& configured, bool capture)
{
    if (configured.empty())
        return "default";
    // A name from the engine's listing of the kernel's PCMs opens that PCM.
    for (const corvex::AlsaPcm& pcm : corvex::AlsaPcms(capture))
        if (pcm.name == configured)
            return "plughw:" + std::to_string(pcm.card) + "," + std::to_string(pcm.device);
    return configured;
}

// Holds a raw handle and has no destructor of its own, so each path that gives up a Device must
// call snd_pcm_close first.
struct AudioCapture::Device {
    snd_pcm_t* pcm = nullptr;
    std::string name;
};

AudioCapture::AudioCapture() = default;
AudioCapture::~AudioCapture() { Close(); }

bool AudioCapture::IsOpen() const { return device_ != nullptr; }

Status AudioCapture::Open(const std::string& device)
{
    Close();
    // Built aside and moved into device_ only when recording runs; a failure on the way leaves the
    // microphone closed.
    auto opened = std::make_unique<Device>();
    opened->name = device.empty() ? "default" : device;
    int result = snd_pcm_open(&opened->pcm, opened->name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (result < 0)
        return OpenError(opened->name, "microphone", result);
    snd_pcm_uframes_t bufferSize = 0;
    std::string what;
    result = Configure(opened->pcm, 8, bufferSize, what);
    if (result >= 0) {
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        snd_pcm_sw_params_current(opened->pcm, sw);
        // Waits end once a whole frame is there, so a reader is not woken for a few samples at a
        // time.
        snd_pcm_sw_params_set_avail_min(opened->pcm, sw, kFrameSamples);
        if ((result = snd_pcm_sw_params(opened->pcm, sw)) < 0)
            what = "software parameters refused";
    }
    // Recording is started here and not by the first read, so sound gathers in the buffer from now
    // on.
    if (result >= 0 && (result = snd_pcm_prepare(opened->pcm)) >= 0 && (result = snd_pcm_start(opened->pcm)) < 0)
        what = "did not start";
    if (result < 0) {
        // The code is classified again because a device can vanish between opening and
        // configuring; that still has to come out as DeviceMissing.
        Status status = OpenError(opened->name, "microphone", result);
        snd_pcm_close(opened->pcm);
        if (status.error() == MediaError::DeviceMissing)
            return status;
        return {MediaError::DeviceFailed, "the microphone \"" + opened->name + "\" cannot record voice: " + what + " (" +
                                              AlsaText(result) + ")"};
    }
    device_ = std::move(opened);
    // Comes after the open, since the sound plugin's thread exists only from then on.
    RaiseSoundStreamThreads();
    return {};
}

// Gathers one frame from as many reads as it takes, say 100 samples and then 140. On a timeout the
// samples already read are gone from the device and are not kept for the next call, so `frame` is
// to be used only on success.
Status AudioCapture::Read(AudioFrame& frame, int timeoutMs)
{
    if (!device_)
        return {MediaError::DeviceFailed, "the microphone is not open"};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    snd_pcm_uframes_t got = 0;
    int idleWakes = 0;
    while (got < kFrameSamples) {
        snd_pcm_sframes_t read = snd_pcm_readi(device_->pcm, frame.data() + got, kFrameSamples - got);
        if (read > 0) {
            got += static_cast<snd_pcm_uframes_t>(read);
            idleWakes = 0;
            continue;
        }
        if (read == -EAGAIN || read == 0) {
            if (!WaitForDevice(device_->pcm, RemainingMs(deadline), idleWakes))
                return {MediaError::Timeout, "the microphone \"" + device_->name + "\" gave no sound"};
            continue;
        }
        // Recovery from an overrun leaves the stream prepared but not running, and it must be
        // started for sound to come in again. A stream resumed after a suspension may already run,
        // hence the look at the state.
        if (!Recover(device_->pcm, static_cast<int>(read)) ||
            (snd_pcm_state(device_->pcm) == SND_PCM_STATE_PREPARED && snd_pcm_start(device_->pcm) < 0))
            return {MediaError::DeviceFailed,
                    "the microphone \"" + device_->name + "\" stopped: " + AlsaText(static_cast<int>(read))};
    }
    gain_.Apply(frame);
    return {};
}

void AudioCapture::Close()
{
    if (device_) {
        snd_pcm_close(device_->pcm);
        device_.reset();
    }
}

struct AudioPlayback::Device {
    snd_pcm_t* pcm = nullptr;
    std::string name;
    // The size the device granted, from which the queued samples are worked out as bufferSize less
    // what is free.
    snd_pcm_uframes_t bufferSize = 0;
    // The most samples to hold, which may be less than the buffer has room for.
    snd_pcm_uframes_t maxQueued = 0;
};

AudioPlayback::AudioPlayback() = default;
AudioPlayback::~AudioPlayback() { Close(); }

bool AudioPlayback::IsOpen() const { return device_ != nullptr; }

Status AudioPlayback::Open(const std::string& device, int playoutFrames, int maxFrames)
{
    Close();
    playoutFrames = std::max(1, playoutFrames);
    // The limit lies at least one frame above the start level: playoutFrames 3 with maxFrames 3
    // gives 4, so playback starts at 720 samples and up to 960 may be held.
    maxFrames = std::max(playoutFrames + 1, maxFrames);
    auto opened = std::make_unique<Device>();
    opened->name = device.empty() ? "default" : device;
    int result = snd_pcm_open(&opened->pcm, opened->name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result < 0)
        return OpenError(opened->name, "speaker", result);
    std::string what;
    result = Configure(opened->pcm, static_cast<unsigned>(maxFrames), opened->bufferSize, what);
    if (result >= 0) {
        // Playback starts once the playout buffer holds its frames, and again
        // after each underrun.
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        snd_pcm_sw_params_current(opened->pcm, sw);
        snd_pcm_sw_params_set_start_threshold(opened->pcm, sw,
                                              static_cast<snd_pcm_uframes_t>(playoutFrames) * kFrameSamples);
        // Waits end when one more frame fits below the most to hold.
        const snd_pcm_uframes_t held = std::min<snd_pcm_uframes_t>(
            opened->bufferSize, static_cast<snd_pcm_uframes_t>(maxFrames) * kFrameSamples);
        // If 1920 samples were granted and 960 may be held, this gives 1920 - 960 + 240 = 1200
        // free, that is 720 queued, where one more frame just reaches 960.
        snd_pcm_sw_params_set_avail_min(opened->pcm, sw, opened->bufferSize - held + kFrameSamples);
        if ((result = snd_pcm_sw_params(opened->pcm, sw)) < 0)
            what = "software parameters refused";
    }
    if (result >= 0 && (result = snd_pcm_prepare(opened->pcm)) < 0)
        what = "not ready";
    if (result < 0) {
        Status status = OpenError(opened->name, "speaker", result);
        snd_pcm_close(opened->pcm);
        if (status.error() == MediaError::DeviceMissing)
            return status;
        return {MediaError::DeviceFailed,
                "the speaker \"" + opened->name + "\" cannot play voice: " + what + " (" + AlsaText(result) + ")"};
    }
    opened->maxQueued = std::min<snd_pcm_uframes_t>(opened->bufferSize,
                                                    static_cast<snd_pcm_uframes_t>(maxFrames) * kFrameSamples);
    device_ = std::move(opened);
    RaiseSoundStreamThreads();
    return {};
}

// Takes a frame of varying length, as stretched frames are not 240 samples long; beyond 360 the
// rest is cut off. A dropped frame still returns success and shows only in dropped_ and taken_, so
// an error means that the device itself failed.
Status AudioPlayback::Write(const std::int16_t* input, int count)
{
    if (!device_)
        return {MediaError::DeviceFailed, "the speaker is not open"};
    std::array<std::int16_t, kFrameSamples + kFrameSamples / 2> frame;
    const auto samples = static_cast<snd_pcm_uframes_t>(std::clamp(count, 0, static_cast<int>(frame.size())));
    // Copied so that the gain does not alter the caller's samples.
    std::copy_n(input, samples, frame.begin());
    gain_.Apply(frame.data(), samples);
    snd_pcm_t* pcm = device_->pcm;
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    // After an underrun the fill can't be read until the stream is prepared again. If it still
    // can't be, the limit check is skipped and the write loop deals with the error.
    if (avail < 0) {
        if (!Recover(pcm, static_cast<int>(avail)))
            return {MediaError::DeviceFailed, "the speaker \"" + device_->name + "\" stopped: " + AlsaText(static_cast<int>(avail))};
        avail = snd_pcm_avail_update(pcm);
    }
    if (avail >= 0) {
        // The free count is capped at the buffer size, as the unsigned subtraction would otherwise
        // wrap to a huge fill.
        const auto queued = device_->bufferSize - std::min<snd_pcm_uframes_t>(device_->bufferSize, static_cast<snd_pcm_uframes_t>(avail));
        // With a limit of 960 and 800 queued, a frame of 240 would make 1040 and is dropped whole.
        if (queued + samples > device_->maxQueued) {
            ++dropped_;
            return {};
        }
    }
    // One frame's time at most, so that a device that takes nothing does not hold the caller
    // beyond its next frame.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameMilliseconds);
    snd_pcm_uframes_t done = 0;
    int idleWakes = 0;
    while (done < samples) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, frame.data() + done, samples - done);
        if (written > 0) {
            done += static_cast<snd_pcm_uframes_t>(written);
            taken_ += static_cast<std::uint64_t>(written);
            idleWakes = 0;
            continue;
        }
        if (written == -EAGAIN || written == 0) {
            if (!WaitForDevice(pcm, RemainingMs(deadline), idleWakes)) {
                // The device is not taking sound: the rest of the frame is lost.
                ++dropped_;
                return {};
            }
            continue;
        }
        // Once recovered, the loop goes on with the samples from `done` onwards; those already
        // taken are not written twice.
        if (!Recover(pcm, static_cast<int>(written)))
            return {MediaError::DeviceFailed,
                    "the speaker \"" + device_->name + "\" stopped: " + AlsaText(static_cast<int>(written))};
    }
    return {};
}

// Gives the samples not yet sounded, or -1 when the device is closed or cannot tell. An underrun
// gives 0, since everything queued has been played.
long AudioPlayback::Queued()
{
    if (!device_)
        return -1;
    snd_pcm_sframes_t delay = 0;
    const int result = snd_pcm_delay(device_->pcm, &delay);
    if (result == -EPIPE)
        return 0;
    if (result < 0)
        return -1;
    // A device whose delay falls behind what it holds is judged by what it
    // holds: ALSA's pulse plugin says 0 for a stream started on a sink that
    // does not play, while its buffer stays full.
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(device_->pcm);
    const auto held = avail < 0 ? snd_pcm_sframes_t{0}
                                : static_cast<snd_pcm_sframes_t>(
                                      device_->bufferSize -
                                      std::min<snd_pcm_uframes_t>(device_->bufferSize,
                                                                  static_cast<snd_pcm_uframes_t>(avail)));
    // The delay may exceed the buffer's content, as it can count sound further down the path:
    // delay 1100 with 700 held gives 1100, while delay 0 with a full buffer of 960 gives 960.
    return static_cast<long>(std::max<snd_pcm_sframes_t>({0, delay, held}));
}

// Uses the same limit as Write, for a frame of kFrameSamples. False means that no room came in
// time or that no device is open.
bool AudioPlayback::WaitForRoom(int timeoutMs)
{
    if (!device_)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        snd_pcm_sframes_t avail = snd_pcm_avail_update(device_->pcm);
        if (avail < 0)
            return true;  // an underrun: the next write starts afresh
        const auto queued = device_->bufferSize - std::min<snd_pcm_uframes_t>(device_->bufferSize, static_cast<snd_pcm_uframes_t>(avail));
        if (queued + kFrameSamples <= device_->maxQueued)
            return true;
        const int left = RemainingMs(deadline);
        if (left == 0 || snd_pcm_wait(device_->pcm, left) == 0)
            return false;
    }
}

// Dropping throws away the queued sound at once and stops the stream, which must be prepared
// before it takes writes again. It then plays once the start level is reached. The device stays
// open even when this fails.
Status AudioPlayback::Restart()
{
    if (!device_)
        return {MediaError::DeviceFailed, "the speaker is not open"};
    snd_pcm_drop(device_->pcm);
    if (const int result = snd_pcm_prepare(device_->pcm); result < 0)
        return {MediaError::DeviceFailed,
                "the speaker \"" + device_->name + "\" could not be started again: " + AlsaText(result)};
    return {};
}

void AudioPlayback::Drain()
{
    if (!device_)
        return;
    // A stream below its start level has not begun to play: one frame of 240 against a level of
    // 720 would stay unheard, so it is started by hand.
    if (snd_pcm_state(device_->pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(device_->pcm);
    // Draining waits for the sound to finish only in blocking mode; the device was opened
    // non-blocking.
    snd_pcm_nonblock(device_->pcm, 0);
    snd_pcm_drain(device_->pcm);
    Close();
}

// Does not wait for queued sound, which is what Drain is for. A second call finds device_ null and
// does nothing.
void AudioPlayback::Close()
{
    if (device_) {
        snd_pcm_close(device_->pcm);
        device_.reset();
    }
}

}  // namespace conferencing::media
