// The queue-server double as a program, for the demo and the end-to-end runs:
//
//   queue-double [--tunnel N] [--user U] [--password P] [--site NAME] [--ticket GUID]
//                [--reject REASON] [--fault initsession|login:silence|close|midframe|garbage|oversize]
//                [--control] [--answer-calls] [--media HOST:PORT] [--media-tunnel N]
//                [--add-user NAME:PASSWORD:ID:FIRST:LAST]...
//
// It listens on a free loopback port, prints "port N" on a line of its own and
// serves until it is sent SIGINT or SIGTERM. With --control it also listens on
// a second loopback port, printed as "control N", for commands of one line
// each (newcall, roster, leave REASON, wrapup, join [contact|comm] [RQ],
// areyoualive, garbage, oversize, close); each is answered with one line. With
// --answer-calls a call is answered at once: its conference is followed by the
// roster. --media names the media server every JoinConference sends the
// client to; with --media-tunnel the client reaches it as that channel of a
// tunnel on its port. --add-user adds a user who may sign in besides the
// first; a call between two signed-in users is offered to the callee and
// joined by both once accepted.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ctl/Event.h"
#include "ctl/Exception.h"
#include "ctl/NetworkChannel.h"
#include "testbed/common/DoubleProgram.h"
#include "testbed/common/SessionHost.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

using testbed::QueueScenario;

// One connection of the control port: lines in, one reply line out for each.
class ControlSession : public ctl::NetworkChannel {
public:
    explicit ControlSession(testbed::QueueServerDouble& server) : server_(server) {}
    ~ControlSession() override { Close(); }

    void OnReceive(std::int32_t) override
    {
        try {
            char area[1024];
            const std::int32_t count = Receive(area, sizeof area, &io_);
            if (count <= 0)
                return;
            pending_.append(area, static_cast<std::size_t>(count));
            for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string reply = server_.Command(line) + "\n";
                Send(reply.data(), static_cast<std::uint32_t>(reply.size()), &io_);
            }
            // A line never ends: the peer is not speaking the control language.
            if (pending_.size() > 4096)
                Shutdown(2);
        } catch (const ctl::Exception& error) {
            std::fprintf(stderr, "queue-double: control connection: %s\n", error.what());
            Shutdown(2);
        }
    }

private:
    testbed::QueueServerDouble& server_;
    ctl::Event io_{false, true};
    std::string pending_;
};

// The double and its control port; the port, made last, closes first.
struct Served {
    explicit Served(const QueueScenario& scenario) : server(scenario) {}

    testbed::QueueServerDouble server;
    testbed::SessionHost control{[this] { return std::make_unique<ControlSession>(server); }};
};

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

int Usage()
{
    std::fprintf(stderr,
                 "usage: queue-double [--tunnel N] [--user U] [--password P] [--site NAME] [--ticket GUID]\n"
                 "         [--reject REASON] [--fault initsession|login:silence|close|midframe|garbage|oversize]\n"
                 "         [--control] [--answer-calls] [--media HOST:PORT] [--media-tunnel N]\n"
                 "         [--add-user NAME:PASSWORD:ID:FIRST:LAST]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QueueScenario scenario;
    unsigned long tunnel = 0;
    unsigned long mediaTunnel = 0;
    bool control = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> std::string {
            ++i;
            return value;
        };
        if (option == "--control") {
            control = true;
        } else if (option == "--answer-calls") {
            scenario.answerCalls = true;
        } else if (!value) {
            return Usage();
        } else if (option == "--tunnel") {
            tunnel = std::strtoul(take().c_str(), nullptr, 10);
        } else if (option == "--user") {
            scenario.users.front().name = take();
        } else if (option == "--password") {
            scenario.users.front().password = take();
        } else if (option == "--site") {
            scenario.site = take();
        } else if (option == "--media") {
            if (!testbed::ParseHostPort(take(), scenario.mediaHost, scenario.mediaPort))
                return Usage();
        } else if (option == "--media-tunnel") {
            mediaTunnel = std::strtoul(take().c_str(), nullptr, 10);
            if (mediaTunnel == 0 || mediaTunnel > 0xFFFF)
                return Usage();
        } else if (option == "--add-user") {
            testbed::UserOption user;
            if (!testbed::ParseUserOption(take(), user))
                return Usage();
            testbed::QueueUser added;
            added.name = user.name;
            added.password = user.password;
            added.id = user.id;
            added.firstName = user.firstName;
            added.lastName = user.lastName;
            scenario.users.push_back(added);
        } else if (option == "--ticket") {
            scenario.ticket = take();
        } else if (option == "--reject") {
            scenario.loginRejectReason = static_cast<int>(std::strtol(take().c_str(), nullptr, 10));
        } else if (option == "--fault") {
            if (!ParseFault(take(), scenario))
                return Usage();
        } else {
            return Usage();
        }
    }
    if (tunnel > 0xFFFF)
        return Usage();
    // Through a tunnel, the media server's port carries the tunnel.
    if (mediaTunnel != 0) {
        scenario.mediaTunnel = static_cast<std::uint16_t>(mediaTunnel);
        scenario.mediaTunnelPort = scenario.mediaPort;
    }

    return testbed::ServeUntilStopped("queue-double", [&] {
        auto served = std::make_shared<Served>(scenario);
        served->server.Start(static_cast<std::uint16_t>(tunnel));
        std::printf("port %u\n", static_cast<unsigned>(served->server.Port()));
        if (control) {
            served->control.Start(0);
            std::printf("control %u\n", static_cast<unsigned>(served->control.Port()));
        }
        return served;
    });
}
