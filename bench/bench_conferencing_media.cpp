// The conferencing media's costs: G.723.1 and H.263 coding per frame, and the
// delay from microphone to speaker through capture, G.723.1 and playback on
// the paced sound server (tone onset at the microphone to tone onset at the
// speaker, on one clock).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "conferencing/media/Audio.h"
#include "conferencing/media/G7231.h"
#include "conferencing/media/H263.h"
#include "conferencing/media/VideoSource.h"
#include "conferencing/media/testing/SoundServer.h"
#include "conferencing/media/testing/Tone.h"
#include "conferencing/media/testing/ToneWatch.h"

namespace {

using namespace conferencing::media;
namespace ts = conferencing::media::testsupport;

// One codec frame of a 1 kHz tone, so that both codec benchmarks work on the same sound instead of
// silence. The copy has no bound of its own: the count asked of Tone must not exceed what an
// AudioFrame holds.
AudioFrame ToneFrame()
{
    AudioFrame frame;
    const auto tone = ts::Tone(1000, kFrameSamples);
    std::copy(tone.begin(), tone.end(), frame.begin());
    return frame;
}

// Opening the encoder and making the tone come before the loop, so only Encode is timed, on one
// encoder that lives through the whole run.
void BM_G7231Encode(benchmark::State& state)
{
    G7231Encoder encoder;
    if (!encoder.Open())
        return state.SkipWithError("no encoder");
    const AudioFrame frame = ToneFrame();
    std::vector<std::uint8_t> payload;
    for (auto _ : state)
        encoder.Encode(frame, payload);
}
BENCHMARK(BM_G7231Encode);

void BM_G7231Decode(benchmark::State& state)
{
    G7231Encoder encoder;
    G7231Decoder decoder;
    if (!encoder.Open() || !decoder.Open())
        return state.SkipWithError("no codec");
    std::vector<std::uint8_t> payload;
    // Coded once, ahead of the loop; each iteration decodes this same payload, so the encoder's
    // cost stays out of the figure.
    encoder.Encode(ToneFrame(), payload);
    std::vector<AudioFrame> frames;
    for (auto _ : state) {
        frames.clear();
        decoder.Decode(payload.data(), payload.size(), frames);
    }
}
BENCHMARK(BM_G7231Decode);

// One picture of the moving test pattern coded and decoded (arg 0 QCIF, 1 CIF).
void BM_H263RoundTrip(benchmark::State& state)
{
    const VideoFormat format = state.range(0) == 0 ? VideoFormat::QCIF : VideoFormat::CIF;
    H263EncoderSettings settings;
    settings.format = format;
    H263Encoder encoder;
    H263Decoder decoder;
    if (!encoder.Open(settings) || !decoder.Open())
        return state.SkipWithError("no codec");
    TestPattern pattern(format);
    VideoFrame frame;
    std::vector<VideoPacket> packets;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        pattern.Grab(frame);
        encoder.Encode(frame, packets);
        // Advances by a tenth of the clock rate per picture, as at ten pictures a second: 9000
        // ticks if the clock runs at 90 kHz. It is stepped outside the packet loop because the
        // packets of one picture share a timestamp.
        timestamp += kVideoClockRate / 10;
        for (const auto& packet : packets) {
            std::optional<VideoFrame> picture;
            // The sequence number goes up per packet, runs on across pictures and wraps from 65535
            // to 0. The decoded picture is dropped, as only the cost matters.
            decoder.Add(packet.bytes.data(), packet.bytes.size(), sequence++, timestamp, packet.marker, picture);
            bytes += packet.bytes.size();
        }
    }
    // A mean over the run: pictures of 2000, 1000 and 1500 bytes give 4500 / 3 = 1500.
    state.counters["bytes/picture"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_H263RoundTrip)->Arg(0)->Arg(1);

// Microphone to speaker on one machine: capture, G.723.1 both ways, playback
// with its playout buffer. Reports the delay per tone as manual time.
void BM_MouthToEarLocal(benchmark::State& state)
{
    char pattern[] = "/tmp/zarno-bench-media-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return state.SkipWithError("no temporary folder");
    const std::string dir = pattern;
    Status status;
    auto server = ts::SoundServer::Start(dir + "/pa", status);
    if (!server)
        return state.SkipWithError(status.message().c_str());
    server->UseInThisProcess();
    ts::SoundServer::Devices devices;
    if (!server->AddUser("bench", devices))
        return state.SkipWithError("no devices");
    // Tones take turns, so that the tail of one is not taken for the next.
    const double tones[2] = {1000, 700};
    // The files are named after the whole-number pitch, 1000.wav and 700.wav; the loop below
    // rebuilds the same names, so both expressions must agree.
    for (double tone : tones)
        ts::WriteToneWav(dir + "/" + std::to_string(static_cast<int>(tone)) + ".wav", tone, 0.5, 8000, kSampleRate, 0.5);

    AudioCapture capture;
    AudioPlayback playback;
    G7231Encoder encoder;
    G7231Decoder decoder;
    if (!capture.Open(devices.capture) || !playback.Open(devices.playback) || !encoder.Open() || !decoder.Open())
        return state.SkipWithError("devices or codec did not open");
    std::atomic<bool> running{true};
    // Started only after everything has opened: an early return past this point would destroy a
    // joinable thread and end the program. For the same reason the loop below leaves by break,
    // which still reaches the join.
    std::thread pipeline([&] {
        std::vector<std::uint8_t> payload;
        std::vector<AudioFrame> frames;
        while (running) {
            AudioFrame frame;
            // Without a frame there is nothing to code, so the thread goes back to test the
            // running flag.
            if (!capture.Read(frame, 200))
                continue;
            encoder.Encode(frame, payload);
            frames.clear();
            decoder.Decode(payload.data(), payload.size(), frames);
            for (const auto& decoded : frames)
                playback.Write(decoded);
        }
    });
    int turn = 0;
    for (auto _ : state) {
        // Turns 0, 1, 2 give 1000, 700, 1000 Hz.
        const double tone = tones[turn++ % 2];
        ts::ToneWatch mouth, ear;
        // Both watches listen before the tone is fed, so that its onset cannot slip past them. The
        // ear listens to the monitor of the playback device, which carries what the speaker plays.
        if (!mouth.Start(devices.capture, tone) || !ear.Start(devices.playback + ".monitor", tone)) {
            state.SkipWithError("watches did not start");
            break;
        }
        server->FeedMicrophone("bench", dir + "/" + std::to_string(static_cast<int>(tone)) + ".wav", false);
        auto said = mouth.Wait(std::chrono::seconds(10));
        auto heard = ear.Wait(std::chrono::seconds(10));
        if (!said || !heard) {
            state.SkipWithError("the tone was not heard");
            break;
        }
        // Onsets at 2.00 s and 2.18 s are reported as 180 ms; the waiting around them does not
        // count.
        state.SetIterationTime(std::chrono::duration<double>(*heard - *said).count());
        server->StopMicrophone("bench");
    }
    // The order matters: the thread uses this function's locals by reference and must end first,
    // then the server goes, and only then the folder it was started in.
    running = false;
    pipeline.join();
    server.reset();
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}
BENCHMARK(BM_MouthToEarLocal)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
