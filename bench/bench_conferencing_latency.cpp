// Mouth to ear through the whole suite: two users of testbed/run in a call,
// each user's conferencing application zarno-conferencing on a paced sound
// server of the benchmark's own. A burst of 1.5 kHz played into alice's
// microphone is timed where it sounds there (the mouth) and where it sounds
// in ada's speaker (the ear), on one clock; between them lie alice's capture
// and G.723.1 coder, her engine's relay, the media double, ada's engine, ada's
// decoder and playout buffer. Each iteration is one burst; the time reported
// is the delay. The goal is below 250 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ConferencingCall.h"
#include "testbed/e2e/TwoUsers.h"
#include "conferencing/media/testing/SoundServer.h"
#include "conferencing/media/testing/Tone.h"
#include "conferencing/media/testing/ToneWatch.h"

namespace {

using namespace std::chrono_literals;
namespace ts = conferencing::media::testsupport;

constexpr double Burst = 1500;

void MouthToEar(benchmark::State& state)
{
    char made[] = "/tmp/bench-conferencing-latency-XXXXXX";
    if (!::mkdtemp(made)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = made;
    bench::SoundUsers users;
    if (const std::string failed = bench::StartSound(folder, users); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    const auto& sound = users.sound;
    const auto& devices = users.devices;
    const std::string burst = (folder / "burst.wav").string();
    ts::WriteToneWav(burst, Burst, 0.6, 8000);

    e2e::Site site(folder, users.flags);
    std::int32_t line = 0;
    if (const std::string failed = bench::Call(site, "Mouth to ear", line); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }

    for (auto _ : state) {
        ts::ToneWatch mouth;
        ts::ToneWatch ear;
        if (!mouth.Start(devices[0].capture, Burst) || !ear.Start(devices[1].playback + ".monitor", Burst)) {
            state.SkipWithError("the tone watches did not start");
            break;
        }
        sound->FeedMicrophone("alice", burst, false);
        const auto spoken = mouth.Wait(10s);
        const auto heard = ear.Wait(10s);
        sound->StopMicrophone("alice");
        if (!spoken || !heard) {
            state.SkipWithError("the burst was not heard");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*heard - *spoken).count());
        // Silence between the bursts, so that each onset is a new one.
        std::this_thread::sleep_for(400ms);
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(MouthToEar)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
