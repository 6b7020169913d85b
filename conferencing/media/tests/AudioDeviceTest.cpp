/*
 * Runs the audio classes against a live sound server and checks what comes out by its level, its
 * pitch and its time. A WAV fed to the microphone is read back through AudioCapture, and tones
 * written to AudioPlayback are picked up from the speaker by a recording or by a ToneWatch. The
 * device tests share one server, so each starts its own listener before it plays and waits with a
 * patience limit instead of sleeping. The gain test at the end works on plain frames and needs no
 * server.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "conferencing/media/Audio.h"
#include "conferencing/media/testing/SoundServerSuite.h"
#include "conferencing/media/testing/Tone.h"
#include "conferencing/media/testing/ToneWatch.h"
#include "testbed/common/Patience.h"

namespace conferencing::media {
namespace {

namespace ts = conferencing::media::testsupport;

// Peak of the test sine, well below the 16-bit limit; its RMS is 8000 / sqrt(2), about 5657.
constexpr int kAmplitude = 8000;

// One paced sound server for the suite, with one user's microphone and speaker.
class AudioDeviceTest : public ts::SoundServerSuite {
protected:
    static void SetUpTestSuite() { StartSoundServer("alice"); }

    // A fatal failure here makes gtest skip the test's body, which uses server without checking
    // it.
    void SetUp() override
    {
        if (server == nullptr)
            GTEST_FAIL() << "no sound server";
    }
};

TEST_F(AudioDeviceTest, CaptureReadsTheToneFedToTheMicrophone)
{
    const std::string wav = File("tone1000.wav");
    ASSERT_TRUE(ts::WriteToneWav(wav, 1000, 2, kAmplitude));
    ASSERT_TRUE(server->FeedMicrophone("alice", wav, true));
    AudioCapture capture;
    Status status = capture.Open(devices.capture);
    ASSERT_TRUE(status) << status.message();
    // Frames arrive at the device's pace; the tone begins once the player runs.
    // A loaded machine may hold the sound server back for longer than the
    // half second a call waits for a frame: the test waits for each frame.
    constexpr int FrameWaitMs = testbed::PatienceMsInt;
    std::vector<std::int16_t> heard;
    long onset = -1;
    // At most 400 frames, 12 s of sound at 30 ms each, so a tone that does not come ends the test.
    for (int frame = 0; frame < 400 && onset < 0; ++frame) {
        AudioFrame samples;
        status = capture.Read(samples, FrameWaitMs);
        ASSERT_TRUE(status) << status.message();
        heard.insert(heard.end(), samples.begin(), samples.end());
        // The search runs over everything heard so far, not just the newest frame, so an onset
        // that straddles two frames is still found.
        if (heard.size() >= 2 * kFrameSamples)
            onset = ts::ToneOnset(heard, 1000);
    }
    ASSERT_GE(onset, 0) << "no tone in " << heard.size() << " samples";
    // The level is measured on fresh frames read after the onset: the silence in heard from before
    // the tone would pull the RMS down.
    std::vector<std::int16_t> tone;
    for (int frame = 0; frame < 20; ++frame) {
        AudioFrame samples;
        status = capture.Read(samples, FrameWaitMs);
        ASSERT_TRUE(status) << status.message();
        tone.insert(tone.end(), samples.begin(), samples.end());
    }
    server->StopMicrophone("alice");
    EXPECT_GE(ts::ToneMarginDb(tone, 1000), 20.0);
    // A sine's RMS is its peak over sqrt(2): about 5657 here, give or take 800.
    EXPECT_NEAR(ts::Rms(tone.data(), tone.size()), kAmplitude / std::sqrt(2.0), kAmplitude * 0.1);
}

TEST_F(AudioDeviceTest, PlaybackVolumeAndMuteSetTheLevel)
{
    // The level is 20 * log10(volume / 65536): 32768 is a half, -6.02 dB, and 8192 an eighth,
    // -18.06 dB. Silence has no finite level in dB, hence NAN, which has to be tested with isnan
    // because it compares unequal even to itself.
    struct Case {
        int volume;
        bool mute;
        double levelDb;  // against full volume; NAN for silence
    } cases[] = {
        {kMaxVolume, false, 0.0}, {32768, false, -6.02}, {8192, false, -18.06}, {0, false, NAN}, {kMaxVolume, true, NAN},
    };
    const double full = kAmplitude / std::sqrt(2.0);
    const auto tone = ts::Tone(1000, 20 * kFrameSamples, kAmplitude);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << (c.mute ? " muted" : ""));
        // Full volume occurs twice, so the "m" keeps the muted recording apart from the other.
        const std::string wav = File("speaker" + std::to_string(c.volume) + (c.mute ? "m" : "") + ".wav");
        // The recording starts before playback opens, so that it holds the tone from its first
        // frame.
        ASSERT_TRUE(server->RecordSpeaker("alice", wav));
        AudioPlayback playback;
        Status status = playback.Open(devices.playback);
        ASSERT_TRUE(status) << status.message();
        playback.SetVolume(c.volume);
        playback.SetMute(c.mute);
        for (int frame = 0; frame < 20; ++frame) {
            // Waiting for room paces the writes to the device; the check below that nothing was
            // dropped relies on it.
            ASSERT_TRUE(playback.WaitForRoom(testbed::PatienceMsInt));
            AudioFrame samples;
            std::copy_n(tone.begin() + frame * kFrameSamples, kFrameSamples, samples.begin());
            status = playback.Write(samples);
            ASSERT_TRUE(status) << status.message();
        }
        // Frames still queued must reach the speaker before the recording stops, or the tone's end
        // would be missing from the file.
        playback.Drain();
        EXPECT_EQ(playback.Dropped(), 0u);
        server->StopRecording("alice");

        std::vector<std::int16_t> heard;
        int rate = 0;
        ASSERT_TRUE(ts::ReadWav(wav, heard, rate));
        EXPECT_EQ(rate, kSampleRate);
        // The recording may hold silence around the tone, which would lower an average over the
        // whole file. The loudest frame-long window lies within the tone, and a shorter rest at
        // the end is left out.
        double loudest = 0;
        for (std::size_t at = 0; at + kFrameSamples <= heard.size(); at += kFrameSamples)
            loudest = std::max(loudest, ts::Rms(heard.data() + at, kFrameSamples));
        if (std::isnan(c.levelDb)) {
            // An RMS of 5 is about 61 dB below full volume.
            EXPECT_LT(loudest, 5.0);
        } else {
            EXPECT_NEAR(20 * std::log10(loudest / full), c.levelDb, 1.0);
            EXPECT_GE(ts::ToneMarginDb(heard, 1000), 20.0);
        }
    }
}

TEST_F(AudioDeviceTest, ToneWatchSeesWhenPlayedToneReachesTheSpeaker)
{
    ts::ToneWatch watch;
    // The monitor source carries what the speaker plays. The watch listens from before the first
    // write, so it cannot miss the onset.
    Status status = watch.Start(devices.playback + ".monitor", 700);
    ASSERT_TRUE(status) << status.message();
    AudioPlayback playback;
    status = playback.Open(devices.playback);
    ASSERT_TRUE(status) << status.message();
    const AudioFrame silence{};
    // 150 ms of silence go first, so the tone joins a stream already under way and its onset is
    // apart from the stream's own start.
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(playback.WaitForRoom(testbed::PatienceMsInt));
        ASSERT_TRUE(playback.Write(silence));
    }
    // Sound written after this point cannot be heard before it.
    const auto written = ts::ToneWatch::Clock::now();
    const auto tone = ts::Tone(700, 20 * kFrameSamples, kAmplitude);
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_TRUE(playback.WaitForRoom(testbed::PatienceMsInt));
        AudioFrame samples;
        std::copy_n(tone.begin() + frame * kFrameSamples, kFrameSamples, samples.begin());
        ASSERT_TRUE(playback.Write(samples));
    }
    const auto onset = watch.Wait(testbed::Patience);
    ASSERT_TRUE(onset) << watch.Error().message();
    // The onset may lie up to one frame, 30 ms, before the time noted. Only this lower bound is
    // checked; how late the tone may come is limited by the wait alone.
    EXPECT_GE(*onset, written - std::chrono::milliseconds(kFrameMilliseconds));
    playback.Close();
}

TEST_F(AudioDeviceTest, MissingDevicesGiveTheErrorNotACrash)
{
    struct Case {
        std::string device;
        MediaError error;
    } cases[] = {
        {"zarno_no_such_device", MediaError::DeviceMissing},
        // The sound server's plugin tells a missing source only as an I/O error.
        {"pulse:nobody_microphone.monitor", MediaError::DeviceFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        AudioCapture capture;
        Status status = capture.Open(c.device);
        EXPECT_FALSE(capture.IsOpen());
        EXPECT_EQ(status.error(), c.error) << status.message();
        // The message has to name the device, so that a user can tell which one failed.
        EXPECT_NE(status.message().find(c.device), std::string::npos) << status.message();
        AudioFrame frame;
        // Reading without an open device is DeviceFailed whatever made Open fail, also where Open
        // itself said DeviceMissing.
        EXPECT_EQ(capture.Read(frame).error(), MediaError::DeviceFailed);

        AudioPlayback playback;
        status = playback.Open(c.device);
        EXPECT_FALSE(playback.IsOpen());
        EXPECT_EQ(status.error(), c.error) << status.message();
        EXPECT_EQ(playback.Write(frame).error(), MediaError::DeviceFailed);
    }
}

TEST(AudioGainTest, VolumeAndMuteScaleTheSamples)
{
    // Both ends of the 16-bit range pass full volume unchanged. Volumes out of range act as the
    // nearest limit: -5 silences like 0, and 70000 leaves the sample as full volume does.
    struct Case {
        int volume;
        bool mute;
        std::int16_t in, out;
    } cases[] = {
        {kMaxVolume, false, 32767, 32767}, {kMaxVolume, false, -32768, -32768}, {32768, false, 20000, 10000},
        {0, false, 20000, 0}, {kMaxVolume, true, 20000, 0}, {-5, false, 20000, 0}, {70000, false, -20000, -20000},
    };
    for (const auto& c : cases) {
        Gain gain;
        gain.SetVolume(c.volume);
        gain.SetMute(c.mute);
        AudioFrame frame;
        frame.fill(c.in);
        gain.Apply(frame);
        // One step of tolerance leaves the rounding of the scaled sample open.
        EXPECT_NEAR(frame[0], c.out, 1) << c.volume << " " << c.mute << " " << c.in;
        // The last sample matches the first, so the gain is seen to reach the frame's end.
        EXPECT_EQ(frame[kFrameSamples - 1], frame[0]);
    }
    EXPECT_EQ(DeviceName("", true), "default");
    EXPECT_EQ(DeviceName("pulse:alice_speaker", false), "pulse:alice_speaker");
}

}  // namespace
}  // namespace conferencing::media
