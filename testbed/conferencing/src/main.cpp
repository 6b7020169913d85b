// The conferencing double as a program: a user's conferencing application on
// the engine's answering path, for the demo and the end-to-end runs.
//
//   conferencing-double [--address A] [--port N] [--no-fast-start]
//       [--no-tunnelling] [--deny] [--never] [--hang-up-after MS]
//       [--voice-interval MS] [--voice-bytes N] [--video-interval MS]
//       [--video-bytes N] [--packets N] [--wait-to-send] [--record FILE]
//
// It listens on the address (127.0.0.1) and port (0 picks a free one), prints
// "port N" on a line of its own, then a line for each thing that happens to
// the calls it answers. With --packets each channel it transmits sends that
// many packets, then falls quiet; with --wait-to-send the packets start on
// SIGUSR2. On SIGUSR1 it prints its summary lines (what it sent and received
// so far). On SIGINT or SIGTERM it ends the call, writes the
// record of the packets it sent and received to FILE, prints its summary lines
// and exits.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ctl/NetworkException.h"
#include "testbed/common/DoubleProgram.h"
#include "testbed/common/OptionParser.h"
#include "testbed/conferencing/ConferencingDouble.h"

namespace {

using testbed::ConferencingDouble;
using testbed::ConferencingScenario;

void PrintLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    ConferencingScenario scenario;
    std::string recordPath;
    std::uint32_t packets = 0;
    using Answer = testbed::H323PeerScenario::Answer;
    constexpr unsigned long MaxMs = 3600000;
    testbed::OptionParser options(
        "conferencing-double [--address A] [--port N] [--no-fast-start] [--no-tunnelling]\n"
        "         [--deny] [--never] [--hang-up-after MS] [--voice-interval MS] [--voice-bytes N]\n"
        "         [--video-interval MS] [--video-bytes N] [--packets N] [--wait-to-send]\n"
        "         [--record FILE]");
    options.Flag("--no-fast-start", [&] { scenario.call.fastStart = false; });
    options.Flag("--no-tunnelling", [&] { scenario.call.tunnelling = false; });
    options.Flag("--deny", [&] { scenario.call.answer = Answer::Deny; });
    options.Flag("--never", [&] { scenario.call.answer = Answer::Never; });
    options.Flag("--wait-to-send", scenario.waitToSend);
    options.Text("--address", scenario.address);
    options.Text("--record", recordPath);
    options.Number("--port", scenario.port, 0, 65535);
    options.Number("--hang-up-after", scenario.hangUpAfterMs, 0, MaxMs);
    options.Number("--voice-interval", scenario.voice.intervalMs, 0, MaxMs);
    options.Number("--video-interval", scenario.video.intervalMs, 0, MaxMs);
    options.Number("--voice-bytes", scenario.voice.payloadBytes, 0, 1400);
    options.Number("--video-bytes", scenario.video.payloadBytes, 0, 1400);
    options.Number("--packets", packets, 0, MaxMs);
    if (!options.Parse(argc, argv))
        return options.Usage();
    scenario.voice.packets = scenario.video.packets = packets;
    // Only a record that is written out is kept: a double serving a long run
    // would otherwise hold every packet of every call.
    scenario.keepRecord = !recordPath.empty();
    if (scenario.voice.payloadBytes < 12 || scenario.video.payloadBytes < 12) {
        std::fprintf(stderr, "conferencing-double: a payload needs at least 12 bytes for its number and time\n");
        return 2;
    }

    // Alive while the frame below serves, which is when it reports.
    ConferencingDouble* reporting = nullptr;
    auto onSignal = [&](int signal) {
        if (signal == SIGUSR2) {
            reporting->StartSending();
            return;
        }
        for (const std::string& line : reporting->SummaryLines())
            PrintLine(line);
    };
    return testbed::ServeUntilStopped("conferencing-double", [&]() -> std::shared_ptr<void> {
        auto* made = new ConferencingDouble(scenario, PrintLine);
        reporting = made;
        // Stopping on the signal: the call ends, then the record and the
        // summary come out.
        std::shared_ptr<ConferencingDouble> served(made, [recordPath](ConferencingDouble* stopping) {
            stopping->Stop();
            std::string error;
            if (!recordPath.empty() && !stopping->WriteRecord(recordPath, error))
                std::fprintf(stderr, "conferencing-double: cannot write %s: %s\n", recordPath.c_str(),
                             error.c_str());
            for (const std::string& line : stopping->SummaryLines())
                PrintLine(line);
            delete stopping;
        });
        if (served->Port() == 0)
            throw ctl::NetworkException::Make(ctl::NetworkException::CannotListen);
        PrintLine("port " + std::to_string(served->Port()));
        return served;
    }, onSignal);
}
