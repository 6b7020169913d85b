// The gatekeeper double as a program, for the demo and the end-to-end runs:
//
//   gatekeeper-double [--tunnel N] [--user U] [--password P] [--site N]
//                     [--queue HOST:PORT] [--directory URL]
//                     [--password-change] [--upgrade VERSION] [--omit KEY]
//                     [--reject-initial] [--reject VERSION]
//                     [--silent initial|register] [--close initial|register]
//                     [--add-user NAME:PASSWORD:ID:FIRST:LAST]...
//
// It listens on a free loopback port, prints "port N" on a line of its own and
// serves until it is sent SIGINT or SIGTERM.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "testbed/common/DoubleProgram.h"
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
                 "         [--close initial|register] [--add-user NAME:PASSWORD:ID:FIRST:LAST]...\n");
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
            if (!testbed::ParseHostPort(take(), scenario.queueHost, scenario.queuePort))
                return Usage();
        } else if (option == "--add-user") {
            testbed::UserOption user;
            if (!testbed::ParseUserOption(take(), user))
                return Usage();
            scenario.moreUsers.push_back({user.name, user.password, user.id, user.firstName, user.lastName});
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

    return testbed::ServeUntilStopped("gatekeeper-double", [&] {
        auto gatekeeper = std::make_shared<testbed::GatekeeperDouble>(scenario);
        gatekeeper->Start(static_cast<std::uint16_t>(tunnel));
        std::printf("port %u\n", static_cast<unsigned>(gatekeeper->Port()));
        return gatekeeper;
    });
}
