// The scripted demo client: a client of the engine on the session bus that
// signs in as a user of the local service doubles, refreshes the address book
// and the inbox, sets its status, sends a message, places a call and signs
// out, printing each event of its root object as it arrives. The queue
// double must answer calls (testbed/run --answer-calls).
//
//   zarno-demo-client [--user U] [--password P] [--site S]
//
// Exits with 0 when every step got its event, 1 when one failed or never came.

#include <chrono>
#include <cstdio>
#include <string>

#include "testbed/client/ScriptedClient.h"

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

int Usage()
{
    std::fprintf(stderr, "usage: zarno-demo-client [--user U] [--password P] [--site S]\n");
    return 2;
}

int Run(const std::string& user, const std::string& password, const std::string& site)
{
    testbed::ScriptedClient client([](const testbed::ScriptedClient::Event& event) { Say("event " + event.Text()); });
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

    Say("refreshing the inbox");
    client.RefreshInbox();
    if (!Done(client, "inbox", "OnRefreshInbox"))
        return 1;

    Say("setting the status: available");
    client.SetAvailable(true);
    if (!Done(client, "status", "OnChangeAvailableStatus"))
        return 1;

    if (users.empty()) {
        Say("nobody to write to or call");
        return 1;
    }
    Say("sending a message to " + users.front());
    client.SendMessage(users.front(), "Hello", "Sent by the scripted demo client.");
    if (!Done(client, "message", "OnSendMessage"))
        return 1;

    Say("calling " + users.front());
    client.CallUser(users.front(), "A call from the demo");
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
    std::string user = "alice", password = "secret", site = "Zarno";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (option == "--user")
            user = value;
        else if (option == "--password")
            password = value;
        else if (option == "--site")
            site = value;
        else
            return Usage();
    }
    try {
        return Run(user, password, site);
    } catch (const sdbus::Error& error) {
        Say(std::string("bus error: ") + error.getName() + ": " + error.getMessage());
        return 1;
    }
}
