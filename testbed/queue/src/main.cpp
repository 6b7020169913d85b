// The queue-server double as a program, for the demo and the end-to-end runs:
//
//   queue-double [--tunnel N] [--user U] [--password P] [--site NAME] [--ticket GUID]
//                [--reject REASON] [--fault initsession|login:silence|close|midframe|garbage|oversize]
//                [--control | --control-port P] [--answer-calls] [--media HOST:PORT] [--media-tunnel N]
//                [--add-user NAME:PASSWORD:ID:FIRST:LAST]...
//
// It listens on a free loopback port, prints "port N" on a line of its own and
// serves until it is sent SIGINT or SIGTERM. With --control (or --control-port
// P, 0 for a free port) it also listens on a second loopback port, printed as
// "control N", for commands of one line each (newcall [contact|comm]
// [transfer], newcall again (the last conference offered again for the
// second line), roster, leave REASON, wrapup, join [contact|comm|N] [RQ]
// [again], ring (the next call a user places rings until answer), answer,
// count NAME, areyoualive, garbage, oversize, short, close, and the faults
// drop, stall N, garble, refuse); each is answered with one line and sends
// its one message: a conference of join or of a transferred newcall starts
// (has a status) only once roster is sent. A user's hold is answered
// with a leave, the user's return with the join and the roster again. With
// --answer-calls a call is answered at once: its conference is followed by the
// roster. --media names the media server every JoinConference sends the
// client to; with --media-tunnel the client reaches it as that channel of a
// tunnel on its port. --add-user adds a user who may sign in besides the
// first; a call between two signed-in users is offered to the callee and
// joined by both once accepted.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "testbed/common/DoubleProgram.h"
#include "testbed/common/OptionParser.h"
#include "testbed/common/Records.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

using testbed::QueueScenario;

bool ParseFault(const std::string& text, QueueScenario& scenario)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string stage = text.substr(0, colon), kind = text.substr(colon + 1);
    if (stage == "initsession")
        scenario.faultAt = QueueScenario::Stage::InitSession;
    else if (stage == "login")
        scenario.faultAt = QueueScenario::Stage::Login;
    else
        return false;
    using Fault = QueueScenario::Fault;
    const struct {
        const char* name;
        Fault fault;
    } kinds[] = {{"silence", Fault::Silence},   {"close", Fault::Close},     {"midframe", Fault::CloseMidFrame},
                 {"garbage", Fault::Garbage},   {"oversize", Fault::OversizedFrame}};
    for (const auto& [name, fault] : kinds) {
        if (kind == name) {
            scenario.fault = fault;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QueueScenario scenario;
    unsigned long tunnel = 0;
    unsigned long mediaTunnel = 0;
    std::optional<std::uint16_t> controlPort;
    testbed::OptionParser options(
        "queue-double [--tunnel N] [--user U] [--password P] [--site NAME] [--ticket GUID]\n"
        "         [--reject REASON] [--fault initsession|login:silence|close|midframe|garbage|oversize]\n"
        "         [--control | --control-port P] [--answer-calls] [--media HOST:PORT] [--media-tunnel N]\n"
        "         [--add-user NAME:PASSWORD:ID:FIRST:LAST]...");
    options.Flag("--control", [&] { controlPort = controlPort.value_or(0); });
    options.Port("--control-port", controlPort);
    options.Flag("--answer-calls", scenario.answerCalls);
    options.Number("--tunnel", tunnel);
    options.Text("--user", scenario.users.front().name);
    options.Text("--password", scenario.users.front().password);
    options.Text("--site", scenario.site);
    options.Value("--media", [&](const std::string& value) {
        return testbed::ParseHostPort(value, scenario.mediaHost, scenario.mediaPort);
    });
    options.Number("--media-tunnel", mediaTunnel, 1);
    testbed::AddUserOption(options, [&](const testbed::UserOption& user) {
        scenario.users.push_back({user.name, user.password, user.id, user.firstName, user.lastName});
    });
    options.Text("--ticket", scenario.ticket);
    options.Value("--reject", [&](const std::string& value) {
        unsigned long reason = 0;
        if (!testbed::ParseNumber(value, reason, 0, 0xFFFF))
            return false;
        scenario.loginRejectReason = static_cast<int>(reason);
        return true;
    });
    options.Value("--fault", [&](const std::string& value) { return ParseFault(value, scenario); });
    if (!options.Parse(argc, argv))
        return options.Usage();
    // Through a tunnel, the media server's port carries the tunnel.
    if (mediaTunnel != 0) {
        scenario.mediaTunnel = static_cast<std::uint16_t>(mediaTunnel);
        scenario.mediaTunnelPort = scenario.mediaPort;
    }

    return testbed::ServeUntilStopped("queue-double", [&]() -> std::shared_ptr<void> {
        auto served = std::make_shared<testbed::QueueServerDouble>(scenario);
        served->SetRecordLimit(testbed::ProgramRecordLimit);
        served->Start(static_cast<std::uint16_t>(tunnel));
        std::printf("port %u\n", static_cast<unsigned>(served->Port()));
        return testbed::WithControlPort(served, controlPort);
    });
}
