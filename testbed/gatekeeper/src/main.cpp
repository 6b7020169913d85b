// The gatekeeper double as a program, for the demo and the end-to-end runs:
//
//   gatekeeper-double [--tunnel N] [--user U] [--password P] [--site N]
//                     [--queue HOST:PORT] [--directory URL]
//                     [--password-change] [--upgrade VERSION] [--omit KEY]
//                     [--reject-initial] [--reject VERSION]
//                     [--silent initial|register] [--close initial|register]
//                     [--add-user NAME:PASSWORD:ID:FIRST:LAST]... [--control-port P]
//
// It listens on a free loopback port, prints "port N" on a line of its own and
// serves until it is sent SIGINT or SIGTERM. With --control-port (0 for a free
// port) it takes one-line fault commands there (drop, stall N, garble, refuse),
// printing "control N" after the port.

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testbed/common/DoubleProgram.h"
#include "testbed/common/OptionParser.h"
#include "testbed/common/Records.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"

namespace {

using testbed::GatekeeperScenario;

// Where in the conversation a switch strikes.
const std::vector<std::pair<std::string, GatekeeperScenario::Stage>> Stages = {
    {"initial", GatekeeperScenario::Stage::InitialConnect}, {"register", GatekeeperScenario::Stage::Register}};

}  // namespace

int main(int argc, char** argv)
{
    GatekeeperScenario scenario;
    unsigned long tunnel = 0;
    unsigned long site = static_cast<unsigned long>(scenario.siteId);
    std::optional<std::uint16_t> controlPort;
    testbed::OptionParser options(
        "gatekeeper-double [--tunnel N] [--user U] [--password P] [--site N] [--queue HOST:PORT]\n"
        "         [--directory URL] [--password-change] [--upgrade VERSION] [--omit KEY]\n"
        "         [--reject-initial] [--reject VERSION] [--silent initial|register]\n"
        "         [--close initial|register] [--add-user NAME:PASSWORD:ID:FIRST:LAST]... [--control-port P]");
    options.Flag("--password-change", scenario.passwordChange);
    options.Flag("--reject-initial", scenario.rejectInitial);
    options.Number("--tunnel", tunnel);
    options.Text("--user", scenario.user);
    options.Text("--password", scenario.password);
    options.Number("--site", site, 0, 0x7FFFFFFF);
    options.Value("--queue", [&](const std::string& value) {
        return testbed::ParseHostPort(value, scenario.queueHost, scenario.queuePort);
    });
    testbed::AddUserOption(options, [&](const testbed::UserOption& user) {
        scenario.moreUsers.push_back({user.name, user.password, user.id, user.firstName, user.lastName});
    });
    options.Text("--directory", scenario.directory1);
    options.Text("--upgrade", scenario.upgradeVersion);
    options.Text("--omit", scenario.omitKey);
    options.Value("--reject", [&](const std::string& value) {
        scenario.reject = true;
        scenario.rejectVersion = value;
        return true;
    });
    options.Choice("--silent", scenario.silentAt, Stages);
    options.Choice("--close", scenario.closeAt, Stages);
    options.Port("--control-port", controlPort);
    if (!options.Parse(argc, argv))
        return options.Usage();
    scenario.siteId = static_cast<std::int32_t>(site);

    return testbed::ServeUntilStopped("gatekeeper-double", [&]() -> std::shared_ptr<void> {
        auto gatekeeper = std::make_shared<testbed::GatekeeperDouble>(scenario);
        gatekeeper->SetRecordLimit(testbed::ProgramRecordLimit);
        gatekeeper->Start(static_cast<std::uint16_t>(tunnel));
        std::printf("port %u\n", static_cast<unsigned>(gatekeeper->Port()));
        return testbed::WithControlPort(gatekeeper, controlPort);
    });
}
