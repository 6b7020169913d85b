// The soak: cycles of the whole road against one long-lived engine per user,
// with faults injected by the service doubles, while every process of the
// world is watched for growth.
//
//   zarno-soak [--cycles N | --minutes M] [--fault-every K] [--two-user-every N]
//              [--seed S] [--warm-up N] [--build DIR] [--work DIR] [--go-on]
//              [--media-setup-faults] [--engine-log]
//              [--rss-bound MB] [--thread-bound N] [--descriptor-bound N]
//
// It starts testbed/run --two-users (the build's doubles and engine; alice and
// ada, each on a bus of her own), and keeps a root object of each user's
// engine for the whole run, so that each engine stays up across the cycles.
// Each cycle is played by a new client connection of the user:
//   - a one-user cycle: alice signs in, refreshes the address book and the
//     inbox, sets her status, sends a message to the first colleague who is not
//     herself, calls that colleague (the queue double answers: the colleague is
//     not signed in), hangs up and signs out;
//   - every Nth cycle (--two-user-every, 0 for none) a two-user cycle: both
//     sign in, alice calls ada, ada accepts, voice and video flow until both
//     engines count traffic, alice shares her desktop and ada views it, alice
//     stops, hangs up and both sign out.
// In every run of K cycles (--fault-every, 0 for none) one cycle picked at
// random gets a fault, injected at a random stage of the cycle through the control port of the directory, gatekeeper,
// queue or media double: a drop of its connections, a stall of a few
// seconds, a garbled frame or a refused request. A drop, a garbled frame or a
// refusal must end in a failure the client is told of (a result event that
// failed, OnAPIMessage, an error answered to its call, or the conference
// closed by the server); a drop of the directory's or the gatekeeper's
// connections may find none open and pass; a stall, shorter than the engine's
// time-outs, must pass. The media double garbles or refuses a call's media
// set-up only with --media-setup-faults. After a failure the users sign out,
// and the next cycle must succeed.
//
// After each cycle it samples the resident memory, threads and descriptors of
// every process testbed/run started (doubles, buses, displays, engines) and of
// itself. At the end it prints each process's series (start, warm-up peak,
// middle, end and the floor of its last samples: the least value of each
// figure over the last tenth of the cycles, as a sample may still hold the
// threads and connections of the cycle just ended) and fails when a floor
// passes the peak over the warm-up (the first --warm-up cycles, and at least
// up to the second two-user cycle that passed) by more than its bound:
// --rss-bound MB of resident memory (16), --thread-bound threads (4) or
// --descriptor-bound descriptors (8).
//
// The seed of the faults is printed; --seed repeats a run. The cycles stop at
// the first failure (with --go-on, the users sign out and the run goes on, and
// fails at its end), whose log (every step and event, with times) is printed,
// and the work folder (given by --work, else a temporary one removed after a
// pass) is kept. SIGINT or SIGTERM ends the run after the current cycle.
// Exit status: 0 passed, 1 failed, 2 usage.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Processes.h"
#include "Site.h"
#include "testbed/client/ScriptedClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using testbed::ScriptedClient;
using Event = ScriptedClient::Event;
using namespace std::chrono_literals;

// How long a step waits for what it awaits before it fails and says so: the
// tests' patience, far above what a step takes on a loaded machine.
constexpr std::chrono::milliseconds StepPatience = testbed::Patience;

std::string Seconds(std::chrono::milliseconds time)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " s";
}

std::atomic<bool> g_Stop{false};
// Whether the media double may garble or refuse the set-up of a call's media
// (--media-setup-faults): the engine refuses the join towards the queue
// server, tells the client (OnAPIMessage) and leaves the conference.
bool g_MediaSetupFaults = false;
// Whether the engines log their connections' events and the media server's
// messages (--engine-log), for a failure's diagnosis.
bool g_EngineLog = false;

void OnStopSignal(int)
{
    g_Stop = true;
}

struct Options {
    long cycles = 0;
    double minutes = 0;
    int faultEvery = 20;
    int twoUserEvery = 10;
    std::optional<std::uint64_t> seed;
    int warmUp = 20;
    std::string build = ZARNO_BUILD_DIR;
    std::string work;
    bool goOn = false;
    soak::Series::Bounds bounds;
};

// The doubles a fault can come from, with the ready file's variable of each
// one's control port.
enum Double { Directory, Gatekeeper, Queue, Media, DoubleCount };
constexpr const char* DoubleNames[] = {"directory", "gatekeeper", "queue", "media"};
constexpr const char* ControlPorts[] = {"DIRECTORY_CONTROL_PORT", "GATEKEEPER_CONTROL_PORT", "QUEUE_CONTROL_PORT",
                                        "MEDIA_CONTROL_PORT"};
