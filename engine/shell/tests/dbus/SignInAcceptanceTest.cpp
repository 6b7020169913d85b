// The whole sign-in over the bus: the engine program, its clients and the
// directory, gatekeeper and queue-server doubles on loopback.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "testbed/common/Patience.h"
#include "BusClient.h"
#include "ctl/InitializationFile.h"
#include "ctl/SecurityCodec.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "testbed/client/ScriptedClient.h"
#include "testbed/directory/DirectoryDouble.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"
#include "testbed/media/MediaServerDouble.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

using namespace std::chrono_literals;
using testbed::ScriptedClient;

constexpr const char* Site = "Zarno";
constexpr const char* OldClientText = "You have old Orvane version. Please download and update your software version.";
// A colleague the user calls.
constexpr const char* Callee = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// The engine program on the test's bus, and one site's doubles that it finds
// through the Zarno.INI of the bus's ZARNO_HOME.
class WholeSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        ASSERT_NE(std::getenv("ZARNO_BUS_HOME"), nullptr) << "run under with-session-bus";
        ctl::SecurityCodec::Initialize(1);
    }

    void TearDown() override
    {
        if (engine_ > 0) {
            // Every client is gone: the engine leaves on its own, cleanly.
            EXPECT_EQ(bustest::WaitForExit(engine_, testbed::Patience), 0);
        }
    }

    void Start(testbed::GatekeeperScenario gatekeeperScenario = {}, testbed::QueueScenario queueScenario = {})
    {
        queueScenario.site = Site;
        queue_ = std::make_unique<testbed::QueueServerDouble>(std::move(queueScenario));
        queue_->Start();
        directory_.Start();
        gatekeeperScenario.queuePort = queue_->Port();
        gatekeeperScenario.directory1 = directory_.BaseUrl();
        gatekeeper_ = std::make_unique<testbed::GatekeeperDouble>(std::move(gatekeeperScenario));
        gatekeeper_->Start();
        const std::uint16_t port = gatekeeper_->Port();
        directory_.Update([port](testbed::DirectoryWorld& world) { world.SetGatekeeper("127.0.0.1", port); });
        ctl::InitializationFile("Zarno.INI").WriteString("Corvex", "DirectoryURL1", directory_.BaseUrl().c_str());

        engine_ = bustest::StartEngine({}, {});
        ASSERT_GT(engine_, 0);
        bustest::BusClient watcher;
        ASSERT_TRUE(bustest::WaitFor([&] { return watcher.NameHasOwner(engine_server::BusName); }, testbed::Patience));
    }

    // Signs the client in as the built-in user and refreshes its address book.
    static void SignInWithBook(ScriptedClient& client)
    {
        client.SignIn("alice", "secret", Site);
        ExpectSuccess(client, "OnLogIn");
        client.RefreshAddressBook();
        ExpectSuccess(client, "OnRefreshPublicAddressBook");
    }

    // The next event of the client, which must be the one named and a success.
    static void ExpectSuccess(ScriptedClient& client, const char* event)
    {
        const auto got = client.Expect(event);
        ASSERT_TRUE(got) << event << " did not come next";
        EXPECT_TRUE(got->Succeeded()) << got->Text();
    }

    testbed::DirectoryDouble directory_;
    std::unique_ptr<testbed::GatekeeperDouble> gatekeeper_;
    std::unique_ptr<testbed::QueueServerDouble> queue_;
    pid_t engine_ = -1;
};

TEST_F(WholeSignIn, ASignedInClientHearsEachResultInTheOrderOfItsSteps)
{
    Start();
    ScriptedClient client;
    SignInWithBook(client);
    // The fresh book asks the queue server for the colleagues' states.
    const auto states = client.Expect("OnOnlineStatusChanged");
    ASSERT_TRUE(states);
    const auto users = client.AddressBookUsers();
    ASSERT_FALSE(users.empty());
    client.SendMessage(users.front(), "Hello", "A message through the directory.");
    ExpectSuccess(client, "OnSendMessage");
    client.SignOut();
    ExpectSuccess(client, "OnLogOut");
}

