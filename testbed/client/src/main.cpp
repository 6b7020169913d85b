// The scripted demo client: a client of the engine on the session bus that
// signs in as a user of the local service doubles, refreshes the address book
// and the inbox, sets its status, sends a message, places a call and signs
// out, printing each event of its root object as it arrives. The queue
// double must answer calls (testbed/run --answer-calls).
//
//   zarno-demo-client [--user U] [--password P] [--site S]
//
// With two users, each on the private bus of its own engine (testbed/run
// --two-users), the first calls the second, who accepts; the media flows for
// a few seconds, the first shares its desktop and the second views it; then
// the first hangs up and both sign out. Events are printed with the user's
// name, and the engines' traffic counts of the conference at the end:
//
//   zarno-demo-client --bus ADDRESS [--user U] [--password P] [--site S]
//                     --callee-bus ADDRESS --callee-user U --callee-id ID
//                     [--callee-password P] [--media-seconds N]
//
// Exits with 0 when every step got its event, 1 when one failed or never came.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>
#include <string>

#include "testbed/client/ScriptedClient.h"
#include "testbed/common/OptionParser.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_Start = Clock::now();

long long Elapsed()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_Start).count();
}

void Say(const std::string& text)
{
    std::printf("[%6lld ms] %s\n", Elapsed(), text.c_str());
    std::fflush(stdout);
}

// Waits for the step's result event; false (and says why) unless it came and
// reported success.
bool Done(testbed::ScriptedClient& client, const char* step, const char* event)
{
    const auto result = client.WaitFor(event);
    if (!result) {
        Say(std::string(step) + ": no " + event + " came");
        return false;
    }
    if (!result->Succeeded()) {
        Say(std::string(step) + " failed: " + result->ErrorDescription());
        return false;
    }
    return true;
}

