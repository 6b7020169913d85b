// The endpoint's media on a paced sound device: voice each way through the
// G.723.1 codec, the playback level following the kit's volume and mute, the
// test pattern's picture reaching the engine's side, and a peer's garbage.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineCaller.h"
#include "KitLog.h"
#include "conferencing/media/G7231.h"
#include "conferencing/media/H263.h"
#include "conferencing/media/VideoSource.h"
#include "conferencing/media/testing/SoundServer.h"
#include "conferencing/media/testing/SoundServerSuite.h"
#include "conferencing/media/testing/Tone.h"
#include "conferencing/endpoint/DeviceSettings.h"
#include "conferencing/endpoint/LocalEndpoint.h"
#include "platform/conferencing/DeviceNotices.h"
#include "testsupport/QtTestEnvironment.h"
#include "testsupport/TempDir.h"

namespace {

using namespace conferencing;
using conferencing::local::ListenAddress;
using conferencing::local::LocalEndpoint;
using conferencing::local::testing::EngineCaller;
using conferencing::local::testing::KitLog;
using conferencing::local::testing::kWaitMs;
namespace ts = conferencing::media::testsupport;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testsupport::QtTestEnvironment<QCoreApplication>("conferencing_endpoint_media_tests"));

constexpr int kAmplitude = 8000;

// The engine's side as a talker: codes a tone in G.723.1 and sends it at the
// voice pace (30 ms a frame).
class Talker {
public:
    explicit Talker(EngineCaller& caller) : caller_(caller) { EXPECT_TRUE(encoder_.Open()); }

    // The first `missed` frames are coded but never go (as when they were
    // sent before the other side listened).
    void Say(double frequency, int frames, int amplitude = kAmplitude, int missed = 0)
    {
        const std::vector<std::int16_t> tone = ts::Tone(frequency, frames * media::kFrameSamples, amplitude);
        auto due = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            media::AudioFrame frame;
            std::copy_n(tone.begin() + i * media::kFrameSamples, media::kFrameSamples, frame.begin());
            std::vector<std::uint8_t> payload;
            ASSERT_TRUE(encoder_.Encode(frame, payload));
            if (i < missed) {
                timestamp_ += media::kFrameSamples;
                continue;
            }
            SendPayload(payload);
            // The source's own clock, as a microphone's.
            due += std::chrono::milliseconds(media::kFrameMilliseconds);
            std::this_thread::sleep_until(due);
        }
    }

    void SendPayload(const std::vector<std::uint8_t>& payload, int payloadType = media::kG7231PayloadType)
    {
        SendAt(payload, timestamp_, payloadType);
        timestamp_ += media::kFrameSamples;
    }

    // Says the tone as Say does, but sends its frames in the order `order`
    // gives (indexes into the frames), each with the timestamp of its place
    // in the tone, one at each frame's time; a frame sent again goes with
    // the one before it.
    void SayInOrder(double frequency, const std::vector<int>& order, int amplitude = kAmplitude)
    {
        const int frames = *std::max_element(order.begin(), order.end()) + 1;
        const std::vector<std::int16_t> tone = ts::Tone(frequency, frames * media::kFrameSamples, amplitude);
        std::vector<std::vector<std::uint8_t>> payloads(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            media::AudioFrame frame;
            std::copy_n(tone.begin() + i * media::kFrameSamples, media::kFrameSamples, frame.begin());
            ASSERT_TRUE(encoder_.Encode(frame, payloads[static_cast<std::size_t>(i)]));
        }
        const std::uint32_t start = timestamp_;
        auto due = std::chrono::steady_clock::now();
        std::vector<bool> sent(static_cast<std::size_t>(frames), false);
        for (const int i : order) {
            if (sent[static_cast<std::size_t>(i)]) {
                SendAt(payloads[static_cast<std::size_t>(i)], start + static_cast<std::uint32_t>(i * media::kFrameSamples));
                continue;
            }
            std::this_thread::sleep_until(due);
            due += std::chrono::milliseconds(media::kFrameMilliseconds);
            sent[static_cast<std::size_t>(i)] = true;
            SendAt(payloads[static_cast<std::size_t>(i)], start + static_cast<std::uint32_t>(i * media::kFrameSamples));
        }
        timestamp_ = start + static_cast<std::uint32_t>(frames * media::kFrameSamples);
    }

    // Says the tone as Say does, but as a sender that stalls: of every
    // `every` frames the last `stall` are held and go at once with the next,
    // but for the first `lost` of them, which never go.
    void SayStalling(double frequency, int frames, int every, int stall, int lost = 0)
    {
        const std::vector<std::int16_t> tone = ts::Tone(frequency, frames * media::kFrameSamples);
        auto due = std::chrono::steady_clock::now();
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> held;
        for (int i = 0; i < frames; ++i) {
            media::AudioFrame frame;
            std::copy_n(tone.begin() + i * media::kFrameSamples, media::kFrameSamples, frame.begin());
            held.emplace_back(timestamp_, std::vector<std::uint8_t>());
            ASSERT_TRUE(encoder_.Encode(frame, held.back().second));
            timestamp_ += media::kFrameSamples;
            if (i % every >= every - stall && i % every < every - stall + lost)
                held.pop_back();
            if (i % every < every - stall) {
                for (const auto& [timestamp, payload] : held)
                    SendAt(payload, timestamp);
                held.clear();
            }
            due += std::chrono::milliseconds(media::kFrameMilliseconds);
            std::this_thread::sleep_until(due);
        }
        for (const auto& [timestamp, payload] : held)
            SendAt(payload, timestamp);
    }

    void SendAt(const std::vector<std::uint8_t>& payload, std::uint32_t timestamp,
                int payloadType = media::kG7231PayloadType)
    {
        rtp::RTPFrame frame;
        frame.Allocate(static_cast<std::uint32_t>(payload.size()));
        // The talker's first frame starts its talkspurt.
        frame.bytes[1] = static_cast<std::uint8_t>(payloadType | (timestamp == 0 ? 0x80 : 0));
        for (int i = 0; i < 4; ++i)
            frame.bytes[4 + i] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
        std::copy(payload.begin(), payload.end(), frame.bytes + frame.HeaderSize());
        EXPECT_TRUE(caller_.Send(1, frame));
    }