TEST_F(WholeSignIn, ARejectingGatekeeperFailsTheSignInWithTheCatalogueText)
{
    testbed::GatekeeperScenario rejecting;
    rejecting.reject = true;
    Start(rejecting);
    ScriptedClient client;
    client.SignIn("alice", "secret", Site);
    const auto answer = client.Expect("OnLogIn");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->Succeeded());
    EXPECT_EQ(answer->ErrorCode(), 10);
    EXPECT_EQ(answer->ErrorDescription(), OldClientText);

    bustest::BusClient reader;
    auto root = sdbus::createProxy(reader.Connection(), engine_server::BusName, client.RootPath());
    EXPECT_TRUE(root->getProperty("IsUpgradeMandatory").onInterface(bustest::Root).get<bool>());
    EXPECT_EQ(root->getProperty("AvailableVersion").onInterface(bustest::Root).get<std::string>(), "1.0.0050.0");
}

TEST_F(WholeSignIn, TwoClientsOfDifferentUsersEachHearOnlyTheirOwnEvents)
{
    testbed::GatekeeperScenario gatekeeper;
    gatekeeper.moreUsers.push_back({"bob", "hunter2", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "Bob", "Builder"});
    testbed::QueueScenario queue;
    testbed::QueueUser bob;
    bob.name = "bob";
    bob.password = "hunter2";
    bob.id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    queue.users.push_back(bob);
    Start(gatekeeper, queue);

    // The engine holds one home connection: while Alice is signed in, Bob is
    // told so, and Alice hears nothing of it.
    ScriptedClient alice;
    ScriptedClient other;
    alice.SignIn("alice", "secret", Site);
    ExpectSuccess(alice, "OnLogIn");
    other.SignIn("bob", "hunter2", Site);
    const auto refused = other.Expect("OnLogIn");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->ErrorCode(), 2);

    // Each client's next event is the answer to its own next step: an event
    // of the other's sent before it would have come first.
    alice.RefreshAddressBook();
    ExpectSuccess(alice, "OnRefreshPublicAddressBook");
    ASSERT_TRUE(alice.Expect("OnOnlineStatusChanged"));
    alice.SignOut();
    ExpectSuccess(alice, "OnLogOut");

    other.SignIn("bob", "hunter2", Site);
    ExpectSuccess(other, "OnLogIn");
    other.RefreshInbox();
    ExpectSuccess(other, "OnRefreshInbox");
    alice.RefreshInbox();
    const auto late = alice.Expect("OnRefreshInbox");
    ASSERT_TRUE(late);
    // Bob holds the connection now: Alice's request is refused to her alone.
    EXPECT_FALSE(late->Succeeded());
    other.SignOut();
    ExpectSuccess(other, "OnLogOut");

    // The queue server saw both users sign in with their own proofs.
    const auto checks = queue_->Checks();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].user, "alice");
    EXPECT_EQ(checks[1].user, "bob");
    EXPECT_TRUE(checks[1].password && checks[1].challenge);
}