constexpr unsigned Bit(Double d)
{
    return 1u << d;
}

enum Kind { Drop, Stall, Garble, Refuse, KindCount };
constexpr const char* KindNames[] = {"drop", "stall", "garble", "refuse"};

// What a step of a cycle needs of the doubles: those that answer it (a
// garbled frame strikes there), those that may refuse what it asks, and
// those whose connection stays open through it (a drop cuts it, and the
// step must notice). A garbled frame or a refusal armed before a step strikes
// at the next answer or request of that double.
struct Step {
    const char* name;
    unsigned answers;
    unsigned refusable;
    unsigned open;
    std::function<void()> run;
};

// What a step found wrong; the cycle ends there.
struct StepFailure {
    std::string what;
    // Whether the client was told: the failure is an event it saw.
    bool told = false;
};

// One cycle's lines, printed when it failed.
class Log {
public:
    explicit Log(Clock::time_point start) : start_(start) {}
    void Say(const std::string& text)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%6lld ms] ", static_cast<long long>(ms));
        lines_.push_back(stamp + text);
    }
    void Print() const
    {
        for (const std::string& line : lines_)
            std::printf("soak:   %s\n", line.c_str());
    }

private:
    Clock::time_point start_;
    std::vector<std::string> lines_;
};

// Whether the event is the result of a request: its first argument is
// vSucceeded.
bool IsResult(const std::string& name)
{
    return name == "OnLogIn" || name == "OnLogOut" || name == "OnRefreshPublicAddressBook" ||
           name == "OnChangeAvailableStatus" || name == "OnRefreshContactCenterGroups" || name == "OnRefreshInbox" ||
           name == "OnSendMessage" || name == "OnCallUserResponse" || name == "OnSendMissedCall" ||
           name == "OnTransferResponse" || name == "OnGlimraStart";
}

// Whether the event tells the client that something failed: a result event
// whose vSucceeded is false, or a message of the engine.
bool TellsFailure(const Event& event)
{
    return (IsResult(event.name) && !event.Succeeded()) || event.name == "OnAPIMessage";
}

// A user of the site.
struct User {
    std::string name, password, id, bus;
    // A client that holds a root object of the user's engine for the whole
    // run, so that the engine, which ends once idle, stays up.
    std::unique_ptr<ScriptedClient> keeper;
    pid_t engine = 0;

    // This cycle's client and what it was told.
    std::unique_ptr<ScriptedClient> client;
    std::size_t taken = 0;  // the client's events taken so far
    bool signingIn = false;  // a sign-in was asked for and no sign-out answered
    std::int32_t line = 0;   // the line of its conference, 0 when none
};

// One cycle: its users' clients, its log and the failures the clients were
// told of.
class Cycle {
public:
    Cycle(Log& log, std::vector<User*> users) : log_(log), users_(std::move(users))
    {
        for (User* user : users_) {
            user->client = std::make_unique<ScriptedClient>(user->bus, [this, user](const Event& event) {
                log_.Say(user->name + ": " + event.Text());
                if (TellsFailure(event))
                    told_.push_back(user->name + ": " + event.Text());
            });
            user->taken = 0;
            user->signingIn = false;
            user->line = 0;
        }
    }
    ~Cycle()
    {
        for (User* user : users_) {
            try {
                user->client.reset();
            } catch (const sdbus::Error&) {
                // The engine's objects go with the connection.
            }
        }
    }
    Cycle(const Cycle&) = delete;
    Cycle& operator=(const Cycle&) = delete;

    const std::vector<std::string>& Told() const { return told_; }