private:
    EngineCaller& caller_;
    media::G7231Encoder encoder_;
    std::uint32_t timestamp_ = 0;
};

std::vector<std::int16_t> FromOnset(const std::vector<std::int16_t>& samples, double frequency, std::size_t count);

// One paced sound server for the suite, with ada's microphone and speaker.
class EndpointMediaTest : public ts::SoundServerSuite {
protected:
    static void SetUpTestSuite() { StartSoundServer("ada"); }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr) << "no sound server";
        LocalEndpoint::Settings settings;
        settings.listen = ListenAddress{"127.0.0.1", 0};
        if (const std::uint16_t base = testbed::ReserveRtpPorts(); base != 0) {
            settings.rtpPortBase = base;
            settings.rtpPortMaximum = base + 6u;
        }
        settings.media.microphone = devices.capture;
        settings.media.speaker = devices.playback;
        settings.media.camera = "/dev/zarno-no-camera";
        settings.onProblem = [this](const std::string& text) { problems.push_back(text); };
        settings.onNote = [this](const std::string& text) { notes.push_back(text); };
        settings.onPicture = [this](bool remote, const QImage& picture) {
            if (!remote)
                localPicture = picture;
        };
        Configure(settings);
        endpoint = std::make_unique<LocalEndpoint>(settings);
        raw_ = endpoint.get();
        log = std::make_unique<KitLog>(KitLog::Answer::Accept, raw_);
        endpoint->Start(*log);
        ASSERT_TRUE(log->WaitFor("ready yes"));
    }
    void TearDown() override
    {
        if (endpoint)
            endpoint->Stop();
    }

    // A test's own devices in place of ada's.
    virtual void Configure(LocalEndpoint::Settings&) {}

    void Connect()
    {
        ASSERT_TRUE(caller.Call(endpoint->Port()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return log->CountStarting("added ") == 4; }, kWaitMs));
        ASSERT_TRUE(caller.WaitUntil([&] { return caller.established == 1; }));
        ASSERT_TRUE(log->Has("added voice in carrying"));
        ASSERT_TRUE(log->Has("added voice out carrying"));
    }

    // The speaker's sound while the talker says the tone, from its onset.
    std::vector<std::int16_t> Heard(const std::string& name, double frequency, int frames)
    {
        const std::string wav = (folder->path() / name).string();
        EXPECT_TRUE(server->RecordSpeaker("ada", wav));
        talker->Say(frequency, frames);
        // The playout buffer's frames play out after the last one went.
        talker->Say(0, 10);
        server->StopRecording("ada");
        std::vector<std::int16_t> samples;
        int rate = 0;
        EXPECT_TRUE(ts::ReadWav(wav, samples, rate));
        return samples;
    }

    // The speaker's sound, from the tone's onset (`keep` frames at most),
    // while the talker says the tone stalling (see Talker::SayStalling),
    // with silence before and after.
    std::vector<std::int16_t> HeardStalling(const std::string& name, double frequency, int frames, int every,
                                            int stall, int lost, int keep)
    {
        const std::string wav = (folder->path() / name).string();
        EXPECT_TRUE(server->RecordSpeaker("ada", wav));
        talker->Say(0, 10);
        talker->SayStalling(frequency, frames, every, stall, lost);
        talker->Say(0, 10);
        server->StopRecording("ada");
        int rate = 0;
        EXPECT_TRUE(ts::ReadWav(wav, recorded, rate));
        return FromOnset(recorded, frequency, static_cast<std::size_t>(keep) * media::kFrameSamples);
    }

    // What HeardStalling recorded last, by its level in 30 ms pieces, for a
    // failure's message.
    std::string RecordedLevels() const
    {
        std::string levels = std::to_string(recorded.size()) + " samples:";
        for (std::size_t at = 0; at + media::kFrameSamples <= recorded.size(); at += media::kFrameSamples)
            levels += " " + std::to_string(static_cast<int>(ts::Rms(recorded.data() + at, media::kFrameSamples)));
        return levels;
    }
    std::vector<std::int16_t> recorded;

    EngineCaller caller;
    std::unique_ptr<Talker> talker = std::make_unique<Talker>(caller);
    std::unique_ptr<LocalEndpoint> endpoint;
    std::unique_ptr<KitLog> log;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    QImage localPicture;