TEST_F(WholeSignIn, CallsTheEngineRefusesItselfAreAnsweredWithAnEmptyName)
{
    Start();
    ScriptedClient client;
    const std::string callee = Callee;
    // Before the sign-in; then while a conference is open (a call offered to
    // the user and not answered yet).
    client.CallUser(callee, "too early");
    const auto early = client.Expect("OnCallUserResponse");
    ASSERT_TRUE(early);
    SignInWithBook(client);
    ASSERT_EQ(queue_->Command("newcall comm"), "ok 1");
    ASSERT_TRUE(client.WaitFor("OnAcceptCall"));
    client.CallUser(callee, "second");
    const auto busy = client.WaitFor("OnCallUserResponse");
    ASSERT_TRUE(busy);
    const struct {
        const ScriptedClient::Event& event;
        const char* code;
        const char* text;
    } rows[] = {
        {*early, "8", "Request can not be processed if not logged in."},
        {*busy, "14", "You already have active conference."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // vSucceeded, the callee, the name, vErrorCode, vErrorDescription.
        ASSERT_EQ(row.event.arguments.size(), 5u);
        EXPECT_EQ(row.event.arguments[0], "false");
        EXPECT_EQ(row.event.arguments[1], callee);
        EXPECT_EQ(row.event.arguments[2], "");
        EXPECT_EQ(row.event.arguments[3], row.code);
        EXPECT_EQ(row.event.arguments[4], row.text);
    }
}

TEST_F(WholeSignIn, AQueueServerThatClosesMidSessionSignsTheClientOut)
{
    Start();
    ScriptedClient client;
    SignInWithBook(client);
    ASSERT_EQ(queue_->Command("close"), "ok 1");
    const auto out = client.WaitFor("OnLogOut");
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->Succeeded());
    EXPECT_EQ(out->ErrorCode(), 6005);
    EXPECT_EQ(out->ErrorDescription(), "Connection with Queue Server closed.");
    // The client may sign in again at once.
    client.SignIn("alice", "secret", Site);
    ExpectSuccess(client, "OnLogIn");
    client.SignOut();
    ExpectSuccess(client, "OnLogOut");
}

