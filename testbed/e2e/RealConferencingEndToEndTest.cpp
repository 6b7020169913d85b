// The suite end to end with the suite's own conferencing application: two
// users in a call through their engines and the media double's relay, each
// user's conferencing application being zarno-conferencing on a paced sound
// device of the test's own. Alice's microphone hears a 1 kHz tone, ada's a
// 700 Hz one, already as the call connects (people say "hello?" as it does);
// each hears the other's in the speaker, at its level from the first, and
// ada sees alice's test pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "TwoUsersCase.h"
#include "conferencing/media/VideoSource.h"
#include "conferencing/media/testing/SoundServer.h"
#include "conferencing/media/testing/Tone.h"
#include "conferencing/media/testing/ToneWatch.h"

namespace {

using namespace std::chrono_literals;
using e2e::ConferenceClosed;
using e2e::Pump;
namespace media = conferencing::media;
namespace ts = conferencing::media::testsupport;

// A binary PPM as zarno-conferencing keeps the peer's picture; empty when it
// is none.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

Picture ReadPpm(const std::filesystem::path& file)
{
    Picture picture;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int depth = 0;
    if (!(in >> magic >> picture.width >> picture.height >> depth) || magic != "P6" || depth != 255 ||
        picture.width <= 0 || picture.height <= 0 || picture.width > 4096 || picture.height > 4096)
        return {};
    in.get();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size())))
        return {};
    return picture;
}

// Empty when the picture shows the test pattern's bars, each within a
// tolerance of its colour; otherwise what differs.
std::string BarsDiffer(const Picture& picture)
{
    if (picture.rgb.empty())
        return "no picture";
    const int y = media::TestPattern::BarRows(picture.height) / 2;
    std::string differs;
    for (int bar = 0; bar < media::TestPattern::kBars; ++bar) {
        const int x = picture.width * (2 * bar + 1) / (2 * media::TestPattern::kBars);
        const unsigned char* seen = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
        const media::Rgb expected = media::TestPattern::kBarColours[bar];
        const auto off = [](int a, int b) { return std::abs(a - b) > 48; };
        if (off(seen[0], expected.r) || off(seen[1], expected.g) || off(seen[2], expected.b))
            differs += "bar " + std::to_string(bar) + " is " + std::to_string(seen[0]) + "," + std::to_string(seen[1]) +
                       "," + std::to_string(seen[2]) + "; ";
    }
    return differs;
}

class TwoUsersRealConferencing : public e2e::TwoUsersCase {
protected:
    static constexpr double Tones[2] = {1000, 700};
    static constexpr int kAmplitude = 8000;

    void SetUp() override
    {
        media::Status status;
        sound_ = ts::SoundServer::Start((folder_.path() / "pa").string(), status);
        ASSERT_TRUE(sound_) << status.message();
        // testbed/run and its conferencing applications reach the server.
        sound_->UseInThisProcess();
        for (int n : {1, 2}) {
            ASSERT_TRUE(status = sound_->AddUser(Name(n), devices_[n - 1])) << status.message();
            const std::string wav = (folder_.path() / ("mouth" + std::to_string(n) + ".wav")).string();
            // Longer than the case, so that its loop never starts again
            // (a break in the tone) while the ears are judged.
            ASSERT_TRUE(ts::WriteToneWav(wav, Tones[n - 1], 120, kAmplitude));
            ASSERT_TRUE(status = sound_->FeedMicrophone(Name(n), wav, true)) << status.message();
        }
    }
    void TearDown() override
    {
        e2e::TwoUsersCase::TearDown();
        sound_.reset();
    }

    static std::string Name(int n) { return n == 1 ? "alice" : "ada"; }
    std::filesystem::path PictureFile(int n) const
    {
        return folder_.path() / ("picture" + std::to_string(n) + ".ppm");
    }
    // testbed/run's flags: each user's zarno-conferencing on the user's
    // devices, keeping the peer's picture.
    std::vector<std::string> Flags() const
    {
        std::vector<std::string> flags{"--real-conferencing"};
        for (int n : {1, 2}) {
            flags.insert(flags.end(), {"--conferencing-args", std::to_string(n),
                                       "--microphone " + devices_[n - 1].capture + " --speaker " +
                                           devices_[n - 1].playback + " --camera /dev/zarno-no-camera --picture " +
                                           PictureFile(n).string()});
        }
        return flags;
    }

    std::unique_ptr<ts::SoundServer> sound_;
    ts::SoundServer::Devices devices_[2];
};