    // Takes the user's events until the one named; a failure told first (to
    // any user of the cycle, whose clients take their events meanwhile), a
    // failed result of that name or none within the bound end the step.
    Event Await(User& user, const std::string& name, std::chrono::milliseconds bound = StepPatience)
    {
        const auto until = Clock::now() + bound;
        const std::size_t told = told_.size();
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                throw StepFailure{user.name + ": no " + name + " came within " + Seconds(bound)};
            // Expect takes the next event whatever its name.
            const auto event = user.client->Expect(name, std::min<std::chrono::milliseconds>(left, 100ms));
            if (event) {
                ++user.taken;
                if (TellsFailure(*event))
                    throw StepFailure{user.name + ": " + event->Text(), true};
                return *event;
            }
            if (user.client->Events().size() > user.taken) {
                const Event& other = user.client->Events()[user.taken++];
                if (TellsFailure(other))
                    throw StepFailure{user.name + ": " + other.Text() + " while waiting for " + name, true};
            }
            for (User* another : users_)
                if (another != &user)
                    another->client->Drain(0ms);
            if (told_.size() > told)
                throw StepFailure{told_[told] + " while " + user.name + " waited for " + name, true};
        }
    }

    void SignIn(User& user)
    {
        user.signingIn = true;
        user.client->SignIn(user.name, user.password, "Zarno");
        Await(user, "OnLogIn");
    }

    void SignOut(User& user)
    {
        user.client->SignOut();
        Await(user, "OnLogOut");
        user.signingIn = false;
    }

    // Waits until the line's conference is closed (or gone).
    void AwaitClosed(User& user)
    {
        const auto until = Clock::now() + StepPatience;
        for (;;) {
            const std::int32_t status = user.client->ConferenceStatus(user.line);
            if (status == 7 || status == ScriptedClient::NoConference)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                throw StepFailure{user.name + ": the conference on line " + std::to_string(user.line) +
                                  " did not close (status " + std::to_string(status) + ")"};
            Await(user, "OnConferenceStatusChanged", left);
        }
        user.line = 0;
    }

    // Lets every user's client take its events until the condition holds;
    // a failure told meanwhile, or a user's conference closed by the other
    // side (the server) ends the step.
    void PumpUntil(const std::string& what, const std::function<bool()>& condition)
    {
        const auto until = Clock::now() + StepPatience;
        const std::size_t told = told_.size();
        std::vector<std::size_t> seen;
        for (User* user : users_)
            seen.push_back(user->client->Events().size());
        while (!condition()) {
            if (told_.size() > told)
                throw StepFailure{told_[told] + " while waiting until " + what, true};
            for (std::size_t n = 0; n < users_.size(); ++n) {
                User& user = *users_[n];
                const auto& events = user.client->Events();
                const bool changed = std::any_of(events.begin() + static_cast<std::ptrdiff_t>(seen[n]), events.end(),
                                                 [](const Event& e) { return e.name == "OnConferenceStatusChanged"; });
                seen[n] = events.size();
                if (changed && user.line != 0 && user.client->ConferenceStatus(user.line) == 7)
                    throw StepFailure{user.name + ": the conference on line " + std::to_string(user.line) +
                                          " closed while waiting until " + what,
                                      true};
            }
            if (Clock::now() > until)
                throw StepFailure{"not " + what + " within " + Seconds(StepPatience)};
            for (User* user : users_)
                user->client->Drain(50ms);
        }
    }

    // After a failure: hangs up what is still up and signs out whoever asked
    // to sign in, waiting for the answer to the sign-out; false (and why in
    // the log) when an answer did not come.
    bool Recover()
    {
        bool ok = true;
        for (User* user : users_) {
            try {
                // A line the failure closed may refuse the hang-up: the
                // sign-out ends it as well.
                if (user->line != 0)
                    user->client->HangUp(user->line);
            } catch (const sdbus::Error& error) {
                log_.Say(user->name + ": the hang-up after the failure: " + error.getMessage());
            }
            try {
                if (!user->signingIn)
                    continue;
                const auto count = [&] {
                    const auto& events = user->client->Events();
                    return std::count_if(events.begin(), events.end(),
                                         [](const Event& e) { return e.name == "OnLogOut"; });
                };
                const auto before = count();
                user->client->SignOut();
                const auto until = Clock::now() + StepPatience;
                while (count() == before && Clock::now() < until)
                    user->client->WaitFor("OnLogOut", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          until - Clock::now()));
                if (count() == before) {
                    log_.Say(user->name + ": the sign-out after the failure was not answered");
                    ok = false;
                }
                user->signingIn = false;
            } catch (const sdbus::Error& error) {
                log_.Say(user->name + ": bus error while recovering: " + error.getMessage());
                ok = false;
            }
        }
        return ok;
    }

private:
    Log& log_;
    std::vector<User*> users_;
    std::vector<std::string> told_;
};

// The first entry of the user's address book who is not the user.
std::string FirstColleague(User& user)
{
    for (const std::string& id : user.client->AddressBookUsers())
        if (id != user.id)
            return id;
    throw StepFailure{user.name + ": the address book names nobody else"};
}