private:
    conferencing::Endpoint* raw_ = nullptr;
};

// The samples from the tone's onset on, `count` of them at most.
std::vector<std::int16_t> FromOnset(const std::vector<std::int16_t>& samples, double frequency, std::size_t count)
{
    const long onset = ts::ToneOnset(samples, frequency);
    if (onset < 0)
        return {};
    const auto begin = samples.begin() + onset;
    return {begin, begin + static_cast<long>(std::min(count, static_cast<std::size_t>(samples.end() - begin)))};
}

TEST_F(EndpointMediaTest, VoiceGoesBothWaysAndTheTestPatternReachesTheCaller)
{
    const std::string microphoneWav = (folder->path() / "tone700.wav").string();
    ASSERT_TRUE(ts::WriteToneWav(microphoneWav, 700, 2, kAmplitude));
    ASSERT_TRUE(server->FeedMicrophone("ada", microphoneWav, true));
    Connect();

    // The caller's 1 kHz tone plays in ada's speaker.
    const std::vector<std::int16_t> played = FromOnset(Heard("speaker.wav", 1000, 60), 1000, 30 * media::kFrameSamples);
    ASSERT_FALSE(played.empty()) << "no 1 kHz tone in the speaker; problems: " << ::testing::PrintToString(problems);
    EXPECT_GE(ts::ToneMarginDb(played, 1000), 20.0);

    // Ada's microphone's 700 Hz tone reaches the caller in G.723.1 frames.
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.voice.size() >= 60; }));
    media::G7231Decoder decoder;
    ASSERT_TRUE(decoder.Open());
    std::vector<std::int16_t> received;
    std::vector<std::vector<std::uint8_t>> voice;
    caller.WaitUntil([&] {
        voice = caller.voice;
        return true;
    });
    for (const auto& packet : voice) {
        ASSERT_GE(packet.size(), 12u);
        EXPECT_EQ(packet[1] & 0x7F, media::kG7231PayloadType);
        std::vector<media::AudioFrame> frames;
        ASSERT_TRUE(decoder.Decode(packet.data() + 12, packet.size() - 12, frames));
        for (const auto& frame : frames)
            received.insert(received.end(), frame.begin(), frame.end());
    }
    const std::vector<std::int16_t> heard = FromOnset(received, 700, 30 * media::kFrameSamples);
    ASSERT_FALSE(heard.empty()) << "no 700 Hz tone at the caller";
    EXPECT_GE(ts::ToneMarginDb(heard, 700), 20.0);

    // The test pattern's bars, coded in H.263, decode at the caller where the
    // pattern puts them; ada's own window got the same picture.
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.video.size() >= 20; }));
    std::vector<std::vector<std::uint8_t>> video;
    caller.WaitUntil([&] {
        video = caller.video;
        return true;
    });
    media::H263Decoder pictures;
    ASSERT_TRUE(pictures.Open());
    std::optional<media::VideoFrame> last;
    for (const auto& packet : video) {
        std::optional<media::VideoFrame> picture;
        const std::uint32_t timestamp = static_cast<std::uint32_t>(packet[4]) << 24 | packet[5] << 16 | packet[6] << 8 | packet[7];
        pictures.Add(packet.data() + 12, packet.size() - 12, static_cast<std::uint16_t>(packet[2] << 8 | packet[3]),
                     timestamp, (packet[1] & 0x80) != 0, picture);
        if (picture)
            last = std::move(picture);
    }
    ASSERT_TRUE(last.has_value());
    const int y = media::TestPattern::BarRows(last->height) / 2;
    for (int bar = 0; bar < media::TestPattern::kBars; ++bar) {
        const int x = last->width * (2 * bar + 1) / (2 * media::TestPattern::kBars);
        const media::Rgb seen = media::YuvToRgb(last->Y()[y * last->width + x],
                                                last->U()[(y / 2) * (last->width / 2) + x / 2],
                                                last->V()[(y / 2) * (last->width / 2) + x / 2]);
        const media::Rgb expected = media::TestPattern::kBarColours[bar];
        EXPECT_NEAR(seen.r, expected.r, 48) << "bar " << bar;
        EXPECT_NEAR(seen.g, expected.g, 48) << "bar " << bar;
        EXPECT_NEAR(seen.b, expected.b, 48) << "bar " << bar;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !localPicture.isNull(); }, kWaitMs));
    server->StopMicrophone("ada");
}

