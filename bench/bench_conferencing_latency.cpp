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
    conferencing::media::Status status;
    auto sound = ts::SoundServer::Start((folder / "pa").string(), status);
    if (!sound) {
        state.SkipWithError(status.message().c_str());
        return;
    }
    sound->UseInThisProcess();
    ts::SoundServer::Devices devices[2];
    std::vector<std::string> flags{"--real-conferencing"};
    const char* names[] = {"alice", "ada"};
    for (int n : {1, 2}) {
        if (!(status = sound->AddUser(names[n - 1], devices[n - 1]))) {
            state.SkipWithError(status.message().c_str());
            return;
        }
        flags.insert(flags.end(), {"--conferencing-args", std::to_string(n),
                                   "--microphone " + devices[n - 1].capture + " --speaker " + devices[n - 1].playback});
    }
    const std::string burst = (folder / "burst.wav").string();
    ts::WriteToneWav(burst, Burst, 0.6, 8000);

    e2e::Site site(folder, flags);
    if (!site.Ok() || !site.SignInBoth()) {
        state.SkipWithError(("the site did not start: " + site.Failure()).c_str());
        return;
    }
    site[1].client->CallUser(site[2].id, "Mouth to ear");
    const auto offered = site[2].client->WaitFor("OnAcceptCall");
    if (!offered) {
        state.SkipWithError("the call was not offered");
        return;
    }
    site[2].client->Accept(std::stoi(offered->arguments[0]), true);
    const bool up = e2e::Eventually(
        [&] {
            site[1].client->Drain(20ms);
            site[2].client->Drain(20ms);
            return site.ConferencingOutput(1).find("call established") != std::string::npos &&
                   site.ConferencingOutput(2).find("call established") != std::string::npos;
        },
        60s);
    if (!up) {
        state.SkipWithError("the conferencing applications took no call");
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