// A request of the queue server that the engine cannot take is answered with
// the protocol's refusal, so the server does not wait for an answer, and
// leaves nothing behind that blocks the user's later calls. The rows run one
// after another in one session.
TEST_F(WholeSignIn, RequestsTheEngineCannotTakeGetTheirRefusalOnTheWire)
{
    Start();
    // Each event is printed as it comes, for a failure to be traced.
    ScriptedClient client([](const ScriptedClient::Event& event) { std::cout << event.Text() << std::endl; });
    // Until the client sees line 1 closed.
    const auto lineClosed = [&client] {
        while (client.WaitFor("OnConferenceStatusChanged"))
            if (client.ConferenceStatus(1) == 7)
                return true;
        return false;
    };
    // Nothing of a refusal is left behind: a call is posted and an offer is
    // taken. Without a media server here each of those conferences fails in
    // turn and is left; its line closes.
    const auto callsAndOffersGoOn = [&] {
        const std::size_t calls = queue_->Count(qsp::CallAgentRequest::Id);
        const std::size_t answers = queue_->Count(qsp::AcceptCall::Id);
        client.CallUser(Callee, "after the refusal");
        ASSERT_TRUE(queue_->WaitUntil(
            [&](testbed::QueueServerDouble& q) { return q.Count(qsp::CallAgentRequest::Id) == calls + 1; }));
        ASSERT_TRUE(lineClosed());
        ASSERT_EQ(queue_->Command("newcall comm"), "ok 1");
        const auto offered = client.WaitFor("OnAcceptCall");
        ASSERT_TRUE(offered);
        EXPECT_EQ(offered->arguments[0], "1");
        client.Accept(1, true);
        ASSERT_TRUE(queue_->WaitUntil(
            [&](testbed::QueueServerDouble& q) { return q.Count(qsp::AcceptCall::Id) == answers + 1; }));
        ASSERT_TRUE(lineClosed());
    };
    const struct {
        const char* name;
        std::vector<const char*> commands;
        std::uint16_t answer;
        std::function<void()> then;
    } rows[] = {
        // No line's media take a conference of a third application type: it
        // is refused before any line shows it.
        {"join of another application", {"join 3"}, qsp::JoinConferenceRejected::Id, callsAndOffersGoOn},
        // A join for line 1 while an offer rings there: the line cannot show
        // it, so it is refused before anything of it is kept. Once the offer
        // is declined both lines are free.
        {"join on a line an offer holds", {"newcall comm", "join contact"}, qsp::JoinConferenceRejected::Id,
         [&] {
             ASSERT_TRUE(client.WaitFor("OnAcceptCall"));
             const std::size_t answers = queue_->Count(qsp::AcceptCall::Id);
             client.Accept(1, false);
             EXPECT_EQ(client.ConferenceStatus(1), ScriptedClient::NoConference);
             EXPECT_EQ(client.ConferenceStatus(2), ScriptedClient::NoConference);
             // The decline has reached the server before the next steps count.
             ASSERT_TRUE(queue_->WaitUntil(
                 [&](testbed::QueueServerDouble& q) { return q.Count(qsp::AcceptCall::Id) == answers + 1; }));
             callsAndOffersGoOn();
         }},
        // A second offer for line 1 while the first one rings there.
        {"second offer on a busy line", {"newcall comm", "newcall comm"}, qsp::AcceptCall::Id, {}},
        // The conference left before the wrap-up was asked for.
        {"wrap-up after the leave", {"join contact", "leave 1", "wrapup"}, qsp::ConferenceWrapupConfirmation::Id, {}},
    };
    client.SignIn("alice", "secret", Site);
    ExpectSuccess(client, "OnLogIn");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = queue_->Count(row.answer);
        for (std::size_t i = 0; i < row.commands.size(); ++i) {
            ASSERT_EQ(queue_->Command(row.commands[i]), "ok 1");
            // The first offer rings before the second one comes.
            if (row.answer == qsp::AcceptCall::Id && i == 0) {
                ASSERT_TRUE(client.WaitFor("OnAcceptCall"));
            }
        }
        ASSERT_TRUE(queue_->WaitUntil([&](testbed::QueueServerDouble& q) { return q.Count(row.answer) > before; }));
        if (row.then)
            row.then();
    }
    // The offers after the refusals were taken, the one that held the line
    // declined, and the one on the busy line declined.
    const auto answers = queue_->Decoded<qsp::AcceptCall>();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[0]->Accept);
    EXPECT_FALSE(answers[1]->Accept);
    EXPECT_TRUE(answers[2]->Accept);
    EXPECT_FALSE(answers[3]->Accept);
    // The first offer on the busy line still rings: the sign-out closes its
    // line before the client hears of it.
    ASSERT_EQ(client.ConferenceStatus(1), 1);
    client.SignOut();
    ASSERT_TRUE(client.WaitFor("OnConferenceStatusChanged"));
    EXPECT_EQ(client.ConferenceStatus(1), 7);
    EXPECT_TRUE(client.Expect("OnLogOut"));
}

// What line 1 holds when a conference reaches the engine; or, with line 1
// free, that the user's own call rings at the callee.
enum class LineOne { Nothing, OfferRinging, CallUp, CallOnHold, OwnCallRinging };

// What reaches the engine.
enum class Kind {
    Call,        // a call of a new conference (NewCallNotification)
    Join,        // a join of a new conference
    OfferAgain,  // line 1's conference offered again for line 2
    OwnCall,     // the user's own call (no command of the queue double)
};

// A conference that reaches the engine: the queue double's command for it.
struct Arrival {
    const char* name;
    const char* command;
    Kind kind;
    bool offered;  // the client is told of it (OnAcceptCall)
    bool line;     // its role and type give it a line (1)
};

void PrintTo(const Arrival& arrival, std::ostream* out)
{
    *out << arrival.name;
}

void PrintTo(LineOne state, std::ostream* out)
{
    *out << "line 1 state " << static_cast<int>(state);
}

constexpr Arrival kArrivals[] = {
    {"AnOfferedCall", "newcall comm", Kind::Call, true, true},
    {"ATransferredCall", "newcall comm transfer", Kind::Call, false, true},
    {"AJoinForLineOne", "join contact", Kind::Join, false, true},
    {"AJoinForNoLine", "join", Kind::Join, false, false},
};
constexpr Arrival kOfferedAgain{"TheSameConferenceOfferedForLineTwo", "newcall again", Kind::OfferAgain, true, true};
constexpr Arrival kOwnCall{"TheUsersOwnCall", nullptr, Kind::OwnCall, false, true};

