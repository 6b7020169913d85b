// The gatekeeper double as a program, for the demo and the end-to-end runs:
//
//   gatekeeper-double [--tunnel N] [--user U] [--password P] [--site N]
//                     [--queue HOST:PORT] [--directory URL]
//                     [--password-change] [--upgrade VERSION] [--omit KEY]
//                     [--reject-initial] [--reject VERSION]
//                     [--silent initial|register] [--close initial|register]
//
// It listens on a free loopback port, prints "port N" on a line of its own and
// serves until it is sent SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ctl/NetworkException.h"
#include "ctl/SecurityCodec.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"

namespace {

using testbed::GatekeeperScenario;

bool ParseStage(const char* text, GatekeeperScenario::Stage& stage)
{
    if (std::strcmp(text, "initial") == 0)
        stage = GatekeeperScenario::Stage::InitialConnect;
    else if (std::strcmp(text, "register") == 0)
        stage = GatekeeperScenario::Stage::Register;
    else
        return false;
    return true;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: gatekeeper-double [--tunnel N] [--user U] [--password P] [--site N] [--queue HOST:PORT]\n"
                 "         [--directory URL] [--password-change] [--upgrade VERSION] [--omit KEY]\n"
                 "         [--reject-initial] [--reject VERSION] [--silent initial|register]\n"
                 "         [--close initial|register]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    GatekeeperScenario scenario;
    unsigned long tunnel = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> const char* {
            ++i;
            return value;
        };
        if (option == "--password-change") {
            scenario.passwordChange = true;
        } else if (option == "--reject-initial") {
            scenario.rejectInitial = true;
        } else if (!value) {
            return Usage();
        } else if (option == "--tunnel") {
            tunnel = std::strtoul(take(), nullptr, 10);
        } else if (option == "--user") {
            scenario.user = take();
        } else if (option == "--password") {
            scenario.password = take();
        } else if (option == "--site") {
            scenario.siteId = static_cast<std::int32_t>(std::strtol(take(), nullptr, 10));
        } else if (option == "--queue") {
            const std::string address = take();
            const auto colon = address.rfind(':');
            if (colon == std::string::npos)
                return Usage();
            scenario.queueHost = address.substr(0, colon);
            scenario.queuePort = static_cast<std::uint16_t>(std::strtoul(address.c_str() + colon + 1, nullptr, 10));
        } else if (option == "--directory") {
            scenario.directory1 = take();
        } else if (option == "--upgrade") {
            scenario.upgradeVersion = take();
        } else if (option == "--omit") {
            scenario.omitKey = take();
        } else if (option == "--reject") {
            scenario.reject = true;
            scenario.rejectVersion = take();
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

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before any thread starts, so only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ctl::SecurityCodec::Initialize(1);
    if (ctl::SecurityCodec::AvailableProviders() == 0) {
        std::fprintf(stderr, "gatekeeper-double: no cryptographic provider\n");
        return 1;
    }
    testbed::GatekeeperDouble gatekeeper(scenario);
    try {
        gatekeeper.Start(static_cast<std::uint16_t>(tunnel));
    } catch (const ctl::NetworkException& error) {
        std::fprintf(stderr, "gatekeeper-double: cannot listen: %s\n", error.what());
        return 1;
    }
    std::printf("port %u\n", static_cast<unsigned>(gatekeeper.Port()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
