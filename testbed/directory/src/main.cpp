// The directory double as a program, for the demo and the end-to-end runs:
//
//   directory-double [--port N] [--data FILE] [--gatekeeper HOST:PORT[:TUNNEL]]
//                    [--gatekeeper-file FILE]
//                    [--mode serve|notfound|fail|garbage|nomarkup|empty|slow]
//                    [--log FILE] [--control-port P]
//
// It listens on loopback (a free port unless one is given), prints "port N" on
// a line of its own and serves until it is sent SIGINT or SIGTERM. With --log,
// each request line it receives is appended to the file as it arrives. With
// --control-port (0 for a free port) it takes one-line fault commands there
// (drop, stall N, garble, refuse), printing "control N" after the port.
//
// --gatekeeper-file names the gatekeeper once the double serves: the double
// waits for the file to hold one whole line HOST:PORT[:TUNNEL], takes it and
// prints "gatekeeper HOST:PORT[:TUNNEL]".
// The directory and the gatekeeper each name the other, so one of them must
// learn the other's port after it listens: a port chosen beforehand could be
// taken by another process in between.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "testbed/common/ControlPort.h"
#include "testbed/common/OptionParser.h"
#include "testbed/common/Records.h"
#include "testbed/directory/DirectoryDouble.h"

namespace {

// Names the gatekeeper in the world from HOST:PORT[:TUNNEL]; false when the
// text is not one.
bool SetGatekeeper(testbed::DirectoryWorld& world, const std::string& gatekeeper)
{
    const auto colon = gatekeeper.find(':');
    if (colon == std::string::npos)
        return false;
    const auto second = gatekeeper.find(':', colon + 1);
    const unsigned long gatekeeperPort = std::strtoul(gatekeeper.c_str() + colon + 1, nullptr, 10);
    const unsigned long tunnel =
        second == std::string::npos ? 0 : std::strtoul(gatekeeper.c_str() + second + 1, nullptr, 10);
    if (gatekeeperPort == 0 || gatekeeperPort > 0xFFFF || tunnel > 0xFFFF)
        return false;
    world.SetGatekeeper(gatekeeper.substr(0, colon), static_cast<unsigned>(gatekeeperPort),
                        static_cast<unsigned>(tunnel));
    return true;
}

// The whole first line of the file, once it has one.
std::optional<std::string> FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto end = text.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    return text.substr(0, end);
}

}  // namespace

int main(int argc, char** argv)
{
    using testbed::DirectoryMode;
    std::uint16_t port = 0;
    std::string data;
    std::string gatekeeper;
    std::string gatekeeperFile;
    std::string log;
    DirectoryMode mode = DirectoryMode::Serve;
    std::optional<std::uint16_t> controlPort;
    testbed::OptionParser options(
        "directory-double [--port N] [--data FILE] [--gatekeeper HOST:PORT[:TUNNEL]]\n"
        "         [--gatekeeper-file FILE] [--mode serve|notfound|fail|garbage|nomarkup|empty|slow]\n"
        "         [--log FILE] [--control-port P]");
    options.Port("--port", port);
    options.Text("--data", data);
    options.Text("--gatekeeper", gatekeeper);
    options.Text("--gatekeeper-file", gatekeeperFile);
    options.Text("--log", log);
    options.Choice<DirectoryMode>("--mode", mode,
                                  {{"serve", DirectoryMode::Serve},
                                   {"notfound", DirectoryMode::NotFound},
                                   {"fail", DirectoryMode::Fail},
                                   {"garbage", DirectoryMode::Garbage},
                                   {"nomarkup", DirectoryMode::NoMarkup},
                                   {"empty", DirectoryMode::Empty},
                                   {"slow", DirectoryMode::Slow}});
    options.Port("--control-port", controlPort);
    if (!options.Parse(argc, argv))
        return options.Usage();

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before any thread starts, so only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        testbed::DirectoryWorld world = data.empty() ? testbed::DirectoryWorld::Default()
                                                     : testbed::DirectoryWorld::Load(data);
        if (!gatekeeper.empty() && !SetGatekeeper(world, gatekeeper))
            return options.Usage();
        testbed::DirectoryDouble directory(std::move(world));
        directory.SetMode(mode);
        directory.SetRecordLimit(testbed::ProgramRecordLimit);
        std::ofstream logFile;
        std::mutex logLock;
        if (!log.empty()) {
            logFile.open(log, std::ios::app);
            if (!logFile)
                throw std::runtime_error("cannot write " + log);
            directory.SetRequestObserver([&](const std::string& line) {
                std::lock_guard guard(logLock);
                logFile << line << std::endl;
            });
        }
        directory.Start(port);
        std::printf("port %u\n", static_cast<unsigned>(directory.Port()));
        // Goes before the double does: no command reaches a stopped one.
        std::unique_ptr<testbed::ControlPort> controlled;
        if (controlPort) {
            controlled = std::make_unique<testbed::ControlPort>(
                [&directory](const std::string& line) { return directory.Command(line); });
            controlled->Start(*controlPort);
            std::printf("control %u\n", static_cast<unsigned>(controlled->Port()));
        }
        std::fflush(stdout);
        // Until the gatekeeper file has its line, it is looked at every
        // 20 ms; a stop signal ends the wait.
        const timespec look{0, 20'000'000};
        int signal = -1;
        while (!gatekeeperFile.empty() && signal < 0) {
            if (const auto line = FirstLine(gatekeeperFile)) {
                bool named = false;
                directory.Update([&](testbed::DirectoryWorld& world) { named = SetGatekeeper(world, *line); });
                if (!named)
                    throw std::runtime_error(gatekeeperFile + " names no gatekeeper: " + *line);
                std::printf("gatekeeper %s\n", line->c_str());
                std::fflush(stdout);
                break;
            }
            signal = sigtimedwait(&stop, nullptr, &look);
        }
        if (signal < 0)
            sigwait(&stop, &signal);
        controlled.reset();
        directory.Stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "directory-double: %s\n", error.what());
        return 1;
    }
    return 0;
}