std::vector<Step> OneUserSteps(Cycle& cycle, User& user, std::string& colleague)
{
    const unsigned site = Bit(Directory) | Bit(Gatekeeper) | Bit(Queue);
    const unsigned call = Bit(Queue) | Bit(Media);
    const auto sent = std::make_shared<std::int32_t>(0);
    // What the queue double may refuse: the sign-in, a status and a call.
    return {
        {"sign-in", site, site, 0, [&] { cycle.SignIn(user); }},
        // The fresh book asks the queue server for the colleagues' states.
        {"address book", Bit(Directory) | Bit(Queue), Bit(Directory), Bit(Queue),
         [&] {
             user.client->RefreshAddressBook();
             cycle.Await(user, "OnRefreshPublicAddressBook");
             cycle.Await(user, "OnOnlineStatusChanged");
             colleague = FirstColleague(user);
         }},
        {"inbox", Bit(Directory), Bit(Directory), Bit(Queue),
         [&] {
             user.client->RefreshInbox();
             cycle.Await(user, "OnRefreshInbox");
         }},
        {"status", Bit(Queue), Bit(Queue), Bit(Queue),
         [&] {
             user.client->SetAvailable(true);
             cycle.Await(user, "OnChangeAvailableStatus");
         }},
        {"message", Bit(Directory), Bit(Directory), Bit(Queue),
         [&] {
             user.client->SendMessage(colleague, "Soak", "A message of the soak.");
             cycle.Await(user, "OnSendMessage");
         }},
        // The colleague is not signed in: the queue double answers the call.
        // The call is up once the engine sends the user's voice to the media
        // server (whose garbled or refused set-up the engine tells the user
        // of, as the queue double, which answered the call itself, does not
        // end the conference on the engine's refusal of the join).
        {"call", g_MediaSetupFaults ? call : Bit(Queue), g_MediaSetupFaults ? call : Bit(Queue), Bit(Queue),
         [&, sent] {
             user.client->CallUser(colleague, "A call of the soak");
             user.line = std::stoi(cycle.Await(user, "OnConferenceRosterChanged").arguments.at(0));
             cycle.PumpUntil("the engine sent voice", [&, sent] {
                 *sent = user.client->Traffic(user.line).at(1);
                 return *sent > 0;
             });
         }},
        // Counted from the step's start, twice over: voice already on its
        // way when a fault was injected just now (a drop) must not pass the
        // step before the engine has noticed the fault.
        {"talk", 0, 0, call,
         [&, sent] {
             for (int round = 0; round < 2; ++round) {
                 *sent = user.client->Traffic(user.line).at(1);
                 cycle.PumpUntil("the engine sent more voice",
                                 [&, sent] { return user.client->Traffic(user.line).at(1) > *sent; });
             }
         }},
        // A drop now meets the engine's own hang-up: nothing to tell.
        {"hang-up", Bit(Queue), 0, Bit(Queue),
         [&] {
             user.client->HangUp(user.line);
             cycle.AwaitClosed(user);
         }},
        // The sign-out's answer is the end either way.
        {"sign-out", 0, 0, 0, [&] { cycle.SignOut(user); }},
    };
}

std::vector<Step> TwoUserSteps(Cycle& cycle, User& caller, User& callee)
{
    const unsigned site = Bit(Directory) | Bit(Gatekeeper) | Bit(Queue);
    const unsigned call = Bit(Queue) | Bit(Media);
    return {
        {"sign-in", site, site, 0,
         [&] {
             cycle.SignIn(caller);
             cycle.SignIn(callee);
         }},
        {"call", g_MediaSetupFaults ? call : Bit(Queue), g_MediaSetupFaults ? call : Bit(Queue), Bit(Queue),
         [&] {
             caller.client->CallUser(callee.id, "A call of the soak");
             callee.line = std::stoi(cycle.Await(callee, "OnAcceptCall").arguments.at(0));
             callee.client->Accept(callee.line, true);
             caller.line = std::stoi(cycle.Await(caller, "OnConferenceRosterChanged").arguments.at(0));
             cycle.Await(callee, "OnConferenceRosterChanged");
         }},
        // Voice flows both ways through the engines and the media double.
        {"media", 0, 0, call,
         [&] {
             std::string counted;
             try {
                 cycle.PumpUntil("both engines counted voice both ways", [&] {
                     bool both = true;
                     counted.clear();
                     for (User* user : {&caller, &callee}) {
                         const auto totals = user->client->Traffic(user->line);
                         counted += " " + user->name + ": voice in " + std::to_string(totals.at(0)) + " out " +
                                    std::to_string(totals.at(1)) + ";";
                         both = both && totals.at(0) > 0 && totals.at(1) > 0;
                     }
                     return both;
                 });
             } catch (StepFailure& failure) {
                 failure.what += " (" + counted.substr(1) + ")";
                 throw;
             }
         }},
        {"share", 0, 0, call,
         [&] {
             caller.client->Sharing("Start");
             cycle.Await(caller, "OnGlimraStart");
             cycle.Await(callee, "OnGlimraInvite");
             callee.client->Sharing("Join");
             cycle.PumpUntil(callee.name + " views the sharing", [&] {
                 const std::int32_t status = callee.client->SharingStatus();
                 return status == 4 || status == 5;
             });
             caller.client->Sharing("Stop");
             cycle.Await(caller, "OnGlimraStop");
             cycle.Await(callee, "OnGlimraStop");
         }},
        {"hang-up", Bit(Queue), 0, Bit(Queue),
         [&] {
             caller.client->HangUp(caller.line);
             cycle.AwaitClosed(caller);
             cycle.AwaitClosed(callee);
         }},
        {"sign-out", 0, 0, 0,
         [&] {
             cycle.SignOut(caller);
             cycle.SignOut(callee);
         }},
    };
}