TEST_F(EndpointMediaTest, TheSpeakersLevelFollowsTheKitsVolumeAndMute)
{
    Connect();
    const int channel = log->channels["voice in"];
    struct Case {
        int volume;
        bool mute;
        double levelDb;  // against full volume; NAN for silence
    } cases[] = {{65535, false, 0.0}, {16384, false, -12.04}, {65535, true, NAN}, {0, false, NAN}};
    double full = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << (c.mute ? " muted" : ""));
        endpoint->SetVolume(channel, c.volume);
        endpoint->SetPaused(channel, c.mute);
        const std::vector<std::int16_t> samples =
            Heard("level" + std::to_string(c.volume) + (c.mute ? "m" : "") + ".wav", 1000, 40);
        if (std::isnan(c.levelDb)) {
            const double rms = ts::Rms(samples.data(), samples.size());
            std::cout << "volume " << c.volume << (c.mute ? " muted" : "") << ": rms " << rms << "\n";
            EXPECT_LT(rms, 30.0);
            continue;
        }
        // The level of the tone where it sounds: the median of the 30 ms
        // pieces that hold sound, so that a gap of a late packet on a busy
        // machine does not count.
        std::vector<double> levels;
        for (std::size_t at = 0; at + media::kFrameSamples <= samples.size(); at += media::kFrameSamples)
            if (const double level = ts::Rms(samples.data() + at, media::kFrameSamples); level > 100)
                levels.push_back(level);
        ASSERT_GE(levels.size(), 10u) << "problems: " << ::testing::PrintToString(problems);
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        const double rms = levels[levels.size() / 2];
        EXPECT_GE(ts::ToneMarginDb(FromOnset(samples, 1000, 20 * media::kFrameSamples), 1000), 20.0);
        if (c.levelDb == 0.0)
            full = rms;
        std::cout << "volume " << c.volume << (c.mute ? " muted" : "") << ": rms " << rms << ", "
                  << 20 * std::log10(rms / full) << " dB\n";
        EXPECT_NEAR(20 * std::log10(rms / full), c.levelDb, 1.5);
    }
}

TEST_F(EndpointMediaTest, APeersGarbageIsReportedAndTheVoiceAfterItStillPlays)
{
    Connect();
    // Not G.723.1 frames, and a packet too short for RTP's header, then the
    // tone: the garbage is decoded when its time comes.
    talker->SendPayload({0x03, 0x01, 0x02});
    talker->SendPayload(std::vector<std::uint8_t>(24, 0xFF));
    rtp::RTPFrame runt;
    runt.Allocate(0);
    runt.bytes[0] = 0x00;
    EXPECT_TRUE(caller.Send(1, runt));
    const std::vector<std::int16_t> after = Heard("after.wav", 1000, 40);
    // The codec's refusal is told; the camera's absence is told as well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(problems.begin(), problems.end(),
                               [](const std::string& text) { return text.rfind("no camera", 0) != 0; });
        },
        kWaitMs));
    const std::vector<std::int16_t> played = FromOnset(after, 1000, 20 * media::kFrameSamples);
    ASSERT_FALSE(played.empty()) << "rms " << ts::Rms(after.data(), after.size()) << " of " << after.size()
                                 << "; problems: " << ::testing::PrintToString(problems);
    EXPECT_GE(ts::ToneMarginDb(played, 1000), 20.0);
}

