// The directory double as a program, for the demo and the end-to-end runs:
//
//   directory-double [--port N] [--data FILE] [--gatekeeper HOST:PORT[:TUNNEL]]
//                    [--mode serve|notfound|fail|garbage|nomarkup|empty|slow]
//                    [--log FILE]
//
// It listens on loopback (a free port unless one is given), prints "port N" on
// a line of its own and serves until it is sent SIGINT or SIGTERM. With --log,
// each request line it receives is appended to the file as it arrives.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "testbed/directory/DirectoryDouble.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: directory-double [--port N] [--data FILE] [--gatekeeper HOST:PORT[:TUNNEL]]\n"
                 "         [--mode serve|notfound|fail|garbage|nomarkup|empty|slow] [--log FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using testbed::DirectoryMode;
    static const std::map<std::string, DirectoryMode> modes = {
        {"serve", DirectoryMode::Serve},       {"notfound", DirectoryMode::NotFound},
        {"fail", DirectoryMode::Fail},         {"garbage", DirectoryMode::Garbage},
        {"nomarkup", DirectoryMode::NoMarkup}, {"empty", DirectoryMode::Empty},
        {"slow", DirectoryMode::Slow},
    };
    unsigned long port = 0;
    std::string data;
    std::string gatekeeper;
    std::string log;
    DirectoryMode mode = DirectoryMode::Serve;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return Usage();
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--port") {
            port = std::strtoul(value.c_str(), nullptr, 10);
            if (port > 0xFFFF)
                return Usage();
        } else if (option == "--data") {
            data = value;
        } else if (option == "--gatekeeper") {
            gatekeeper = value;
        } else if (option == "--log") {
            log = value;
        } else if (option == "--mode" && modes.count(value)) {
            mode = modes.at(value);
        } else {
            return Usage();
        }
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before any thread starts, so only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        testbed::DirectoryWorld world = data.empty() ? testbed::DirectoryWorld::Default()
                                                     : testbed::DirectoryWorld::Load(data);
        if (!gatekeeper.empty()) {
            const auto colon = gatekeeper.find(':');
            if (colon == std::string::npos)
                return Usage();
            const auto second = gatekeeper.find(':', colon + 1);
            const unsigned long gatekeeperPort = std::strtoul(gatekeeper.c_str() + colon + 1, nullptr, 10);
            const unsigned long tunnel =
                second == std::string::npos ? 0 : std::strtoul(gatekeeper.c_str() + second + 1, nullptr, 10);
            if (gatekeeperPort == 0 || gatekeeperPort > 0xFFFF || tunnel > 0xFFFF)
                return Usage();
            world.SetGatekeeper(gatekeeper.substr(0, colon), static_cast<unsigned>(gatekeeperPort),
                                static_cast<unsigned>(tunnel));
        }
        testbed::DirectoryDouble directory(std::move(world));
        directory.SetMode(mode);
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
        directory.Start(static_cast<std::uint16_t>(port));
        std::printf("port %u\n", static_cast<unsigned>(directory.Port()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
        directory.Stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "directory-double: %s\n", error.what());
        return 1;
    }
    return 0;
}