// A conference that reaches the engine is shown on a line the user sees, or
// refused at once with the protocol's answer and forgotten; either way,
// once line 1 is free again the user's next call goes to the server. The
// media server grants nothing (it stays silent), so a conference the engine
// kept is not cleaned away by its media failing while the row runs.
class ConferenceArrival : public WholeSignIn, public ::testing::WithParamInterface<std::tuple<LineOne, Arrival>> {
protected:
    // The engine leaves once its last client has.
    void TearDown() override
    {
        client_.reset();
        WholeSignIn::TearDown();
    }

    void StartSignedIn()
    {
        testbed::MediaServerScenario silent;
        silent.silentAt = testbed::MediaServerScenario::Stage::InitialConnect;
        media_.SetScenario(silent);
        media_.Start();
        testbed::QueueScenario queue;
        queue.mediaPort = media_.Port();
        // A call is answered with the server's refusal: it leaves no line.
        queue.callRejectReason = 4;
        Start({}, queue);
        client_ = std::make_unique<ScriptedClient>([](const ScriptedClient::Event& event) {
            std::cout << event.Text() << std::endl;
        });
        client_->SignIn("alice", "secret", Site);
        ExpectSuccess(*client_, "OnLogIn");
    }

    // Until line 1 shows a conference of the status (NoConference: none, or
    // closed).
    bool LineOneIs(std::int32_t status)
    {
        return bustest::WaitFor(
            [&] {
                client_->Drain(20ms);
                const std::int32_t now = client_->ConferenceStatus(1);
                return now == status || (status == ScriptedClient::NoConference && now == 7);
            },
            testbed::Patience);
    }

    // Line 1 as the row asks: an outside call offered there, accepted and
    // started, or put on hold; or the user's call placed, ringing.
    void Prepare(LineOne state)
    {
        if (state == LineOne::Nothing)
            return;
        if (state == LineOne::OwnCallRinging) {
            ASSERT_EQ(queue_->Command("ring"), "ok");
            const std::string last = queue_->LastConference();
            client_->CallUser(Callee, "a call that rings");
            // The double has made the ringing call's conference.
            ASSERT_TRUE(queue_->WaitUntil([&](testbed::QueueServerDouble& q) { return q.LastConference() != last; }));
            return;
        }
        ASSERT_EQ(queue_->Command("newcall comm"), "ok 1");
        ASSERT_TRUE(client_->WaitFor("OnAcceptCall"));
        if (state == LineOne::OfferRinging)
            return;
        client_->Accept(1, true);
        ASSERT_TRUE(queue_->WaitUntil([](testbed::QueueServerDouble& q) { return q.Count(qsp::AcceptCall::Id) == 1; }));
        // Its join's media reach the media server before anything is counted.
        ASSERT_TRUE(media_.WaitUntil([](testbed::MediaServerDouble& m) { return m.Connections() == 1; }));
        ASSERT_EQ(queue_->Command("roster"), "ok 1");
        ASSERT_TRUE(LineOneIs(2)) << "the call did not start";
        if (state == LineOne::CallUp)
            return;
        client_->HoldOn(1);
        ASSERT_TRUE(LineOneIs(4)) << "the call was not put on hold";
    }

    // Ends what line 1 holds, as the user would: a ringing offer declined, a
    // call hung up, a call on hold returned to and hung up.
    void FreeLineOne(LineOne state)
    {
        switch (state) {
        case LineOne::Nothing:
        case LineOne::OwnCallRinging:
            return;
        case LineOne::OfferRinging:
            client_->Accept(1, false);
            break;
        case LineOne::CallOnHold:
            client_->ReturnFromHold();
            ASSERT_TRUE(LineOneIs(2)) << "the call did not come back from hold";
            [[fallthrough]];
        case LineOne::CallUp:
            client_->HangUp(1);
            break;
        }
        ASSERT_TRUE(LineOneIs(ScriptedClient::NoConference)) << "line 1 is not free";
    }