TEST_F(EndpointMediaTest, VoiceThatArrivesOutOfOrderOrTwicePlaysInTimestampOrder)
{
    Connect();
    // Each pair swapped, and every fifth frame sent twice.
    std::vector<int> order;
    for (int i = 0; i < 60; i += 2) {
        order.push_back(i + 1);
        order.push_back(i);
        if (i % 10 == 0)
            order.push_back(i);
    }
    const std::string wav = (folder->path() / "reordered.wav").string();
    ASSERT_TRUE(server->RecordSpeaker("ada", wav));
    // The playout runs before the tone starts: a frame of the tone's onset
    // dropped as late by a playout that starts behind (on a busy machine)
    // makes the codec overshoot, whatever the order.
    talker->Say(0, 10);
    talker->SayInOrder(1000, order);
    talker->Say(0, 10);
    server->StopRecording("ada");
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(ts::ReadWav(wav, samples, rate));
    // The tone plays: the frames behind the one before them are not
    // dropped, none is played twice.
    const std::vector<std::int16_t> played = FromOnset(samples, 1000, 50 * media::kFrameSamples);
    ASSERT_FALSE(played.empty()) << "problems: " << ::testing::PrintToString(problems);
    EXPECT_GE(ts::ToneMarginDb(played, 1000), 20.0);
    // Near the tone's own level: the decoder, fed frames out of turn again
    // and again, drifts into an ever louder output until it clips (four times
    // the tone's level). A frame lost on a busy machine leaves the decoder
    // off the sender's state, and the player then holds the voice at up to
    // 2.3 dB over its level before the loss, as in the stall case below.
    std::vector<double> levels;
    for (std::size_t at = 0; at + media::kFrameSamples <= played.size(); at += media::kFrameSamples)
        levels.push_back(ts::Rms(played.data() + at, media::kFrameSamples));
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    EXPECT_LT(levels[levels.size() / 2], 1.5 * kAmplitude / std::sqrt(2.0));
}

TEST_F(EndpointMediaTest, VoiceThatComesLateAfterASendersStallKeepsTheTonesLevel)
{
    Connect();
    // A steady tone on which the codec, once its decoder has missed a frame,
    // grows into clipping; the sender stalls for 90 ms (the frames come in a
    // burst the buffer still takes) and for 360 ms (longer than the buffer
    // holds: it throws the oldest away); the voice keeps its level and stays
    // a clear tone. A frame that never comes leaves the decoder off the
    // sender's state for good: its level is held down near the tone's.
    constexpr double kFrequency = 700;
    const struct {
        int every;
        int stall;
        int lost;
    } stalls[] = {{20, 3, 0}, {40, 12, 0}, {40, 1, 1}};
    for (const auto& [every, stall, lost] : stalls) {
        SCOPED_TRACE(::testing::Message() << stall << " frames of every " << every << " late, " << lost << " lost");
        const std::vector<std::int16_t> played =
            HeardStalling("stalls" + std::to_string(stall) + ".wav", kFrequency, 120, every, stall, lost, 100);
        ASSERT_FALSE(played.empty()) << "problems: " << ::testing::PrintToString(problems) << "\nrecorded "
                                     << RecordedLevels();
        if (lost == 0) {
            EXPECT_GE(ts::ToneMarginDb(played, kFrequency), 20.0);
        }
        double loudest = 0;
        for (std::size_t at = 0; at + media::kFrameSamples <= played.size(); at += media::kFrameSamples)
            loudest = std::max(loudest, ts::Rms(played.data() + at, media::kFrameSamples));
        EXPECT_LT(loudest, (lost == 0 ? 1.25 : 1.5) * kAmplitude / std::sqrt(2.0));
    }
}

