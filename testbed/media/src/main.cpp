// The media-server double as a program, for the demo and the end-to-end runs:
//
//   media-double [--tunnel N] [--reject-initial] [--reject-session] [--omit KEY]
//                [--foreign-key] [--garbled-session] [--plain-streams]
//                [--silent initial|session] [--close initial|session]
//                [--start-error N] [--stop-error N] [--bad-key KEY] [--relay]
//                [--hold-limit BYTES] [--bridge-listen | --bridge-connect PORT]
//                [--close-stream N:FRAMES]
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
// sharing.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "testbed/common/DoubleProgram.h"
#include "testbed/media/MediaServerDouble.h"

namespace {

using testbed::MediaServerScenario;

bool ParseStage(const char* text, MediaServerScenario::Stage& stage)
{
    if (std::strcmp(text, "initial") == 0)
        stage = MediaServerScenario::Stage::InitialConnect;
    else if (std::strcmp(text, "session") == 0)
        stage = MediaServerScenario::Stage::Session;
    else
        return false;
    return true;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: media-double [--tunnel N] [--reject-initial] [--reject-session] [--omit KEY]\n"
                 "         [--foreign-key] [--garbled-session] [--plain-streams]\n"
                 "         [--silent initial|session] [--close initial|session]\n"
                 "         [--start-error N] [--stop-error N] [--bad-key KEY] [--relay]\n"
                 "         [--hold-limit BYTES] [--bridge-listen | --bridge-connect PORT]\n"
                 "         [--close-stream N:FRAMES]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    MediaServerScenario scenario;
    unsigned long tunnel = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> const char* {
            ++i;
            return value;
        };
        if (option == "--reject-initial") {
            scenario.rejectInitial = true;
        } else if (option == "--reject-session") {
            scenario.rejectSession = true;
        } else if (option == "--foreign-key") {
            scenario.foreignKey = true;
        } else if (option == "--garbled-session") {
            scenario.garbledSession = true;
        } else if (option == "--plain-streams") {
            scenario.crypt = false;
        } else if (option == "--relay") {
            scenario.relay = true;
        } else if (option == "--bridge-listen") {
            scenario.bridge = MediaServerScenario::Bridge::Listen;
        } else if (!value) {
            return Usage();
        } else if (option == "--bridge-connect") {
            const unsigned long port = std::strtoul(take(), nullptr, 10);
            if (port == 0 || port > 0xFFFF)
                return Usage();
            scenario.bridge = MediaServerScenario::Bridge::Connect;
            scenario.bridgePort = static_cast<std::uint16_t>(port);
        } else if (option == "--hold-limit") {
            scenario.holdLimit = std::strtoul(take(), nullptr, 10);
        } else if (option == "--tunnel") {
            tunnel = std::strtoul(take(), nullptr, 10);
        } else if (option == "--omit") {
            scenario.omitKey = take();
        } else if (option == "--bad-key") {
            scenario.badKey = take();
        } else if (option == "--start-error") {
            scenario.startError = static_cast<int>(std::strtol(take(), nullptr, 10));
        } else if (option == "--close-stream") {
            // Stream N of every session closes after that many frames.
            char* rest = nullptr;
            scenario.closeStream = static_cast<int>(std::strtol(take(), &rest, 10));
            if (*rest != ':' || scenario.closeStream < 1 || scenario.closeStream > 5)
                return Usage();
            scenario.closeStreamAfter = static_cast<std::uint32_t>(std::strtoul(rest + 1, nullptr, 10));
        } else if (option == "--stop-error") {
            scenario.stopError = static_cast<int>(std::strtol(take(), nullptr, 10));
        } else if (option == "--silent") {
            if (!ParseStage(take(), scenario.silentAt))
                return Usage();
        } else if (option == "--close") {
            if (!ParseStage(take(), scenario.closeAt))
                return Usage();
        } else {
            return Usage();
        }
    }
    if (tunnel > 0xFFFF)
        return Usage();

    // Alive while the frame below serves, which is when it reports.
    testbed::MediaServerDouble* served = nullptr;
    return testbed::ServeUntilStopped(
        "media-double",
        [&] {
            auto server = std::make_shared<testbed::MediaServerDouble>(scenario);
            server->Start(static_cast<std::uint16_t>(tunnel));
            std::printf("port %u\n", static_cast<unsigned>(server->Port()));
            if (server->BridgePort() != 0)
                std::printf("bridge %u\n", static_cast<unsigned>(server->BridgePort()));
            served = server.get();
            return server;
        },
        [&](int signal) {
            if (signal != SIGUSR1)
                return;
            for (const std::string& line : served->CountLines())
                std::printf("%s\n", line.c_str());
            std::printf("counted end\n");
        });
}