// A fault of one cycle: which double, what, before which step.
struct Fault {
    Double source = Queue;
    Kind kind = Drop;
    std::size_t step = 0;
    int seconds = 0;  // of a stall
    std::string Text(const std::vector<Step>& steps) const
    {
        std::string text = std::string(DoubleNames[source]) + " " + KindNames[kind];
        if (kind == Stall)
            text += " " + std::to_string(seconds) + " s";
        return text + " before the " + steps[step].name;
    }
    std::string Command() const
    {
        return kind == Stall ? "stall " + std::to_string(seconds) : KindNames[kind];
    }
    // A stall must pass unnoticed; a drop of connections that the engine does
    // not keep open may find none; anything else must be told.
    bool MustBeTold() const { return kind != Stall && !(kind == Drop && (source == Directory || source == Gatekeeper)); }
};

// Picks a fault the cycle's steps meet: a drop where the double's
// connection stays open (or, for the directory and the gatekeeper, whose
// connections last one exchange, before a step they answer), a garbled frame
// or a refusal before the double last answers or may refuse in the cycle, a
// stall before a step that needs the double.
Fault PickFault(const std::vector<Step>& steps, std::mt19937_64& random)
{
    for (;;) {
        Fault fault;
        fault.source = static_cast<Double>(random() % DoubleCount);
        fault.kind = static_cast<Kind>(random() % KindCount);
        fault.seconds = 1 + static_cast<int>(random() % 3);
        const unsigned bit = Bit(fault.source);
        const auto mask = [&](const Step& step) {
            switch (fault.kind) {
            case Drop:
                return fault.MustBeTold() ? step.open : step.answers;
            case Garble:
                return step.answers;
            case Refuse:
                return step.refusable;
            default:
                return step.answers | step.open;
            }
        };
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (mask(steps[i]) & bit)
                places.push_back(i);
        if (places.empty())
            continue;
        // An armed garble or refusal waits for the double's next frame or
        // request: any step up to the last one that meets it.
        const std::size_t last = places.back();
        if (fault.kind == Garble || fault.kind == Refuse)
            fault.step = random() % (last + 1);
        else
            fault.step = places[random() % places.size()];
        return fault;
    }
}

std::string Seconds(Clock::duration time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(time).count());
    return text;
}

int Usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: zarno-soak [--cycles N | --minutes M] [--fault-every K] [--two-user-every N] [--seed S]\n"
                 "                  [--warm-up N] [--build DIR] [--work DIR] [--go-on] [--media-setup-faults]\n"
                 "                  [--engine-log]\n"
                 "                  [--rss-bound MB] [--thread-bound N] [--descriptor-bound N]\n"
                 "  --cycles N, --minutes M  how long to run (one of them is needed; M may be a fraction)\n"
                 "  --fault-every K          a fault in one cycle of every K, picked at random (20; 0 for none)\n"
                 "  --two-user-every N       a two-user cycle every Nth cycle (10; 0 for none)\n"
                 "  --seed S                 the faults' seed (a random one, printed)\n"
                 "  --warm-up N              the cycles whose peaks the bounds start from (20; at least up to\n"
                 "                           the second two-user cycle that passed)\n"
                 "  --build DIR              the build holding the engine and the doubles (this one's)\n"
                 "  --work DIR               the folder of the run, kept (a temporary one, removed after a pass)\n"
                 "  --go-on                  a failed cycle does not end the run (which fails all the same)\n"
                 "  --media-setup-faults     the media double may also garble or refuse a call's media set-up\n"
                 "  --engine-log             the engines log connection events, media server messages\n"
                 "                           and the H.323 stack's trace\n"
                 "  --rss-bound MB, --thread-bound N, --descriptor-bound N\n"
                 "                           the growth allowed over the warm-up peak (16, 4, 8)\n");
    return asked ? 0 : 2;
}