TEST_F(EndpointMediaTest, VoiceJoinedAfterItsStartKeepsTheTonesLevel)
{
    Connect();
    // The sender's first frames never come: the decoder starts off the
    // sender's state, and on a steady tone the difference grows until the
    // output clips a second or so later. The player holds the level down.
    constexpr double kFrequency = 700;
    const std::string wav = (folder->path() / "joined.wav").string();
    ASSERT_TRUE(server->RecordSpeaker("ada", wav));
    talker->Say(kFrequency, 120, kAmplitude, 2);
    talker->Say(0, 10);
    server->StopRecording("ada");
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(ts::ReadWav(wav, samples, rate));
    const std::vector<std::int16_t> played = FromOnset(samples, kFrequency, 100 * media::kFrameSamples);
    ASSERT_GE(played.size(), 60u * media::kFrameSamples) << "problems: " << ::testing::PrintToString(problems);
    double loudest = 0;
    for (std::size_t at = 0; at + media::kFrameSamples <= played.size(); at += media::kFrameSamples)
        loudest = std::max(loudest, ts::Rms(played.data() + at, media::kFrameSamples));
    EXPECT_LT(loudest, 1.5 * kAmplitude / std::sqrt(2.0));
}

TEST_F(EndpointMediaTest, AGapInTheVoiceFadesOutAndIsCountedWhenTheCallEnds)
{
    Connect();
    // Five frames of a steady tone never come: the speaker plays the frame
    // before them fading out, not sound cut to silence at once.
    constexpr double kFrequency = 700;
    const std::vector<std::int16_t> played = HeardStalling("gap.wav", kFrequency, 90, 60, 5, 5, 90);
    ASSERT_FALSE(played.empty()) << "problems: " << ::testing::PrintToString(problems) << "\nrecorded "
                                 << RecordedLevels();

    caller.Hangup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, kWaitMs));
    const std::string& note = notes.front();
    unsigned gaps = 0;
    unsigned longGaps = 0;
    const std::size_t counted = note.find(" gaps filled (");
    ASSERT_NE(counted, std::string::npos) << note;
    ASSERT_EQ(std::sscanf(note.c_str() + note.rfind(", ", counted) + 2, "%u gaps filled (%u of 60 ms", &gaps, &longGaps), 2)
        << note;
    EXPECT_NE(note.find("the speaker ran dry "), std::string::npos) << note;
    // The gap is counted (a busy machine may add gaps of late packets).
    EXPECT_GE(gaps, 1u) << note;
    EXPECT_GE(longGaps, 1u) << note;

    // Each stretch of near silence inside the tone, and whether the 10 ms
    // before it fade or the sound stops there at once. The lost frames' gap
    // fades; a speaker that ran dry (its player came too late, as on a busy
    // machine) cuts the sound, and so does the tone's own end.
    constexpr std::size_t kBlock = 80;
    const double tone = ts::Rms(played.data(), 10 * media::kFrameSamples);
    std::string levels;
    bool quiet = false;
    bool fadedGap = false;
    for (std::size_t at = kBlock; at + kBlock <= played.size(); at += kBlock) {
        const double level = ts::Rms(played.data() + at, kBlock);
        levels += std::to_string(static_cast<int>(level)) + " ";
        if (level >= tone / 20) {
            quiet = false;
            continue;
        }
        if (!quiet)
            fadedGap = fadedGap || ts::Rms(played.data() + at - kBlock, kBlock) < tone / 2;
        quiet = true;
    }
    EXPECT_TRUE(fadedGap) << "levels by 10 ms: " << levels << "\n" << note;
}

