/*
 * Runs generated tones through the G.723.1 encoder and decoder and judges the result by its
 * loudness, its tone and its frame count. The fixture opens the codecs and turns a tone into one
 * flat stream of equal frames, so frame i sits at i * kG7231FrameBytes and can be decoded, dropped
 * or concealed by index. The codec carries state from frame to frame: frames go through in order,
 * and tests that compare several loss runs take a fresh decoder for each. A level guard behind the
 * decoder and random payloads are tried at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "conferencing/media/G7231.h"
#include "conferencing/media/LevelGuard.h"
#include "conferencing/media/testing/Tone.h"

namespace conferencing::media {
namespace {

using testsupport::Tone;
using testsupport::ToneMarginDb;

class G7231Test : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can take both codecs as
    // open.
    void SetUp() override
    {
        ASSERT_TRUE(encoder.Open()) << "no G.723.1 encoder";
        ASSERT_TRUE(decoder.Open()) << "no G.723.1 decoder";
    }

    // Makes the tone in one piece and then cuts it, so its phase runs on across the frame borders.
    // The encoder keeps its state between calls, so a second tone follows the first as one stream.
    // The checks are EXPECT because a fatal assertion cannot leave a function that returns a
    // value.
    std::vector<std::uint8_t> EncodeTone(double frequency, int frames)
    {
        const auto samples = Tone(frequency, frames * kFrameSamples);
        std::vector<std::uint8_t> stream;
        for (int i = 0; i < frames; ++i) {
            AudioFrame frame;
            std::copy_n(samples.begin() + i * kFrameSamples, kFrameSamples, frame.begin());
            std::vector<std::uint8_t> payload;
            Status status = encoder.Encode(frame, payload);
            EXPECT_TRUE(status) << status.message();
            // Callers find frames by a fixed stride; a payload of another size would shift the
            // frames after it.
            EXPECT_EQ(payload.size(), kG7231FrameBytes);
            stream.insert(stream.end(), payload.begin(), payload.end());
        }
        return stream;
    }

    // GoogleTest builds a new fixture for each test, so no codec state passes from one test to
    // another.
    G7231Encoder encoder;
    G7231Decoder decoder;
};

TEST_F(G7231Test, ToneKeepsItsPeakThroughTheCodec)
{
    // The second tone goes through the codecs the first one used, so its first frames also carry
    // the change from 1000 to 700 Hz.
    for (double frequency : {1000.0, 700.0}) {
        SCOPED_TRACE(frequency);
        const auto stream = EncodeTone(frequency, 50);
        std::vector<std::int16_t> decoded;
        for (std::size_t at = 0; at < stream.size(); at += kG7231FrameBytes) {
            std::vector<AudioFrame> frames;
            Status status = decoder.Decode(stream.data() + at, kG7231FrameBytes, frames);
            ASSERT_TRUE(status) << status.message();
            ASSERT_EQ(frames.size(), 1u);
            decoded.insert(decoded.end(), frames[0].begin(), frames[0].end());
        }
        // The codec's first frames settle; the tone is judged on the rest.
        decoded.erase(decoded.begin(), decoded.begin() + 5 * kFrameSamples);
        // Of the 50 frames 45 remain here, 1.35 s at 30 ms a frame.
        EXPECT_GE(ToneMarginDb(decoded, frequency), 20.0);
    }
}

// The low two bits of a frame's first byte give its type and so its length: 24 bytes for a voice
// frame at the higher rate, 4 for a silence description. So 34 bytes are a frame and 10 bytes of
// the next, and 23 are a frame one byte short. A cut frame fails the payload but keeps what was
// decoded before it, which is why one case expects an error and a frame together.
TEST_F(G7231Test, PayloadSplitsIntoFramesByTheirType)
{
    const auto stream = EncodeTone(1000, 3);
    const std::vector<std::uint8_t> silence = {0x02, 0x00, 0x00, 0x00};  // a silence description
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool ok;
        std::size_t frames;
    } cases[] = {
        {"three frames", stream, true, 3},
        {"silence description", silence, true, 1},
        {"frame and a cut one", {stream.begin(), stream.begin() + 34}, false, 1},
        {"cut frame", {stream.begin(), stream.begin() + 23}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AudioFrame> frames;
        Status status = decoder.Decode(c.payload.data(), c.payload.size(), frames);
        EXPECT_EQ(status.ok(), c.ok) << status.message();
        if (!c.ok) {
            EXPECT_EQ(status.error(), MediaError::BadPayload);
        }
        EXPECT_EQ(frames.size(), c.frames);
    }
}

// The loudest sample decoded from frame 100 on, when every `lossEvery`-th
// frame of a tone is lost and the loss either concealed or passed over.
int LoudestAfterLosses(const std::vector<std::uint8_t>& stream, int lossEvery, bool conceal)
{
    // A decoder of its own starts each run from the same state, so the runs can be compared.
    G7231Decoder decoder;
    EXPECT_TRUE(decoder.Open());
    int loudest = 0;
    const int frames = static_cast<int>(stream.size() / kG7231FrameBytes);
    for (int i = 0; i < frames; ++i) {
        std::vector<AudioFrame> decoded;
        // Frame 0 counts as lost at every interval, as 0 % n is 0. With 300 frames and an interval
        // of 1000 it is the only loss, which gives the caller its reference level.
        if (i % lossEvery == 0) {
            if (conceal) {
                EXPECT_TRUE(decoder.Conceal(decoded));
            }
        } else {
            EXPECT_TRUE(decoder.Decode(stream.data() + i * kG7231FrameBytes, kG7231FrameBytes, decoded));
        }
        // A frame passed over leaves `decoded` empty and adds nothing.
        for (const AudioFrame& frame : decoded)
            for (const std::int16_t sample : frame)
                if (i >= 100)
                    loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

TEST_F(G7231Test, LostFramesConcealedKeepTheOutputBelowTheTonesLevel)
{
    const auto stream = EncodeTone(1000, 300);
    const int level = LoudestAfterLosses(stream, 1000, false);
    // The limits scale with the reference: at a level of 8000 the concealed runs may reach 10000,
    // and one of the two passed over must exceed 12000.
    for (const int every : {2, 3, 5}) {
        SCOPED_TRACE(::testing::Message() << "one frame in " << every << " lost");
        EXPECT_LE(LoudestAfterLosses(stream, every, true), level * 5 / 4);
    }
    // Passed over, one frame in two or three lost makes the codec's state
    // run away from the voice.
    EXPECT_GT(std::max(LoudestAfterLosses(stream, 2, false), LoudestAfterLosses(stream, 3, false)), level * 3 / 2);
}

// Why the player must hand the decoder every frame that comes, late or not:
// on a steady tone the decoder never finds the sender's state again after a
// single frame missed, concealed or started from, and the difference grows
// until the output clips, long after the loss.
TEST_F(G7231Test, OneFrameMissedOnASteadyToneMakesTheOutputRunAway)
{
    const auto stream = EncodeTone(700, 300);
    enum Start { Missed, Concealed, MidStream };
    for (const Start start : {Missed, Concealed, MidStream}) {
        SCOPED_TRACE(start);
        G7231Decoder fresh;
        ASSERT_TRUE(fresh.Open());
        double loudest = 0;
        // Missed leaves frame 100 out, Concealed puts a made-up frame in its place, and MidStream
        // begins there with a decoder that has heard nothing. From frame 101 on all three get the
        // same payloads. Loudness is taken from frame 250, 4.5 s after the loss.
        for (int i = start == MidStream ? 100 : 0; i < 300; ++i) {
            std::vector<AudioFrame> frames;
            if (i == 100 && start == Concealed) {
                ASSERT_TRUE(fresh.Conceal(frames));
            } else if (i != 100 || start != Missed) {
                ASSERT_TRUE(fresh.Decode(stream.data() + i * kG7231FrameBytes, kG7231FrameBytes, frames));
            }
            for (const AudioFrame& frame : frames)
                if (i >= 250)
                    loudest = std::max(loudest, testsupport::Rms(frame.data(), frame.size()));
        }
        // A sine with a peak of 8000 has an RMS of about 5657, so the output must pass about
        // 11314.
        EXPECT_GT(loudest, 2 * 8000 / std::sqrt(2.0));
    }
}

TEST_F(G7231Test, AfterALossTheGuardHoldsTheLevelUntilTheVoicePauses)
{
    // A tone, a frame of it lost, then (1.5 s later) a pause and a louder tone.
    std::vector<std::uint8_t> stream = EncodeTone(700, 150);
    const auto pause = EncodeTone(0, 30);
    stream.insert(stream.end(), pause.begin(), pause.end());
    // The encoder that coded the first tone codes the rest too, so the 240 frames are one stream:
    // tone in 0 to 149, pause in 150 to 179, louder tone in 180 to 239.
    const auto samples = Tone(1000, 60 * kFrameSamples, 16000);
    for (int i = 0; i < 60; ++i) {
        AudioFrame frame;
        std::copy_n(samples.begin() + i * kFrameSamples, kFrameSamples, frame.begin());
        std::vector<std::uint8_t> payload;
        ASSERT_TRUE(encoder.Encode(frame, payload));
        stream.insert(stream.end(), payload.begin(), payload.end());
    }
    LevelGuard guard;
    double loudestHeld = 0;
    double loudestAfter = 0;
    for (int i = 0; i < 240; ++i) {
        std::vector<AudioFrame> frames;
        if (i == 100) {
            ASSERT_TRUE(decoder.Conceal(frames));
            // The guard hears of the loss before it is given the concealed frame below.
            guard.Lost();
        } else {
            ASSERT_TRUE(decoder.Decode(stream.data() + i * kG7231FrameBytes, kG7231FrameBytes, frames));
        }
        for (AudioFrame& frame : frames) {
            guard.Apply(frame);
            const double level = testsupport::Rms(frame.data(), frame.size());
            (i < 150 ? loudestHeld : loudestAfter) = std::max(i < 150 ? loudestHeld : loudestAfter, level);
        }
        // The last frame before the pause: 49 good frames since the loss must not have ended the
        // hold.
        if (i == 149) {
            EXPECT_TRUE(guard.Holding());
        }
    }
    // About 8485, for a tone whose own RMS is about 5657.
    EXPECT_LT(loudestHeld, 1.5 * 8000 / std::sqrt(2.0));
    // The pause let the decoder find the sender again: the louder tone plays
    // as it came.
    EXPECT_FALSE(guard.Holding());
    // About 10182, more than the bound on the held part, so output still held under that bound
    // could not pass.
    EXPECT_GT(loudestAfter, 0.9 * 16000 / std::sqrt(2.0));
}

TEST_F(G7231Test, RandomPayloadsGiveResultsNotCrashes)
{
    // The fixed seed repeats the same 3000 payloads of 0 to 99 bytes on each run. One decoder
    // takes them all, so whatever state one leaves behind meets the next.
    std::mt19937 random(7231);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> payload(random() % 100);
        for (auto& byte : payload)
            byte = static_cast<std::uint8_t>(random());
        std::vector<AudioFrame> frames;
        Status status = decoder.Decode(payload.data(), payload.size(), frames);
        ASSERT_TRUE(status.ok() || status.error() == MediaError::BadPayload) << status.message();
    }
    // The decoder still takes good frames afterwards.
    const auto stream = EncodeTone(1000, 1);
    std::vector<AudioFrame> frames;
    EXPECT_TRUE(decoder.Decode(stream.data(), stream.size(), frames));
    EXPECT_EQ(frames.size(), 1u);
}

}  // namespace
}  // namespace conferencing::media