// Ids compare without regard to case or braces: the book and the status may
// write one id differently.
bool SameId(const std::string& a, const std::string& b)
{
    auto plain = [](const std::string& id) {
        std::string text;
        for (const char c : id)
            if (c != '{' && c != '}')
                text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    return plain(a) == plain(b);
}

struct Options {
    std::string bus, user = "alice", password = "secret", site = "Zarno";
    std::string calleeBus, calleeUser, calleeId, calleePassword = "secret";
    int mediaSeconds = 3;
};

// Lets both clients take their events for a while.
void Pump(testbed::ScriptedClient& first, testbed::ScriptedClient& second, std::chrono::milliseconds time)
{
    const auto until = Clock::now() + time;
    while (Clock::now() < until) {
        first.Drain(std::chrono::milliseconds(20));
        second.Drain(std::chrono::milliseconds(20));
    }
}

std::string TrafficText(const std::vector<std::int32_t>& totals)
{
    return "voice in " + std::to_string(totals[0]) + " out " + std::to_string(totals[1]) + ", video in " +
           std::to_string(totals[2]) + " out " + std::to_string(totals[3]) + ", data in " +
           std::to_string(totals[4]) + " out " + std::to_string(totals[5]);
}

int RunCall(const Options& options)
{
    auto listener = [](const std::string& who) {
        return [who](const testbed::ScriptedClient::Event& event) { Say(who + ": event " + event.Text()); };
    };
    testbed::ScriptedClient caller(options.bus, listener(options.user));
    testbed::ScriptedClient callee(options.calleeBus, listener(options.calleeUser));
    const struct {
        testbed::ScriptedClient& client;
        const std::string& user;
        const std::string& password;
    } users[] = {{caller, options.user, options.password}, {callee, options.calleeUser, options.calleePassword}};
    for (const auto& user : users) {
        Say("signing in as " + user.user + " at site " + options.site);
        user.client.SignIn(user.user, user.password, options.site);
        if (!Done(user.client, "sign-in", "OnLogIn"))
            return 1;
        Say(user.user + " signed in");
    }

    Say(options.user + " calls " + options.calleeUser);
    caller.CallUser(options.calleeId, "A call from the demo");
    const auto offered = callee.WaitFor("OnAcceptCall");
    if (!offered) {
        Say("the call was not offered to " + options.calleeUser);
        return 1;
    }
    const std::int32_t calleeLine = std::stoi(offered->arguments[0]);
    Say(options.calleeUser + " accepts the call on line " + offered->arguments[0]);
    callee.Accept(calleeLine, true);
    const auto callerRoster = caller.WaitFor("OnConferenceRosterChanged");
    const auto calleeRoster = callee.WaitFor("OnConferenceRosterChanged");
    if (!callerRoster || !calleeRoster) {
        Say("the conference did not start for both");
        return 1;
    }
    const std::int32_t callerLine = std::stoi(callerRoster->arguments[0]);
    Say("the conference started: " + options.user + " on line " + callerRoster->arguments[0] + ", " +
        options.calleeUser + " on line " + calleeRoster->arguments[0]);

    Say("voice and video flow for " + std::to_string(options.mediaSeconds) + " s");
    Pump(caller, callee, std::chrono::seconds(options.mediaSeconds));
    Say(options.user + ": " + TrafficText(caller.Traffic(callerLine)));
    Say(options.calleeUser + ": " + TrafficText(callee.Traffic(calleeLine)));

    Say(options.user + " shares the desktop");
    caller.Sharing("Start");
    if (Done(caller, "sharing", "OnGlimraStart")) {
        // Once the capture runs, the caller's engine has the media server
        // invite the others.
        if (callee.WaitFor("OnGlimraInvite")) {
            Say(options.calleeUser + " views it");
            callee.Sharing("Join");
            Pump(caller, callee, std::chrono::seconds(2));
            Say(options.user + ": " + TrafficText(caller.Traffic(callerLine)));
        } else {
            Say("no invitation reached " + options.calleeUser);
        }
        Say(options.user + " stops sharing");
        caller.Sharing("Stop");
        // The stop ends the sharing for both.
        for (const auto& user : users)
            if (!user.client.WaitFor("OnGlimraStop"))
                Say("the sharing did not stop for " + user.user);
    }

    Say(options.user + " hangs up");
    caller.HangUp(callerLine);
    Pump(caller, callee, std::chrono::seconds(1));
    bool closed = true;
    for (const auto& [client, line, user] :
         {std::tuple{&caller, callerLine, options.user}, std::tuple{&callee, calleeLine, options.calleeUser}}) {
        const std::int32_t status = client->ConferenceStatus(line);
        Say(user + ": conference status " + std::to_string(status));
        closed = closed && status == 7;  // closed
    }
    for (const auto& user : users) {
        user.client.SignOut();
        if (!Done(user.client, "sign-out", "OnLogOut"))
            return 1;
        user.client.ReleaseAll();
    }
    Say("done");
    return closed ? 0 : 1;
}

int Run(const std::string& user, const std::string& password, const std::string& site, const std::string& bus)
{
    auto listener = [](const testbed::ScriptedClient::Event& event) { Say("event " + event.Text()); };
    testbed::ScriptedClient client = bus.empty() ? testbed::ScriptedClient(listener)
                                                 : testbed::ScriptedClient(bus, listener);
    Say("root object " + client.RootPath());

    Say("signing in as " + user + " at site " + site);
    client.SignIn(user, password, site);
    if (!Done(client, "sign-in", "OnLogIn"))
        return 1;
    Say("signed in");

    Say("refreshing the address book");
    client.RefreshAddressBook();
    if (!Done(client, "address book", "OnRefreshPublicAddressBook"))
        return 1;
    // The fresh book asks for the colleagues' online states.
    if (!client.WaitFor("OnOnlineStatusChanged")) {
        Say("no online states came");
        return 1;
    }
    const auto users = client.AddressBookUsers();
    Say("address book: " + std::to_string(users.size()) + " colleagues");
    // The book may name the user herself: she writes to and calls the first
    // colleague who is someone else.
    const std::string self = client.SignedInUserId();
    const auto other = std::find_if(users.begin(), users.end(), [&](const std::string& id) { return !SameId(id, self); });

    Say("refreshing the inbox");
    client.RefreshInbox();
    if (!Done(client, "inbox", "OnRefreshInbox"))
        return 1;

    Say("setting the status: available");
    client.SetAvailable(true);
    if (!Done(client, "status", "OnChangeAvailableStatus"))
        return 1;

    if (other == users.end()) {
        Say("nobody but " + self + " to write to or call");
        return 1;
    }
    const std::string colleague = *other;
    Say("sending a message to " + colleague);
    client.SendMessage(colleague, "Hello", "Sent by the scripted demo client.");
    if (!Done(client, "message", "OnSendMessage"))
        return 1;

    Say("calling " + colleague);
    client.CallUser(colleague, "A call from the demo");
    // The queue server opens the conference and, once the callee is in, sends
    // its roster.
    const auto roster = client.WaitFor("OnConferenceRosterChanged");
    if (!roster) {
        Say("the call was not answered");
        return 1;
    }
    const std::int32_t line = std::stoi(roster->arguments[0]);
    Say("the call was answered on line " + roster->arguments[0] + "; hanging up");
    client.HangUp(line);
    if (!client.WaitFor("OnConferenceStatusChanged")) {
        Say("the conference did not close");
        return 1;
    }

    Say("signing out");
    client.SignOut();
    if (!Done(client, "sign-out", "OnLogOut"))
        return 1;
    client.ReleaseAll();
    Say("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    unsigned long mediaSeconds = 0;
    testbed::OptionParser parser(
        "zarno-demo-client [--bus ADDRESS] [--user U] [--password P] [--site S]\n"
        "         [--callee-bus ADDRESS --callee-user U --callee-id ID [--callee-password P]\n"
        "          [--media-seconds N]]");
    parser.Text("--user", options.user);
    parser.Text("--password", options.password);
    parser.Text("--site", options.site);
    parser.Text("--bus", options.bus);
    parser.Text("--callee-bus", options.calleeBus);
    parser.Text("--callee-user", options.calleeUser);
    parser.Text("--callee-id", options.calleeId);
    parser.Text("--callee-password", options.calleePassword);
    parser.Value("--media-seconds", [&](const std::string& value) {
        if (!testbed::ParseNumber(value, mediaSeconds, 0, 3600))
            return false;
        options.mediaSeconds = static_cast<int>(mediaSeconds);
        return true;
    });
    if (!parser.Parse(argc, argv))
        return parser.Usage();
    const bool call = !options.calleeBus.empty();
    if (call && (options.bus.empty() || options.calleeUser.empty() || options.calleeId.empty()))
        return parser.Usage();
    try {
        return call ? RunCall(options) : Run(options.user, options.password, options.site, options.bus);
    } catch (const sdbus::Error& error) {
        Say(std::string("bus error: ") + error.getName() + ": " + error.getMessage());
        return 1;
    }
}