std::optional<Options> Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--go-on" || option == "--media-setup-faults" || option == "--engine-log") {
            (option == "--go-on" ? options.goOn : option == "--engine-log" ? g_EngineLog : g_MediaSetupFaults) = true;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        const bool numeric = end != value.c_str() && *end == '\0' && number >= 0;
        if (option == "--build")
            options.build = value;
        else if (option == "--work")
            options.work = value;
        else if (!numeric)
            return std::nullopt;
        else if (option == "--cycles")
            options.cycles = static_cast<long>(number);
        else if (option == "--minutes")
            options.minutes = number;
        else if (option == "--fault-every")
            options.faultEvery = static_cast<int>(number);
        else if (option == "--two-user-every")
            options.twoUserEvery = static_cast<int>(number);
        else if (option == "--seed")
            options.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (option == "--warm-up")
            options.warmUp = static_cast<int>(number);
        else if (option == "--rss-bound")
            options.bounds.rssKb = static_cast<std::size_t>(number * 1024);
        else if (option == "--thread-bound")
            options.bounds.threads = static_cast<std::size_t>(number);
        else if (option == "--descriptor-bound")
            options.bounds.descriptors = static_cast<std::size_t>(number);
        else
            return std::nullopt;
    }
    if (options.cycles == 0 && options.minutes == 0)
        return std::nullopt;
    return options;
}

// The soak's own run, once testbed/run serves: the cycles and the samples.
class Soak {
public:
    Soak(const Options& options, const soak::Site& site) : options_(options), site_(site)
    {
        for (int n = 0; n < 2; ++n) {
            const std::string prefix = "USER" + std::to_string(n + 1) + "_";
            users_[n].name = site.Value(prefix + "NAME");
            users_[n].password = site.Value(prefix + "PASSWORD");
            users_[n].id = site.Value(prefix + "ID");
            users_[n].bus = site.Value(prefix + "BUS");
        }
    }

    // True when every cycle passed.
    bool Run(std::uint64_t seed)
    {
        std::mt19937_64 random(seed);
        if (g_EngineLog) {
            // Read by each engine as it starts: its first client is the keeper.
            for (int n = 1; n <= 2; ++n) {
                std::ofstream settings(site_.Value("USER" + std::to_string(n) + "_HOME") + "/Zarno.INI", std::ios::app);
                settings << "eGroupIncomingJXMessages=1\neGroupOutgoingJXMessages=1\neGroupConnectionEvents=1\n"
                         << "eGroupH323TraceMessages=1\n";
            }
        }
        for (User& user : users_) {
            user.keeper = std::make_unique<ScriptedClient>(user.bus, ScriptedClient::Listener{});
            user.engine = static_cast<pid_t>(user.keeper->EngineProcess());
        }
        Follow();
        series_.Take(0);

        const auto started = Clock::now();
        bool afterFault = false;
        warmUpEnd_ = options_.warmUp;
        long faultAt = 0;
        for (long number = 1; !g_Stop; ++number) {
            if (options_.cycles > 0 && number > options_.cycles)
                break;
            if (options_.minutes > 0 && Clock::now() - started >= std::chrono::duration<double>(options_.minutes * 60))
                break;
            const bool twoUsers = options_.twoUserEvery > 0 && number % options_.twoUserEvery == 0;
            // One fault in each run of K cycles, in a cycle of the run picked at
            // random: a fixed place would meet only one kind of cycle when N
            // divides K.
            const long every = options_.faultEvery;
            if (every > 0 && (number - 1) % every == 0)
                faultAt = number + static_cast<long>(random() % static_cast<std::uint64_t>(every));
            const bool faulty = every > 0 && number == faultAt;
            const auto cycleStart = Clock::now();
            Log log(cycleStart);
            std::string verdict;
            std::string fault;
            const bool passed = RunCycle(log, twoUsers, faulty ? &random : nullptr, afterFault, fault, verdict);
            ++cycles_;
            const std::string summary = "cycle " + std::to_string(number) + (twoUsers ? " two-user" : " one-user") +
                                        (fault.empty() ? "" : ", fault: " + fault) + ": " + verdict + " in " +
                                        Seconds(Clock::now() - cycleStart);
            if (!passed && g_Stop) {
                // The stop's signal broke into a call to the engine.
                std::printf("soak: cycle %ld was interrupted by the stop\n", number);
                break;
            }
            if (!passed) {
                // The first failures' logs in full; the later ones by their line.
                std::printf("soak: %s\n", summary.c_str());
                if (++failures_ <= 10) {
                    std::printf("soak: the cycle's log:\n");
                    log.Print();
                }
                if (!options_.goOn)
                    return false;
            } else if (!fault.empty() || number % 25 == 0 || number == 1) {
                std::printf("soak: %s\n", summary.c_str());
            }
            std::fflush(stdout);
            afterFault = !fault.empty() || !passed;
            if (passed && twoUsers && ++twoUserPassed_ == 2)
                warmUpEnd_ = std::max(warmUpEnd_, number);
            if (!Sample(static_cast<int>(number)))
                return false;
        }
        std::printf("soak: %ld cycles, %d failed; %d faults injected (%d told to the client, %d passed unnoticed) in "
                    "%s\n",
                    cycles_, failures_, faults_, faultsTold_, faults_ - faultsTold_,
                    Seconds(Clock::now() - started).c_str());
        return failures_ == 0;
    }