    // Every event the client had by the time the engine has taken whatever
    // the queue double sent it so far: the answer to a status change comes
    // over the same connection, after it, and is told after it.
    void Settle()
    {
        client_->SetAvailable(true);
        ASSERT_TRUE(client_->WaitFor("OnChangeAvailableStatus"));
    }

    // The next answer to the user's call, which must be the engine's refusal
    // with the code given.
    void ExpectCallRefused(const char* code, const char* text)
    {
        const auto answer = client_->WaitFor("OnCallUserResponse");
        ASSERT_TRUE(answer) << "the call was not answered";
        // vSucceeded, the callee, the name, vErrorCode, vErrorDescription.
        ASSERT_EQ(answer->arguments.size(), 5u) << answer->Text();
        EXPECT_EQ(answer->arguments[0], "false");
        EXPECT_EQ(answer->arguments[1], Callee);
        EXPECT_EQ(answer->arguments[3], code) << answer->Text();
        EXPECT_EQ(answer->arguments[4], text);
    }

    testbed::MediaServerDouble media_;
    std::unique_ptr<ScriptedClient> client_;
};

TEST_P(ConferenceArrival, IsShownOnALineOrRefusedAndTheNextCallGoesOut)
{
    const auto [state, arrival] = GetParam();
    StartSignedIn();
    ASSERT_NO_FATAL_FAILURE(Prepare(state));
    const std::int32_t before = client_->ConferenceStatus(1);
    const std::size_t declines = queue_->Count(qsp::AcceptCall::Id);
    const std::size_t refusals = queue_->Count(qsp::JoinConferenceRejected::Id);
    const std::size_t mediaSessions = media_.Connections();
    const std::size_t callsBefore = queue_->Count(qsp::CallAgentRequest::Id);
    const std::size_t seen = client_->Events().size();

    if (arrival.command) {
        ASSERT_EQ(queue_->Command(arrival.command), "ok 1");
    }
    ctl::GlobalUniqueId conference;
    conference.FromString(queue_->LastConference().c_str());
    const bool lineOneFree = state == LineOne::Nothing || state == LineOne::OwnCallRinging;
    const bool shown = lineOneFree && arrival.line && arrival.kind != Kind::OwnCall;
    if (arrival.kind == Kind::OwnCall) {
        // A call whose conference could only be shown on line 1, which the
        // call on hold keeps: refused at once, nobody is rung for it.
        client_->CallUser(Callee, "while the call waits");
        ASSERT_NO_FATAL_FAILURE(ExpectCallRefused("14", "You already have active conference."));
        EXPECT_EQ(queue_->Count(qsp::CallAgentRequest::Id), callsBefore) << "the call went to the server";
    } else if (arrival.kind == Kind::OfferAgain) {
        // The conference stays on line 1: not offered on line 2, nothing
        // answered on the wire.
        ASSERT_NO_FATAL_FAILURE(Settle());
        const auto& events = client_->Events();
        for (std::size_t i = seen; i < events.size(); ++i)
            EXPECT_NE(events[i].name, "OnAcceptCall") << "offered again: " << events[i].Text();
        EXPECT_EQ(client_->ConferenceStatus(2), ScriptedClient::NoConference) << "line 2 shows the conference";
        EXPECT_EQ(queue_->Count(qsp::AcceptCall::Id), declines);
        EXPECT_EQ(queue_->Count(qsp::JoinConferenceRejected::Id), refusals);
    } else if (shown) {
        // On line 1: a call offered is told to the client, anything else
        // shows there establishing until its status comes.
        if (arrival.offered) {
            ASSERT_TRUE(client_->WaitFor("OnAcceptCall"));
        }
        ASSERT_TRUE(LineOneIs(1)) << "line 1 does not show the conference";
        if (state == LineOne::OwnCallRinging) {
            // The callee takes the user's call: its join is refused, line 1
            // showing the conference that came meanwhile, and the caller is
            // told why.
            ASSERT_EQ(queue_->Command("answer"), "ok 1");
            ASSERT_NO_FATAL_FAILURE(ExpectCallRefused("14", "You already have active conference."));
            ASSERT_TRUE(queue_->WaitUntil(
                [&](testbed::QueueServerDouble& q) { return q.Count(qsp::JoinConferenceRejected::Id) > refusals; }));
            EXPECT_NE(queue_->Decoded<qsp::JoinConferenceRejected>().back()->ConferenceID, conference)
                << "the conference on line 1 was refused, not the call's";
            EXPECT_EQ(client_->ConferenceStatus(1), 1) << "line 1 no longer shows the conference";
        }
    } else if (arrival.kind == Kind::Call) {
        // A call is declined as the user declines one.
        ASSERT_TRUE(queue_->WaitUntil(
            [&](testbed::QueueServerDouble& q) { return q.Count(qsp::AcceptCall::Id) > declines; }))
            << "the call was not declined";
        const auto answers = queue_->Decoded<qsp::AcceptCall>();
        EXPECT_FALSE(answers.back()->Accept);
        EXPECT_EQ(answers.back()->ConferenceID, conference);
    } else {
        ASSERT_TRUE(queue_->WaitUntil(
            [&](testbed::QueueServerDouble& q) { return q.Count(qsp::JoinConferenceRejected::Id) > refusals; }))
            << "the join was not refused";
        EXPECT_EQ(queue_->Decoded<qsp::JoinConferenceRejected>().back()->ConferenceID, conference);
    }
    if (!shown) {
        EXPECT_EQ(client_->ConferenceStatus(1), before) << "line 1 changed";
        // Refused at once: not once its media failed.
        EXPECT_EQ(media_.Connections(), mediaSessions) << "the refused conference's media were opened";
    }

    // The user ends what the line shows; then no conference is left to block
    // the next call: the server is asked, and its answer comes.
    if (shown && arrival.offered)
        client_->Accept(1, false);
    else if (shown)
        client_->HangUp(1);
    ASSERT_NO_FATAL_FAILURE(FreeLineOne(state));
    ASSERT_TRUE(LineOneIs(ScriptedClient::NoConference));
    EXPECT_EQ(client_->ConferenceStatus(2), ScriptedClient::NoConference);
    const std::size_t calls = queue_->Count(qsp::CallAgentRequest::Id);
    client_->CallUser(Callee, "once the line is free");
    const auto answer = client_->WaitFor("OnCallUserResponse");
    ASSERT_TRUE(answer);
    // vSucceeded, the callee, the name, vErrorCode, vErrorDescription.
    ASSERT_EQ(answer->arguments.size(), 5u) << answer->Text();
    EXPECT_EQ(answer->arguments[3], "103") << "not the server's answer: " << answer->Text();
    EXPECT_EQ(queue_->Count(qsp::CallAgentRequest::Id), calls + 1);
    client_->SignOut();
    const auto out = client_->WaitFor("OnLogOut");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->Succeeded()) << out->Text();
}