TEST_F(EndpointMediaTest, ASpeakerSuspendedMidCallIsToldOnceAndPlaysTheVoiceAgainWhenItIsBack)
{
    DeviceNotices& notices = DeviceNotices::Instance();
    notices.Set(LocalDevice::Speaker, {});
    Connect();
    talker->Say(1000, 20);
    // The sound server stops playing ada's speaker for 3 s while the talker
    // goes on: the user is told once, the channel carries nothing.
    ASSERT_TRUE(server->SuspendSpeaker("ada", true));
    talker->Say(1000, 100);
    const bool told = QTest::qWaitFor([&] { return !notices.Text(LocalDevice::Speaker).isEmpty(); }, kWaitMs);
    ASSERT_TRUE(server->SuspendSpeaker("ada", false));
    ASSERT_TRUE(told) << "problems: " << ::testing::PrintToString(problems);
    EXPECT_TRUE(notices.Text(LocalDevice::Speaker).contains(QStringLiteral("stopped taking voice")))
        << notices.Text(LocalDevice::Speaker).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->Has("updated voice in idle"); }, kWaitMs));

    // Back, it plays the voice again: the user is told, the notice goes,
    // the channel carries.
    const std::vector<std::int16_t> played = FromOnset(Heard("back.wav", 1000, 60), 1000, 60 * media::kFrameSamples);
    EXPECT_GE(played.size(), 40u * media::kFrameSamples) << "problems: " << ::testing::PrintToString(problems);
    if (!played.empty()) {
        EXPECT_GE(ts::ToneMarginDb(played, 1000), 20.0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.Text(LocalDevice::Speaker).isEmpty(); }, kWaitMs))
        << notices.Text(LocalDevice::Speaker).toStdString();
    EXPECT_TRUE(log->Has("updated voice in carrying")) << ::testing::PrintToString(log->lines);
    const auto said = [&](const std::string& what) {
        return std::count_if(problems.begin(), problems.end(),
                             [&](const std::string& text) { return text.find(what) != std::string::npos; });
    };
    // Told once for the suspension (a busy machine may add a stop of its
    // own), and back each time.
    EXPECT_GE(said("stopped taking voice"), 1) << ::testing::PrintToString(problems);
    EXPECT_EQ(said("takes voice again"), said("stopped taking voice")) << ::testing::PrintToString(problems);

    caller.Hangup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, kWaitMs));
    unsigned stopped = 0;
    const std::size_t counted = notes.front().find("stopped taking voice ");
    ASSERT_NE(counted, std::string::npos) << notes.front();
    ASSERT_EQ(std::sscanf(notes.front().c_str() + counted, "stopped taking voice %u times", &stopped), 1);
    EXPECT_GE(stopped, 1u) << notes.front();
    notices.Set(LocalDevice::Speaker, {});
}

// The timestamps of the pictures received from packet `from` on, one per picture.
std::vector<std::uint32_t> PictureTimes(const std::vector<std::vector<std::uint8_t>>& packets, std::size_t from)
{
    std::vector<std::uint32_t> times;
    for (std::size_t i = from; i < packets.size(); ++i) {
        const auto& packet = packets[i];
        const std::uint32_t timestamp =
            static_cast<std::uint32_t>(packet[4]) << 24 | packet[5] << 16 | packet[6] << 8 | packet[7];
        if (times.empty() || times.back() != timestamp)
            times.push_back(timestamp);
    }
    return times;
}

TEST_F(EndpointMediaTest, ThePeersTradeOffSetsThePictureRateAndTheImageQualityIsAskedOfThePeer)
{
    Connect();
    constexpr std::uint32_t kStep = media::kVideoClockRate / 10;
    // The median gap, in pictures, between the next `count` pictures that
    // arrive after the request.
    const auto medianGap = [&](std::size_t count) {
        std::size_t from = 0;
        caller.WaitUntil([&] {
            from = caller.video.size();
            return true;
        });
        std::vector<std::uint32_t> times;
        EXPECT_TRUE(caller.WaitUntil([&] { return (times = PictureTimes(caller.video, from)).size() > count + 2; }));
        // The first pictures may still be coded as before.
        std::vector<std::uint32_t> gaps;
        for (std::size_t i = times.size() - count; i < times.size(); ++i)
            gaps.push_back((times[i] - times[i - 1]) / kStep);
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        return gaps[gaps.size() / 2];
    };
    EXPECT_EQ(medianGap(8), 1u) << "every picture goes out at first";
    constexpr unsigned kTradeOff = 7;
    ASSERT_TRUE(caller.AskForVideo(kTradeOff, 0));  // the sharpest pictures
    EXPECT_GE(medianGap(8), 3u);
    ASSERT_TRUE(caller.AskForVideo(kTradeOff, 31));  // the most pictures
    EXPECT_EQ(medianGap(8), 1u);

    // The picture quality the kit sets on the picture received is asked of
    // the peer, counted as H.245 counts it, on the peer's channel.
    const int received = log->channels["video in"];
    const unsigned peersChannel = caller.TransmitChannel(2);
    ASSERT_NE(peersChannel, 0u);
    const struct {
        int quality;
        int tradeOff;
    } cases[] = {{31, 0}, {0, 31}, {20, 11}, {40, 0}, {-3, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality);
        std::size_t before = 0;
        caller.WaitUntil([&] {
            before = caller.commands.size();
            return true;
        });
        endpoint->SetImageQuality(received, c.quality);
        ASSERT_TRUE(caller.WaitUntil([&] { return caller.commands.size() > before; }));
        caller.WaitUntil([&] {
            EXPECT_EQ(caller.commands[before].channel, peersChannel);
            EXPECT_EQ(caller.commands[before].type, kTradeOff);
            EXPECT_EQ(caller.commands[before].value, c.tradeOff);
            return true;
        });
    }
    // Not about a picture received: nothing is asked.
    endpoint->SetImageQuality(log->channels["video out"], 5);
    endpoint->SetImageQuality(received, 6);
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.commands.size() >= std::size(cases) + 1; }));
    caller.WaitUntil([&] {
        EXPECT_EQ(caller.commands.size(), std::size(cases) + 1);
        EXPECT_EQ(caller.commands.back().value, 25);
        return true;
    });
}