    // Prints the series; false when a process grew past its bounds.
    bool Report(const std::string& file) const
    {
        series_.Write(file);
        const int warmUp = static_cast<int>(std::min<long>(warmUpEnd_, cycles_ / 2));
        std::printf("soak: the figures after each cycle (warm-up: the first %d cycles; bounds over the warm-up "
                    "peak: %.0f MB, %zu threads, %zu descriptors; every sample in %s):\n",
                    warmUp, static_cast<double>(options_.bounds.rssKb) / 1024, options_.bounds.threads,
                    options_.bounds.descriptors, file.c_str());
        const auto grown = series_.Report(warmUp, options_.bounds);
        for (const std::string& process : grown)
            std::printf("soak: grew past its bound: %s\n", process.c_str());
        return grown.empty();
    }

private:
    // Follows every process testbed/run started and the soak itself, named
    // by command and, where known, by user.
    void Follow()
    {
        // The buses start the engines, which their launcher leaves to the
        // init process.
        std::vector<pid_t> processes = soak::Tree(site_.Pid());
        for (const User& user : users_)
            processes.push_back(user.engine);
        for (pid_t pid : processes) {
            std::string name = soak::CommandName(pid);
            // A shell or a sleep of testbed/run's own steps may still be
            // ending as the run starts (a wrapper before its exec, a wait
            // loop): none of them is a process of the world.
            if (name == "sh" || name == "sleep")
                continue;
            for (int n = 0; n < 2; ++n) {
                if (pid == users_[n].engine)
                    name += " (" + users_[n].name + ")";
                if (std::to_string(pid) == site_.Value("USER" + std::to_string(n + 1) + "_CONFERENCING_PID"))
                    name += " (" + users_[n].name + ")";
            }
            series_.Follow(pid, name + " " + std::to_string(pid));
        }
        series_.Follow(::getpid(), "zarno-soak (itself)");
    }

    bool Sample(int number)
    {
        const auto gone = series_.Take(number);
        for (const std::string& name : gone)
            std::printf("soak: after cycle %d, %s is gone\n", number, name.c_str());
        for (User& user : users_) {
            // The keeper takes what the bus sent it, so that nothing queues.
            user.keeper->Drain(0ms);
            const auto engine = static_cast<pid_t>(user.keeper->EngineProcess());
            if (engine != user.engine) {
                std::printf("soak: after cycle %d, %s's engine is process %d, was %d\n", number, user.name.c_str(),
                            static_cast<int>(engine), static_cast<int>(user.engine));
                return false;
            }
        }
        return gone.empty();
    }