std::string RoadName(const ::testing::TestParamInfo<ConferenceArrival::ParamType>& info)
{
    static const char* const states[] = {"NothingOnLineOne", "AnOfferRinging", "ACallUp", "ACallOnHold",
                                         "TheUsersCallRinging"};
    return std::string(states[static_cast<int>(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Roads, ConferenceArrival,
                         ::testing::Combine(::testing::Values(LineOne::Nothing, LineOne::OfferRinging,
                                                              LineOne::CallUp, LineOne::CallOnHold),
                                            ::testing::ValuesIn(kArrivals)),
                         RoadName);

// One conference is shown on one line; only the user's own call's join or end
// answers the call; a call that a held conference would keep from its line is
// refused before anyone is rung.
INSTANTIATE_TEST_SUITE_P(OneLineAndTheUsersCall, ConferenceArrival,
                         ::testing::Values(std::tuple{LineOne::OfferRinging, kOfferedAgain},
                                           std::tuple{LineOne::CallUp, kOfferedAgain},
                                           std::tuple{LineOne::CallOnHold, kOfferedAgain},
                                           std::tuple{LineOne::OwnCallRinging, kArrivals[2]},
                                           std::tuple{LineOne::CallOnHold, kOwnCall}),
                         RoadName);

// Reads every interface that busctl's introspection shows on the path.
std::set<std::string> InterfacesOn(const std::string& path)
{
    std::set<std::string> found;
    const std::string command = "busctl --user --no-pager --no-legend introspect com.velmora.CorvexAPI " + path;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return found;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        if (text.find(" interface ") != std::string::npos || text.find("\tinterface") != std::string::npos)
            found.insert(text.substr(0, text.find_first_of(" \t")));
    }
    ::pclose(pipe);
    return found;
}

TEST_F(WholeSignIn, IntrospectionListsEachInterfaceOfTheTypeLibraryOnItsObjects)
{
    Start();
    ScriptedClient client;
    SignInWithBook(client);

    // What each object must show, reached as a client reaches it.
    const std::string api = "com.velmora.CorvexAPI.";
    const std::string root = client.RootPath();
    const std::string home = client.Root("HomeConnection");
    const std::string status = client.Get(home, "com.velmora.CorvexAPI.IHomeConnection", "Status");
    const std::string manager = client.Root("ConferenceManager");
    const std::string options = client.Root("Options");
    const std::pair<std::string, std::string> cases[] = {
        {"/com/velmora/CorvexAPI", "IClassFactory"},
        {root, "ICorvex"},
        {root, "_ICorvexEvents"},
        {root, "IUnknown"},
        {client.Root("PublicAddressBook"), "IPublicAddressBook"},
        {client.Root("PrivateAddressBook"), "IPrivateAddressBook"},
        {client.Get(client.Root("Departments"), "com.velmora.CorvexAPI.IDepartments", "GetDepartment", 1),
         "IDepartment"},
        {client.Root("Departments"), "IDepartments"},
        {client.Root("Inbox"), "IInbox"},
        {client.Root("Scheduler"), "IScheduler"},
        {home, "IHomeConnection"},
        {status, "IStatus"},
        {client.Get(status, "com.velmora.CorvexAPI.IStatus", "ContactCenter"), "IContactCenter"},
        {client.Get(status, "com.velmora.CorvexAPI.IStatus", "CommunicationCenter"), "ICommunicationCenter"},
        {client.Get(status, "com.velmora.CorvexAPI.IStatus", "User"), "IUserData"},
        {client.Root("OutgoingConnection"), "IOutgoingConnection"},
        {options, "IOptions"},
        {client.Get(options, "com.velmora.CorvexAPI.IOptions", "GetRingTone", 1), "IRingToneData"},
        {client.Get(options, "com.velmora.CorvexAPI.IOptions", "GetConferencingDevice", 1), "IConferencingDevice"},
        {client.Root("ContactCenterGroups"), "IContactCenterGroups"},
        {manager, "IConferenceManager"},
        {client.Get(manager, "com.velmora.CorvexAPI.IConferenceManager", "Glimra"), "IApplicationSharing"},
        {client.Create("CorvexAPI.SecuredOptions"), "ISecuredOptions"},
        {client.Create("CorvexAPI.MediaMixer"), "IMediaMixer"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_TRUE(InterfacesOn(path).count(api + name)) << path << " lacks " << name;
    client.ReleaseAll();
}

}  // namespace