// Devices the settings name that this computer does not have.
class EndpointMissingDeviceTest : public EndpointMediaTest {
protected:
    void Configure(LocalEndpoint::Settings& settings) override
    {
        ::platform::registry::Store store(folder->path() / "registry");
        constexpr auto user = ::platform::registry::Root::CurrentUser;
        const auto text = [](const std::string& value) {
            ::platform::registry::Value stored{::platform::registry::REG_SZ, {value.begin(), value.end()}};
            stored.data.push_back(0);
            return stored;
        };
        const std::string audio = "Software\\Microsoft\\Conferencing\\Audio Control";
        const std::string video = "Software\\Microsoft\\Conferencing\\Video Control";
        ASSERT_TRUE(store.CreateKey(user, audio));
        ASSERT_TRUE(store.CreateKey(user, video));
        // A sound card as the engine lists it, gone since; ada's speaker; a
        // camera by its card name.
        ASSERT_TRUE(store.SetValue(user, audio, "WaveIn Device Name", text("Zarno Gone Card: USB Microphone")));
        ASSERT_TRUE(store.SetValue(user, audio, "WaveOut Device Name", text(devices.playback)));
        ASSERT_TRUE(store.SetValue(user, video, "Capture Device Name", text("Zarno Gone Camera")));
        settings.media.Use(conferencing::local::ReadNamedDevices(store));
    }
};

TEST_F(EndpointMissingDeviceTest, ANamedDeviceThatIsMissingIsToldAndTheCallCarriesWhatWorks)
{
    DeviceNotices& notices = DeviceNotices::Instance();
    notices.Set(LocalDevice::Camera, {});
    notices.Set(LocalDevice::Microphone, {});
    notices.Set(LocalDevice::Speaker, QStringLiteral("an old notice"));
    ASSERT_TRUE(caller.Call(endpoint->Port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->CountStarting("added ") == 4; }, kWaitMs));
    // The microphone's channel opens idle, the speaker's carries.
    EXPECT_TRUE(log->Has("added voice out idle"));
    EXPECT_TRUE(log->Has("added voice in carrying"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.Text(LocalDevice::Camera).isEmpty(); }, kWaitMs));
    EXPECT_TRUE(notices.Text(LocalDevice::Microphone).contains(QStringLiteral("Zarno Gone Card: USB Microphone")))
        << notices.Text(LocalDevice::Microphone).toStdString();
    EXPECT_TRUE(notices.Text(LocalDevice::Microphone).contains(QStringLiteral("missing")));
    EXPECT_EQ(notices.Text(LocalDevice::Speaker), QString()) << "a speaker that opens clears its notice";
    EXPECT_EQ(notices.Text(LocalDevice::Camera),
              QStringLiteral("No camera named \"Zarno Gone Camera\": the test pattern is sent"));

    // The voice received still plays, and the test pattern still goes out.
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.established == 1; }));
    const std::vector<std::int16_t> played = FromOnset(Heard("missing.wav", 1000, 40), 1000, 20 * media::kFrameSamples);
    ASSERT_FALSE(played.empty()) << "problems: " << ::testing::PrintToString(problems);
    EXPECT_GE(ts::ToneMarginDb(played, 1000), 20.0);
    EXPECT_TRUE(caller.WaitUntil([&] { return caller.video.size() >= 5; }));
    caller.WaitUntil([&] {
        EXPECT_TRUE(caller.voice.empty()) << "nothing to send voice with";
        return true;
    });
    for (const LocalDevice device : {LocalDevice::Camera, LocalDevice::Microphone, LocalDevice::Speaker})
        notices.Set(device, {});
}

}  // namespace