    // Plays one cycle; false (with the verdict) when the soak must stop.
    bool RunCycle(Log& log, bool twoUsers, std::mt19937_64* random, bool afterFault, std::string& faultText,
                  std::string& verdict)
    {
        User& alice = users_[0];
        User& ada = users_[1];
        std::vector<User*> users{&alice};
        if (twoUsers)
            users.push_back(&ada);
        Cycle cycle(log, users);
        std::string colleague;
        const std::vector<Step> steps = twoUsers ? TwoUserSteps(cycle, alice, ada) : OneUserSteps(cycle, alice, colleague);
        std::optional<Fault> fault;
        if (random) {
            fault = PickFault(steps, *random);
            faultText = fault->Text(steps);
        }
        std::optional<std::string> failure;
        bool failureTold = false;
        std::size_t toldBefore = 0;
        for (std::size_t i = 0; i < steps.size() && !failure; ++i) {
            if (fault && fault->step == i) {
                const std::string answer = site_.Command(ControlPorts[fault->source], fault->Command());
                log.Say("fault: " + faultText + ": " + answer);
                if (answer != "ok") {
                    verdict = "the " + std::string(DoubleNames[fault->source]) + " double did not take \"" +
                              fault->Command() + "\": " + answer;
                    return false;
                }
                ++faults_;
                toldBefore = cycle.Told().size();
            }
            log.Say("step: " + std::string(steps[i].name));
            try {
                steps[i].run();
            } catch (const StepFailure& stepFailure) {
                failure = std::string(steps[i].name) + ": " + stepFailure.what;
                failureTold = stepFailure.told;
            } catch (const sdbus::Error& error) {
                // An error the engine answered to the client's call.
                failure = std::string(steps[i].name) + ": bus error " + error.getName() + ": " + error.getMessage();
                failureTold = true;
            } catch (const std::exception& error) {
                failure = std::string(steps[i].name) + ": " + error.what();
            }
        }
        // What the client was told after the fault: the first failure event,
        // else the failure the step saw when that was an event.
        std::string told;
        if (fault && cycle.Told().size() > toldBefore)
            told = cycle.Told()[toldBefore];
        else if (fault && failure && failureTold)
            told = *failure;
        if (failure) {
            log.Say("failure: " + *failure);
            const bool recovered = cycle.Recover();
            if (!fault) {
                verdict = "FAILED (" + *failure + ")" + (afterFault ? ", the first cycle after a fault" : "");
                return false;
            }
            if (told.empty()) {
                verdict = "FAILED: the fault ended in a failure the client was not told of (" + *failure + ")";
                return false;
            }
            if (!recovered) {
                verdict = "FAILED: the users could not sign out after the fault (" + *failure + ")";
                return false;
            }
            ++faultsTold_;
            verdict = "failed as it should, told: " + told;
            return true;
        }
        if (fault && fault->MustBeTold() && told.empty()) {
            verdict = "FAILED: the fault passed unnoticed";
            return false;
        }
        if (fault && fault->kind == Stall && !told.empty()) {
            verdict = "FAILED: a stall shorter than the time-outs was told as a failure: " + told;
            return false;
        }
        if (!told.empty())
            ++faultsTold_;
        verdict = told.empty() ? "passed" : "passed, the fault told: " + told;
        return true;
    }

    const Options& options_;
    const soak::Site& site_;
    User users_[2];
    soak::Series series_;
    long cycles_ = 0;
    int faults_ = 0;
    int faultsTold_ = 0;
    int failures_ = 0;
    // The warm-up's last cycle: --warm-up, or later, the second two-user
    // cycle that passed, so that the second user's engine and double have
    // worked before their peaks are taken.
    long warmUpEnd_ = 0;
    int twoUserPassed_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return Usage(true);
    const auto options = Parse(argc, argv);
    if (!options)
        return Usage(false);
    const std::uint64_t seed = options->seed ? *options->seed : std::random_device{}();
    std::printf("soak: seed %llu (--seed repeats the faults)\n", static_cast<unsigned long long>(seed));

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    namespace fs = std::filesystem;
    std::string work = options->work;
    const bool keepWork = !work.empty();
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "zarno-soak.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("soak: mkdtemp");
            return 1;
        }
        work = pattern;
    }
    // Everything the suite writes stays in the work folder; the doubles are
    // reached on loopback, never through a proxy.
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"}};
    for (const auto& [variable, folder] : folders) {
        const std::string path = work + "/" + folder;
        fs::create_directories(path);
        ::setenv(variable, path.c_str(), 1);
    }
    ::setenv("ZARNO_HOME", (work + "/config/zarno").c_str(), 1);
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);

    bool passed = false;
    try {
        // A double that ends by itself is a failure the samples name; the
        // others keep serving meanwhile where testbed/run can be asked to.
        // The conferencing doubles keep no record of the hour's packets.
        std::vector<std::string> flags{"--two-users", "--answer-calls", "--no-record"};
        std::ifstream script(ZARNO_TESTBED_RUN);
        const std::string text{std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>()};
        if (text.find("--keep-going)") != std::string::npos)
            flags.push_back("--keep-going");
        soak::Site site(ZARNO_TESTBED_RUN, options->build, work, flags);
        if (!site.Ok()) {
            std::printf("soak: %s\n", site.Failure().c_str());
        } else {
            Soak soak(*options, site);
            const bool cycles = soak.Run(seed);
            const bool flat = soak.Report(work + "/samples.tsv");
            passed = cycles && flat;
        }
    } catch (const sdbus::Error& error) {
        std::printf("soak: bus error %s: %s\n", error.getName().c_str(), error.getMessage().c_str());
    } catch (const std::exception& error) {
        std::printf("soak: %s\n", error.what());
    }
    std::printf("soak: %s\n", passed ? "passed" : ("FAILED; the work folder is kept: " + work).c_str());
    if (passed && !keepWork)
        fs::remove_all(work);
    return passed ? 0 : 1;
}
