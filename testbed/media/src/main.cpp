// The media-server double as a program, for the demo and the end-to-end runs:
//
//   media-double [--tunnel N] [--reject-initial] [--reject-session] [--omit KEY]
//                [--foreign-key] [--garbled-session] [--plain-streams]
//                [--silent initial|session] [--close initial|session]
//                [--start-error N] [--stop-error N] [--bad-key KEY] [--relay]
//                [--hold-limit BYTES] [--bridge-listen | --bridge-connect PORT]
//                [--close-stream N:FRAMES] [--control-port P]
//
// It listens on a free loopback port, prints "port N" on a line of its own and
// serves until it is sent SIGINT or SIGTERM. On SIGUSR1 it prints the bytes it
// counted on each granted session's streams, a line each ("counted SID STREAM
// received=R sent=S frames=F": the whole frames it read, length fields
// included and hellos not, the bytes it sent, and the frames it read), then
// "counted end"; hello=1 says the stream's hello was read and valid. With --bridge-listen the first
// session's data stream is bridged to the one TCP connection a sharing test
// host makes to the port of the line "bridge N" that follows; with
// --bridge-connect to the host listening on PORT, once that session joins a
// sharing. With --control-port (0 for a free port) it takes one-line commands
// there (invite, displayconnected, params, close, frame, raw, closestream, and
// the faults drop, stall N, garble, refuse), printing "control N" after the
// port lines.

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testbed/common/DoubleProgram.h"
#include "testbed/common/OptionParser.h"
#include "testbed/common/Records.h"
#include "testbed/media/MediaServerDouble.h"

namespace {

using testbed::MediaServerScenario;

// Where in the conversation a switch strikes.
const std::vector<std::pair<std::string, MediaServerScenario::Stage>> Stages = {
    {"initial", MediaServerScenario::Stage::InitialConnect}, {"session", MediaServerScenario::Stage::Session}};

}  // namespace

int main(int argc, char** argv)
{
    MediaServerScenario scenario;
    unsigned long tunnel = 0;
    unsigned long holdLimit = scenario.holdLimit;
    std::optional<std::uint16_t> controlPort;
    testbed::OptionParser options(
        "media-double [--tunnel N] [--reject-initial] [--reject-session] [--omit KEY]\n"
        "         [--foreign-key] [--garbled-session] [--plain-streams]\n"
        "         [--silent initial|session] [--close initial|session]\n"
        "         [--start-error N] [--stop-error N] [--bad-key KEY] [--relay]\n"
        "         [--hold-limit BYTES] [--bridge-listen | --bridge-connect PORT]\n"
        "         [--close-stream N:FRAMES] [--control-port P]");
    options.Flag("--reject-initial", scenario.rejectInitial);
    options.Flag("--reject-session", scenario.rejectSession);
    options.Flag("--foreign-key", scenario.foreignKey);
    options.Flag("--garbled-session", scenario.garbledSession);
    options.Flag("--plain-streams", [&] { scenario.crypt = false; });
    options.Flag("--relay", scenario.relay);
    options.Flag("--bridge-listen", [&] { scenario.bridge = MediaServerScenario::Bridge::Listen; });
    options.Value("--bridge-connect", [&](const std::string& value) {
        scenario.bridge = MediaServerScenario::Bridge::Connect;
        return testbed::ParsePort(value, scenario.bridgePort) && scenario.bridgePort != 0;
    });
    options.Number("--hold-limit", holdLimit, 0, static_cast<unsigned long>(-1));
    options.Number("--tunnel", tunnel);
    options.Text("--omit", scenario.omitKey);
    options.Text("--bad-key", scenario.badKey);
    auto error = [](int& target) {
        return [&target](const std::string& value) {
            unsigned long number = 0;
            if (!testbed::ParseNumber(value, number, 0, 0x7FFFFFFF))
                return false;
            target = static_cast<int>(number);
            return true;
        };
    };
    options.Value("--start-error", error(scenario.startError));
    options.Value("--stop-error", error(scenario.stopError));
    options.Value("--close-stream", [&](const std::string& value) {
        // Stream N of every session closes after that many frames.
        const auto colon = value.find(':');
        unsigned long stream = 0, frames = 0;
        if (colon == std::string::npos || !testbed::ParseNumber(value.substr(0, colon), stream, 1, 5) ||
            !testbed::ParseNumber(value.substr(colon + 1), frames, 0, 0xFFFFFFFF))
            return false;
        scenario.closeStream = static_cast<int>(stream);
        scenario.closeStreamAfter = static_cast<std::uint32_t>(frames);
        return true;
    });
    options.Choice("--silent", scenario.silentAt, Stages);
    options.Choice("--close", scenario.closeAt, Stages);
    options.Port("--control-port", controlPort);
    if (!options.Parse(argc, argv))
        return options.Usage();
    scenario.holdLimit = holdLimit;

    // Alive while the frame below serves, which is when it reports.
    testbed::MediaServerDouble* served = nullptr;
    return testbed::ServeUntilStopped(
        "media-double",
        [&]() -> std::shared_ptr<void> {
            auto server = std::make_shared<testbed::MediaServerDouble>(scenario);
            // A long run keeps no frames (it counts them) and few records.
            server->SetRecordLimit(testbed::ProgramRecordLimit);
            server->ObserveFrames([](const testbed::MediaServerDouble::Frame&) { return false; });
            server->Start(static_cast<std::uint16_t>(tunnel));
            std::printf("port %u\n", static_cast<unsigned>(server->Port()));
            if (server->BridgePort() != 0)
                std::printf("bridge %u\n", static_cast<unsigned>(server->BridgePort()));
            served = server.get();
            return testbed::WithControlPort(server, controlPort);
        },
        [&](int signal) {
            if (signal != SIGUSR1)
                return;
            for (const std::string& line : served->CountLines())
                std::printf("%s\n", line.c_str());
            std::printf("counted end\n");
        });
}