TEST_F(TwoUsersRealConferencing, EachHearsTheOthersToneAndAdaSeesAlicesTestPattern)
{
    ts::ToneWatch ears[2];
    for (int n : {1, 2}) {
        ASSERT_TRUE(ears[n - 1].Start(devices_[n - 1].playback + ".monitor", Tones[2 - n]));
        ASSERT_TRUE(sound_->RecordSpeaker(Name(n), (folder_.path() / ("ear" + std::to_string(n) + ".wav")).string()));
    }
    std::int32_t lines[2] = {0, 0};
    SetUpCall(Flags(), lines);
    if (HasFatalFailure())
        return;
    for (int n : {1, 2})
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                Pump(*site_, 20ms);
                return site_->ConferencingOutput(n).find("call established") != std::string::npos;
            },
            e2e::WaitLimit()))
            << User(n).name << "'s conferencing application took no call:\n" << site_->ConferencingOutput(n);

    // Each tone reaches the other user's speaker.
    for (int n : {1, 2})
        EXPECT_TRUE(ears[n - 1].Wait(e2e::WaitLimit())) << User(n).name << " never heard " << Tones[2 - n] << " Hz: "
                                           << ears[n - 1].Error().message() << "\n"
                                           << site_->ConferencingOutput(n);
    // And goes on being heard for a while: 3 s of it are judged.
    Pump(*site_, 3600ms);
    for (int n : {1, 2}) {
        sound_->StopRecording(Name(n));
        std::vector<std::int16_t> heard;
        int rate = 0;
        ASSERT_TRUE(ts::ReadWav((folder_.path() / ("ear" + std::to_string(n) + ".wav")).string(), heard, rate));
        const long onset = ts::ToneOnset(heard, Tones[2 - n]);
        ASSERT_GE(onset, 0) << User(n).name << "'s speaker holds no " << Tones[2 - n] << " Hz tone";
        const std::vector<std::int16_t> tone(heard.begin() + onset,
                                             heard.begin() + std::min<long>(onset + 8000, static_cast<long>(heard.size())));
        EXPECT_GE(ts::ToneMarginDb(tone, Tones[2 - n]), 20.0) << User(n).name;
        // The first 3 s from the onset: the first second, and the three, at
        // the level the tone was said at, within 2 dB (by the median of
        // their 10 ms, so that a gap of this busy machine's does not count:
        // late voice filled, a stream the sound server let run dry), and no
        // hole, 10 ms 12 dB under it between two at half of it or more (a
        // frame silenced at once, a fresh decoder's start). The receiving decoder
        // may take the call's first voice without the sender's first frames,
        // which went before the receiving side was up: its voice then rises
        // over 0.1 to 0.3 s, and is judged from 100 ms after it first reaches
        // half the level (a channel's first frames may see the sender start
        // anew twice, each time from a decoder still warming up). A decoder
        // off the sender's state grows on a steady tone
        // until it clips; it was held 12 dB down, or silenced and started
        // anew over and over.
        const double sent = kAmplitude / std::sqrt(2.0);
        std::vector<double> blocks;
        for (std::size_t at = static_cast<std::size_t>(onset); at + 80 <= heard.size(); at += 80)
            blocks.push_back(ts::Rms(heard.data() + at, 80));
        const auto risen = std::find_if(blocks.begin(), blocks.end(), [&](double level) { return level >= sent / 2; });
        ASSERT_GE(blocks.end() - risen, 310) << User(n).name << " heard under 3 s of the tone";
        const std::vector<double> judged(risen + 10, risen + 310);
        const auto medianDb = [&](std::size_t count) {
            std::vector<double> span(judged.begin(), judged.begin() + static_cast<long>(count));
            std::nth_element(span.begin(), span.begin() + static_cast<long>(count / 2), span.end());
            return 20 * std::log10(span[count / 2] / sent);
        };
        std::string levels;
        for (const double level : judged)
            levels += std::to_string(static_cast<int>(level)) + " ";
        EXPECT_LE(std::abs(medianDb(100)), 2.0) << User(n).name << "'s first second by 10 ms: " << levels;
        EXPECT_LE(std::abs(medianDb(300)), 2.0) << User(n).name << "'s first 3 s by 10 ms: " << levels;
        int holes = 0;
        for (std::size_t at = 1; at + 1 < judged.size(); ++at)
            holes += judged[at] < sent / 4 && judged[at] > 0 && std::min(judged[at - 1], judged[at + 1]) >= sent / 2 ? 1 : 0;
        EXPECT_EQ(holes, 0) << User(n).name << "'s first 3 s by 10 ms: " << levels << "\n"
                            << site_->ConferencingOutput(n);
        // And never too loud afterwards.
        double loudest = 0;
        for (std::size_t at = static_cast<std::size_t>(onset); at + 240 <= heard.size(); at += 240)
            loudest = std::max(loudest, ts::Rms(heard.data() + at, 240));
        EXPECT_LT(loudest, 1.5 * sent) << User(n).name << "'s speaker played the tone too loud";
    }

    // Ada's picture comes to be alice's test pattern: its bars where the
    // pattern puts them (the first pictures may come before a whole one).
    std::string last = "no picture";
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            Pump(*site_, 50ms);
            last = BarsDiffer(ReadPpm(PictureFile(2)));
            return last.empty();
        },
        e2e::WaitLimit()))
        << "ada's picture: " << last << "\n" << site_->ConferencingOutput(2);

    User(1).client->HangUp(lines[0]);
    for (int n : {1, 2}) {
        EXPECT_TRUE(e2e::WaitForStatus(*User(n).client, lines[n - 1], ConferenceClosed, e2e::WaitLimit()))
            << User(n).name << ": the conference stayed open";
        EXPECT_TRUE(e2e::Eventually(
            [&] { return site_->ConferencingOutput(n).find("call cleared") != std::string::npos; }, e2e::WaitLimit()))
            << User(n).name << ": the conferencing call did not clear:\n" << site_->ConferencingOutput(n);
        // The decoder was never started anew: no voice was taken for one
        // that ran away.
        const std::string output = site_->ConferencingOutput(n);
        const std::size_t told = output.find("the decoder started anew ");
        unsigned anew = 1;
        ASSERT_NE(told, std::string::npos) << output;
        ASSERT_EQ(std::sscanf(output.c_str() + told, "the decoder started anew %u times", &anew), 1) << output;
        EXPECT_EQ(anew, 0u) << User(n).name << ":\n" << output;
    }
    ExpectEnginesAsBefore();
}

}  // namespace
