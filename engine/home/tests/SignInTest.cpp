#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corvex/servers/testing/ShellNotifications.h"
#include "ctl/InitializationFile.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "corvex/home/HomeConnection.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/testing/RecordingEndPoint.h"
#include "corvex/media/MediaServerControlConnection.h"
#include "corvex/servers/gatekeeper/ZarnoControlChannel.h"
#include "corvex/servers/web/ShellWebAccessCenter.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKChannel.h"
#include "corvex/shell/CorvexShell.h"
#include "testbed/directory/DirectoryDouble.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"
#include "testbed/gatekeeper/SignatureCheck.h"
#include "testbed/media/MediaServerDouble.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

// The conferencing call is played by the tests: the process's media exchange
// records what it is asked instead of relaying.
[[maybe_unused]] const bool recordingExchange = MediaExchange::MakeInstance(std::make_unique<RecordingEndPoint>());

using servertest::ShellNotifications;
using testbed::GatekeeperScenario;
using testbed::QueueScenario;
using testbed::QueueServerDouble;

constexpr std::uint32_t ClientId = 3;
constexpr std::uint32_t ConnectionId = 5;
constexpr const char* SiteName = "Zarno";

ctl::MemoryBuffer Digest(const std::string& password)
{
    const testbed::Bytes digest = testbed::PasswordDigest(password);
    return ctl::MemoryBuffer(digest.data(), static_cast<std::uint32_t>(digest.size()));
}

bool Has(const ctl::XMLDocument& document, const char* key)
{
    ctl::String value;
    try {
        document.GetValue(key, value);
        return true;
    } catch (const ctl::XMLException&) {
        return false;
    }
}

std::string Text(const ctl::XMLDocument& document, const char* key)
{
    ctl::String value;
    document.GetValue(key, value);
    return value;
}

std::int32_t Int(const ctl::XMLDocument& document, const char* key)
{
    std::int32_t value = -1;
    document.GetValue(key, value);
    return value;
}

// A request of the client's root object.
ctl::XMLDocument* Request()
{
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", ClientId);
    request->SetValue("CON.ID", ConnectionId);
    return request;
}

// The user's call to a colleague, with the message given.
ctl::XMLDocument* CallRequest(const char* message)
{
    auto* call = Request();
    call->SetValue("USER.ID", "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    call->SetValue("DEP.ID", std::uint32_t{0});
    call->SetValue("MSG.BODY", message);
    call->SetValue("CONF.VOICE", true);
    call->SetValue("CONF.VIDEO", false);
    call->SetValue("CONF.DATA", false);
    return call;
}

// The shell with the web-access centre and the home connection behind it, and
// the directory, gatekeeper and queue-server doubles on loopback, pointing at
// each other as a site's servers do.
class HomeSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
        ZarnoControlChannel::SetRegistrationTimeout(testbed::PatienceMs);
        ZQKChannel::SetSessionTimeout(testbed::PatienceMs);
    }

    void TearDown() override
    {
        if (started_)
            shell.Stop();
        ZarnoControlChannel::SetRegistrationTimeout(ZarnoControlChannel::DefaultRegistrationTimeoutMs);
        ZQKChannel::SetSessionTimeout(ZQKChannel::DefaultSessionTimeoutMs);
    }

    void Start(GatekeeperScenario gatekeeperScenario = {}, QueueScenario queueScenario = {})
    {
        queueScenario.site = SiteName;
        queue = std::make_unique<QueueServerDouble>(std::move(queueScenario));
        queue->Start();
        directory.Start();
        gatekeeperScenario.queuePort = queue->Port();
        // The registration names the directory servers the engine keeps using.
        gatekeeperScenario.directory1 = directory.BaseUrl();
        gatekeeper = std::make_unique<testbed::GatekeeperDouble>(std::move(gatekeeperScenario));
        gatekeeper->Start();
        const std::uint16_t gatekeeperPort = gatekeeper->Port();
        directory.Update([gatekeeperPort](testbed::DirectoryWorld& world) {
            world.SetGatekeeper("127.0.0.1", gatekeeperPort);
        });
        ctl::InitializationFile("Zarno.INI").WriteString("Corvex", "DirectoryURL1", directory.BaseUrl().c_str());
        shell.SetWebAccess(&web);
        shell.SetConnectionFactory([](std::uint32_t cxId, std::uint32_t conId, corvex::CorvexShell& owner) {
            return static_cast<corvex::ShellConnection*>(new HomeConnection(cxId, conId, owner));
        });
        ASSERT_TRUE(shell.Start(&notifications));
        started_ = true;
    }

    // Asks for the sign-in; its answer arrives as the LogIn notification.
    void LogIn(const std::string& user = "alice", const std::string& password = "secret")
    {
        auto* request = Request();
        request->SetValue("UID", user.c_str());
        request->SetValue("PWD", Digest(password));
        request->SetValue("SITE.NAME", SiteName);
        shell.LogIn(request);
    }

    // The next notification, which must be the one named.
    std::unique_ptr<ShellNotifications::Entry> Expect(const std::string& name)
    {
        auto entry = notifications.Next();
        if (!entry) {
            ADD_FAILURE() << "no notification came; expected " << name;
            return nullptr;
        }
        EXPECT_EQ(entry->name, name);
        return entry;
    }

    // The next notification is the line's new status, the one given.
    void ExpectLineStatus(std::int32_t status)
    {
        auto state = Expect("ConferenceLineState");
        ASSERT_TRUE(state);
        EXPECT_EQ(Int(*state->document, "CONF.ST"), status);
    }

    void SignIn()
    {
        LogIn();
        auto answer = Expect("LogIn");
        ASSERT_TRUE(answer);
        ASSERT_EQ(Int(*answer->document, "RET.VAL"), 0) << Text(*answer->document, "RET.DESC");
    }

    // The names of the notifications that come before the roster the queue
    // double is now told to send.
    std::vector<std::string> NotificationsBeforeRoster()
    {
        EXPECT_EQ(queue->Command("roster"), "ok 1");
        std::vector<std::string> names;
        while (auto entry = notifications.Next()) {
            if (entry->name == "ConferenceStatusChanged")
                return names;
            names.push_back(entry->name);
            if (entry->name == "ConferenceLineState")
                names.back() += " " + std::to_string(Int(*entry->document, "CONF.ST"));
        }
        ADD_FAILURE() << "the roster never came";
        return names;
    }

    ShellNotifications notifications;
    corvex::CorvexShell shell;
    ShellWebAccessCenter web{shell};
    testbed::DirectoryDouble directory;
    std::unique_ptr<testbed::GatekeeperDouble> gatekeeper;
    std::unique_ptr<QueueServerDouble> queue;

private:
    bool started_ = false;
};

TEST_F(HomeSignIn, SignInThroughDirectoryGatekeeperAndQueueServerAnswersTheProfileWithoutCredentials)
{
    Start();
    LogIn();
    auto answer = Expect("LogIn");
    ASSERT_TRUE(answer);
    const ctl::XMLDocument& document = *answer->document;
    EXPECT_EQ(Int(document, "RET.VAL"), 0);
    EXPECT_EQ(Int(document, "CX.ID"), static_cast<std::int32_t>(ClientId));
    EXPECT_EQ(Text(document, "SITE.NAME"), SiteName);
    EXPECT_EQ(Text(document, "USER.FNAME"), "Alice");
    EXPECT_EQ(Text(document, "USER.ID"), "12345678-9ABC-DEF0-1234-56789ABCDEF0");
    EXPECT_EQ(Int(document, "DEP.COUNT"), 2);
    for (const char* secret : {"UID", "PWD", "RID", "NPWD", "PWDV"})
        EXPECT_FALSE(Has(document, secret)) << secret;

    // The gatekeeper and the queue server each checked both signatures.
    ASSERT_EQ(gatekeeper->Checks().size(), 1u);
    EXPECT_TRUE(gatekeeper->Checks()[0].password && gatekeeper->Checks()[0].challenge);
    ASSERT_EQ(queue->Checks().size(), 1u);
    const auto check = queue->Checks()[0];
    EXPECT_TRUE(check.password && check.challenge && check.ticket && check.site);
    EXPECT_EQ(directory.RequestLines(), std::vector<std::string>{"GET /FindGatekeeper.asp?Name=Zarno HTTP/1.0"});
}

TEST_F(HomeSignIn, FirstAvailabilityIsNotReportedTheNextIsAndSignOutEndsTheConnection)
{
    Start();
    SignIn();
    shell.SetUIReady(ConnectionId, true);
    ASSERT_TRUE(queue->WaitUntil([](QueueServerDouble& q) { return q.Count(qsp::ChangeStatusRequest::Id) == 1; }));

    auto* status = Request();
    status->SetValue("CONT.AVAIL", false);
    status->SetValue("COMM.AVAIL", true);
    shell.ChangeAvailableStatus(status);
    // The first answer was dropped: the next notification is the second's.
    auto changed = Expect("ChangeAvailableStatus");
    ASSERT_TRUE(changed);
    EXPECT_EQ(Int(*changed->document, "RET.VAL"), 0);
    EXPECT_EQ(Int(*changed->document, "CON.ID"), static_cast<std::int32_t>(ConnectionId));
    EXPECT_EQ(queue->Count(qsp::ChangeStatusRequest::Id), 2u);

    shell.LogOut(Request());
    auto out = Expect("LogOut");
    ASSERT_TRUE(out);
    EXPECT_EQ(Int(*out->document, "RET.VAL"), 0);
    // The connection is gone: the next sign-out finds nobody signed in.
    shell.LogOut(Request());
    auto again = Expect("LogOut");
    ASSERT_TRUE(again);
    EXPECT_EQ(Int(*again->document, "RET.VAL"), 8);
}

TEST_F(HomeSignIn, ALostQueueConnectionEndsTheSessionWithItsCode)
{
    Start();
    // The server closes the connection, or sends what cannot be read; each
    // ends a session of its own.
    for (const char* fault : {"close", "garbage"}) {
        SCOPED_TRACE(fault);
        SignIn();
        // A call rings when the session is lost. (The double still counts
        // the sessions that ended before.)
        ASSERT_NE(queue->Command("newcall comm"), "ok 0");
        ASSERT_TRUE(Expect("AcceptCall"));
        ASSERT_NE(queue->Command(fault), "ok 0");
        // No server is left to end it: its line closes before the client
        // hears that it is signed out.
        ASSERT_NO_FATAL_FAILURE(ExpectLineStatus(7));
        auto out = Expect("LogOut");
        ASSERT_TRUE(out);
        EXPECT_EQ(Int(*out->document, "RET.VAL"), 6005);
        EXPECT_EQ(Text(*out->document, "RET.DESC"), "Connection with Queue Server closed.");
        EXPECT_EQ(Int(*out->document, "CX.ID"), static_cast<std::int32_t>(ClientId));
        // The session is forgotten: a sign-out finds nobody signed in.
        shell.LogOut(Request());
        auto again = Expect("LogOut");
        ASSERT_TRUE(again);
        EXPECT_EQ(Int(*again->document, "RET.VAL"), 8);
    }
    // A sign-out the user asked for ends the session once, without a loss;
    // a call that still rings closes its line first, as with a loss.
    SignIn();
    ASSERT_NE(queue->Command("newcall comm"), "ok 0");
    ASSERT_TRUE(Expect("AcceptCall"));
    shell.LogOut(Request());
    ASSERT_NO_FATAL_FAILURE(ExpectLineStatus(7));
    auto signedOut = Expect("LogOut");
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(Int(*signedOut->document, "RET.VAL"), 0);
}

TEST_F(HomeSignIn, ClientUserIsSignedInOnceTheQueueSessionStarts)
{
    GatekeeperScenario gatekeeperScenario;
    gatekeeperScenario.userType = QueuingAndSwitchingCenter::ClientUser;
    QueueScenario queueScenario;
    queueScenario.cipherAfterSessionStart = false;
    Start(gatekeeperScenario, queueScenario);
    LogIn();
    auto answer = Expect("LogIn");
    ASSERT_TRUE(answer);
    EXPECT_EQ(Int(*answer->document, "RET.VAL"), 0);
    EXPECT_EQ(queue->Checks().size(), 0u);  // no agent sign-in was sent
}

TEST_F(HomeSignIn, RequiredPasswordChangeWaitsForTheNewPasswordThenSignsInWithIt)
{
    GatekeeperScenario scenario;
    scenario.passwordChange = true;
    Start(scenario);
    LogIn();
    ASSERT_TRUE(Expect("ChangePassword"));
    EXPECT_EQ(queue->Connections(), 0u);

    auto* change = Request();
    change->SetValue("NPWD", Digest("better secret"));
    change->SetValue("PWDV", true);
    shell.ChangePassword(change);
    auto answer = Expect("LogIn");
    ASSERT_TRUE(answer);
    EXPECT_EQ(Int(*answer->document, "RET.VAL"), 0);
    EXPECT_FALSE(Has(*answer->document, "NPWD"));
    ASSERT_EQ(queue->Checks().size(), 1u);
    const auto check = queue->Checks()[0];
    EXPECT_TRUE(check.changePassword);
    EXPECT_TRUE(check.passwordVerified);
    EXPECT_EQ(check.newPassword, testbed::PasswordDigest("better secret"));
}

TEST_F(HomeSignIn, PasswordChangeWhileTheQueueServerSignsInFailsTheSignIn)
{
    QueueScenario scenario;
    scenario.faultAt = QueueScenario::Stage::Login;
    scenario.fault = QueueScenario::Fault::Silence;
    ZQKChannel::SetSessionTimeout(testbed::PatienceMs);
    Start({}, scenario);
    LogIn();
    ASSERT_TRUE(queue->WaitUntil([](QueueServerDouble& q) { return q.Checks().size() == 1; }));
    auto* change = Request();
    change->SetValue("NPWD", Digest("too late"));
    change->SetValue("PWDV", true);
    shell.ChangePassword(change);
    // The step ends when the silent server closes; the pending fault, not
    // the step's own failure, answers the sign-in.
    queue->Command("close");
    auto answer = Expect("LogIn");
    ASSERT_TRUE(answer);
    EXPECT_EQ(Int(*answer->document, "RET.VAL"), 6);
}

struct Failure {
    const char* name;
    GatekeeperScenario gatekeeper;
    QueueScenario queue;
    std::int32_t code;
};

GatekeeperScenario Gatekeeper(void (*change)(GatekeeperScenario&))
{
    GatekeeperScenario scenario;
    change(scenario);
    return scenario;
}

QueueScenario Queue(void (*change)(QueueScenario&))
{
    QueueScenario scenario;
    change(scenario);
    return scenario;
}

void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << failure.name;
}

class SignInFailure : public HomeSignIn, public ::testing::WithParamInterface<Failure> {};

TEST_P(SignInFailure, IsAnsweredOnceWithItsCodeAndEndsTheConnection)
{
    // A server that falls silent is waited out quickly; the other keeps the
    // fixture's long time-out, so that a slow machine never turns its answer
    // into a time-out (a loaded machine took more than 500 ms to register).
    if (GetParam().queue.fault == QueueScenario::Fault::Silence)
        ZQKChannel::SetSessionTimeout(500);
    if (GetParam().gatekeeper.silentAt != GatekeeperScenario::Stage::Never)
        ZarnoControlChannel::SetRegistrationTimeout(500);
    Start(GetParam().gatekeeper, GetParam().queue);
    LogIn();
    auto answer = Expect("LogIn");
    ASSERT_TRUE(answer);
    EXPECT_EQ(Int(*answer->document, "RET.VAL"), GetParam().code) << Text(*answer->document, "RET.DESC");
    EXPECT_FALSE(Has(*answer->document, "PWD"));
    // Nothing more of that sign-in: the next one starts afresh instead of
    // finding a connection, and is answered in its turn.
    LogIn();
    auto second = Expect("LogIn");
    ASSERT_TRUE(second);
    EXPECT_EQ(Int(*second->document, "RET.VAL"), GetParam().code);
    EXPECT_EQ(notifications.Names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, SignInFailure,
    ::testing::Values(
        Failure{"QueueRejectsWithoutReason", {}, Queue([](QueueScenario& s) { s.loginRejectReason = 0; }), 3},
        Failure{"QueueSiteNotReady", {}, Queue([](QueueScenario& s) { s.loginRejectReason = 4; }), 3},
        Failure{"AlreadyRegistered", {}, Queue([](QueueScenario& s) { s.loginRejectReason = 3; }), 2},
        Failure{"NoGroup", {}, Queue([](QueueScenario& s) { s.loginRejectReason = 2; }), 9},
        Failure{"AgentVersion", {}, Queue([](QueueScenario& s) { s.loginRejectReason = 8; }), 10},
        Failure{"UndefinedReason", {}, Queue([](QueueScenario& s) { s.loginRejectReason = 77; }), 7},
        Failure{"QueueSilentAtLogin", {},
                Queue([](QueueScenario& s) {
                    s.faultAt = QueueScenario::Stage::Login;
                    s.fault = QueueScenario::Fault::Silence;
                }),
                7},
        Failure{"QueueClosesAtSessionStart", {},
                Queue([](QueueScenario& s) {
                    s.faultAt = QueueScenario::Stage::InitSession;
                    s.fault = QueueScenario::Fault::Close;
                }),
                7},
        Failure{"UserTypeWithoutQueueRole", Gatekeeper([](GatekeeperScenario& s) { s.userType = 7; }), {}, 7},
        Failure{"RegisterRejected", Gatekeeper([](GatekeeperScenario& s) { s.reject = true; }), {}, 10},
        Failure{"InitialConnectRejected", Gatekeeper([](GatekeeperScenario& s) { s.rejectInitial = true; }), {}, 6},
        Failure{"GatekeeperSilent",
                Gatekeeper([](GatekeeperScenario& s) { s.silentAt = GatekeeperScenario::Stage::Register; }), {}, 6},
        Failure{"GatekeeperCloses",
                Gatekeeper([](GatekeeperScenario& s) { s.closeAt = GatekeeperScenario::Stage::InitialConnect; }), {},
                6},
        // Refused credentials are no outdated client.
        Failure{"WrongPassword", Gatekeeper([](GatekeeperScenario& s) { s.password = "other"; }), {}, 6},
        Failure{"UnknownUser", Gatekeeper([](GatekeeperScenario& s) { s.user = "carol"; }), {}, 6},
        Failure{"RegisterRejectedOfferingTheOwnVersion", Gatekeeper([](GatekeeperScenario& s) {
                    s.reject = true;
                    s.rejectVersion = "1.0.0043.0";
                }),
                {}, 6}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(HomeSignIn, LeaveConferenceReasonsChangeTheLinesAsTheirTableSays)
{
    Start();
    SignIn();
    struct Row {
        int reason;
        std::vector<std::string> notifications;
    } rows[] = {
        {1, {"ConferenceLineState 7"}},
        {9, {"ConferenceLineState 7"}},
        {5, {"TransferResponse", "ConferenceLineState 7"}},
        {6, {"ConferenceLineState 4"}},  // the user is the primary agent of the call
        {8, {"ConferenceLineState 7", "APIMessage"}},
        {7, {}},
        {0, {}},
    };
    std::size_t confirmations = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        ASSERT_EQ(queue->Command("newcall comm"), "ok 1");
        auto offered = Expect("AcceptCall");
        ASSERT_TRUE(offered);
        EXPECT_EQ(Int(*offered->document, "LINE"), 1);
        // The caller record of the offer names the caller.
        EXPECT_EQ(Text(*offered->document, "USER.NAME"), "Carl Caller");
        EXPECT_EQ(Text(*offered->document, "CONF.DESC"), "External call");
        ASSERT_EQ(queue->Command("leave " + std::to_string(row.reason)), "ok 1");
        EXPECT_EQ(NotificationsBeforeRoster(), row.notifications);
        // The server hears the leave confirmed whatever the reason.
        ++confirmations;
        EXPECT_TRUE(queue->WaitUntil([&](QueueServerDouble& q) {
            return q.Count(qsp::LeftConferenceConfirmation::Id) == confirmations;
        }));
        // A call still on its line (on hold, or left as it was) keeps the
        // line from the next row's call until the user declines it.
        if (row.notifications.empty() || row.reason == 6) {
            auto* decline = Request();
            decline->SetValue("CONF.ID", Text(*offered->document, "CONF.ID").c_str());
            decline->SetValue("CONF.ACC", false);
            shell.Accept(decline);
        }
    }
}

TEST_F(HomeSignIn, BusyUserHasNewCallsDeclinedWithoutAnEvent)
{
    Start();
    SignIn();
    shell.SetBusy(ConnectionId, true);
    ASSERT_EQ(queue->Command("newcall comm"), "ok 1");
    ASSERT_TRUE(queue->WaitUntil([](QueueServerDouble& q) { return q.Count(qsp::AcceptCall::Id) == 1; }));
    EXPECT_EQ(NotificationsBeforeRoster(), std::vector<std::string>{});
    for (const auto& decline : queue->Decoded<qsp::AcceptCall>())
        EXPECT_FALSE(decline->Accept);
}

TEST_F(HomeSignIn, JoinedConferenceWhoseMediaServerCannotBeReachedIsRefused)
{
    Start();
    SignIn();
    shell.CallUser(CallRequest("hello"));
    auto data = Expect("ConferenceData");
    ASSERT_TRUE(data);
    EXPECT_EQ(Int(*data->document, "LINE"), 1);  // the caller of an internal call
    EXPECT_TRUE(queue->WaitUntil(
        [](QueueServerDouble& q) { return q.Count(qsp::JoinConferenceRejected::Id) == 1; }));
    EXPECT_EQ(queue->Count(qsp::InConferenceConfirmation::Id), 0u);

    // The user hears why and leaves the conference; it closes on the
    // server's answer.
    auto note = Expect("APIMessage");
    ASSERT_TRUE(note);
    EXPECT_EQ(Text(*note->document, "MSG.BODY"), "You are not connected to Zarno Media Server.");
    EXPECT_TRUE(queue->WaitUntil([](QueueServerDouble& q) { return q.Count(qsp::HangUpRequest::Id) == 1; }));
    ASSERT_NO_FATAL_FAILURE(ExpectLineStatus(7));
}

// The queue server's join, answered by what became of the media: the media
// server double grants the session, the call to the conferencing application
// is the recording endpoint's.
class HomeMediaJoin : public HomeSignIn {
protected:
    // The process's exchange keeps its endpoint and its state: each case
    // starts as in a fresh process, with an endpoint that has recorded nothing
    // and places no call, and the exchange idle (the recording endpoint never
    // reports a call's end, so the case plays the relay's note that the call
    // of an earlier case finished).
    void SetUp() override
    {
        HomeSignIn::SetUp();
        endpoint.ClearRecord();
        endpoint.SetPlacesCalls(false);
        MediaExchange::Instance().OnCallFinished();
        ASSERT_EQ(MediaExchange::Instance().GetState(), MediaExchange::Idle);
    }
    void StartWithMedia(std::uint16_t tunnel = 0, QueueScenario queueScenario = {})
    {
        media.Start(tunnel);
        (tunnel ? queueScenario.mediaTunnelPort : queueScenario.mediaPort) = media.Port();
        queueScenario.mediaTunnel = tunnel;
        Start({}, queueScenario);
        SignIn();
    }
    std::size_t Answers(QueueServerDouble& q)
    {
        return q.Count(qsp::InConferenceConfirmation::Id) + q.Count(qsp::JoinConferenceRejected::Id);
    }
    // The one answer to the last join, decoded.
    template <typename Answer>
    std::unique_ptr<Answer> Only()
    {
        std::unique_ptr<Answer> answer;
        for (const auto& received : queue->Messages()) {
            if (received.id != Answer::Id)
                continue;
            EXPECT_FALSE(answer) << "a second " << Answer::Name;
            answer = std::make_unique<Answer>();
            answer->Append(received.frame.data(), static_cast<std::uint32_t>(received.frame.size()));
            answer->Decode();
        }
        return answer;
    }

    // An outside call offered to the user, whose join then comes: the
    // conference is the engine's from its offer on.
    void JoinOffered(const std::string& requestId)
    {
        ASSERT_EQ(queue->Command("newcall comm"), "ok 1");
        ASSERT_TRUE(Expect("AcceptCall"));
        ASSERT_EQ(queue->Command("join comm " + requestId + " again"), "ok 1");
    }

    // A join with request id 77 that the server grants; the call comes up.
    void ExpectConfirmedJoin()
    {
        ASSERT_NO_FATAL_FAILURE(JoinOffered("77"));
        ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 3; }));
        EXPECT_EQ(Answers(*queue), 0u);
        MediaExchange::Instance().OnCallEstablished();
        ASSERT_TRUE(queue->WaitUntil([&](QueueServerDouble& q) { return Answers(q) == 1; }));
        auto confirmation = Only<qsp::InConferenceConfirmation>();
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->RequestID, 77u);
        ctl::String id;
        confirmation->ConferenceID.ToString(id);
        EXPECT_EQ(std::string(id), queue->LastConference());
    }

    // A failed join reaches the user as well as the server: the user hears
    // why, and leaves the conference as by a hang-up (the server's count of
    // hang-ups is given); the line closes on the server's answer.
    void ExpectUserTold(std::size_t hangUps)
    {
        std::unique_ptr<ShellNotifications::Entry> note;
        while (auto entry = notifications.Next()) {
            if (entry->name == "APIMessage") {
                note = std::move(entry);
                break;
            }
        }
        ASSERT_TRUE(note) << "the user was not told";
        EXPECT_EQ(Text(*note->document, "MSG.BODY"), "You are not connected to Zarno Media Server.");
        EXPECT_TRUE(queue->WaitUntil([&](QueueServerDouble& q) { return q.Count(qsp::HangUpRequest::Id) == hangUps; }));
        ASSERT_NO_FATAL_FAILURE(ExpectLineStatus(7));
    }

    testbed::MediaServerDouble media;
    RecordingEndPoint& endpoint = *RecordingEndPoint::Of(MediaExchange::Instance());
};

TEST_F(HomeMediaJoin, JoinIsConfirmedWithItsRequestIdOnceTheCallIsUp)
{
    endpoint.SetPlacesCalls(true);
    StartWithMedia();
    ExpectConfirmedJoin();
    // The conference ends: the media closes and the call is cleared.
    ASSERT_EQ(queue->Command("leave 1"), "ok 1");
    ASSERT_TRUE(media.WaitUntil([](testbed::MediaServerDouble& m) { return m.Closes() == 1; }));
    ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 5; }));
    EXPECT_EQ(endpoint.Calls()[3], "CloseAllStreams");
    EXPECT_EQ(endpoint.Calls()[4].rfind("ClearCall ", 0), 0u);
    MediaExchange::Instance().OnCallFinished();
}

// The media of a conference in progress are lost without the user hanging
// up: the media server's control connection closes, or the call to the
// conferencing application ends by itself (its process gone, or its call
// cleared).
struct MediaLoss {
    const char* name;
    void (*lose)(testbed::MediaServerDouble& media);
    // Whether the engine still had a call to clear.
    bool callCleared;
};

class LostMedia : public HomeMediaJoin, public ::testing::WithParamInterface<MediaLoss> {};

TEST_P(LostMedia, HangsUpAndTellsTheUser)
{
    endpoint.SetPlacesCalls(true);
    StartWithMedia();
    ExpectConfirmedJoin();
    // The user leaves as by a hang-up, and the line closes on the server's
    // answer.
    GetParam().lose(media);
    ASSERT_TRUE(queue->WaitUntil([](QueueServerDouble& q) { return q.Count(qsp::HangUpRequest::Id) == 1; }));
    auto note = Expect("APIMessage");
    ASSERT_TRUE(note);
    EXPECT_EQ(Text(*note->document, "MSG.BODY"), "You are not connected to Zarno Media Server.");
    ASSERT_NO_FATAL_FAILURE(ExpectLineStatus(7));
    // The control connection is closed either way.
    ASSERT_TRUE(media.WaitUntil([](testbed::MediaServerDouble& m) { return m.Closes() == 1; }));
    if (!GetParam().callCleared)
        return;
    ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 5; }));
    EXPECT_EQ(endpoint.Calls()[4].rfind("ClearCall ", 0), 0u);
    MediaExchange::Instance().OnCallFinished();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LostMedia,
    ::testing::Values(MediaLoss{"ControlConnectionCloses", [](testbed::MediaServerDouble& media) {
                                    ASSERT_EQ(media.CloseControls(), 1u);
                                },
                                true},
                      MediaLoss{"ConferencingCallEnds",
                                [](testbed::MediaServerDouble&) { MediaExchange::Instance().OnCallFinished(); },
                                false}),
    [](const ::testing::TestParamInfo<MediaLoss>& info) { return std::string(info.param.name); });

// A join of another application's type for the conference the user is in:
// no line takes it, so it is refused and the conference ends here as a
// hang-up would end it, its media and its line closed.
TEST_F(HomeMediaJoin, ARepeatedJoinOfAnotherApplicationIsRefusedAndClosesTheMedia)
{
    endpoint.SetPlacesCalls(true);
    StartWithMedia();
    ExpectConfirmedJoin();
    ASSERT_EQ(queue->Command("join 3 78 again"), "ok 1");
    ASSERT_NO_FATAL_FAILURE(ExpectLineStatus(7));
    ASSERT_TRUE(queue->WaitUntil([&](QueueServerDouble& q) { return Answers(q) == 2; }));
    auto refusal = Only<qsp::JoinConferenceRejected>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->RequestID, 78u);
    ASSERT_TRUE(media.WaitUntil([](testbed::MediaServerDouble& m) { return m.Closes() == 1; }));
    ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 5; }));
    EXPECT_EQ(endpoint.Calls()[3], "CloseAllStreams");
    EXPECT_EQ(endpoint.Calls()[4].rfind("ClearCall ", 0), 0u);
    MediaExchange::Instance().OnCallFinished();
}

// A call put on hold closes its media but keeps the call to the conferencing
// application; back from hold, the join of the same conference reopens the
// streams on that call and is confirmed. Then it ends as any call does.
TEST_F(HomeMediaJoin, ACallBackFromHoldIsConfirmedOnTheCallItKept)
{
    endpoint.SetPlacesCalls(true);
    StartWithMedia();
    ExpectConfirmedJoin();
    ASSERT_EQ(queue->Command("leave 6"), "ok 1");
    ASSERT_NO_FATAL_FAILURE(ExpectLineStatus(4));
    ASSERT_TRUE(media.WaitUntil([](testbed::MediaServerDouble& m) { return m.Closes() == 1; }));
    ASSERT_EQ(queue->Command("join comm 78 again"), "ok 1");
    ASSERT_TRUE(queue->WaitUntil([&](QueueServerDouble& q) { return Answers(q) == 2; }));
    EXPECT_EQ(queue->Count(qsp::InConferenceConfirmation::Id), 2u);
    const auto calls = endpoint.Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[3], "CloseAllStreams");
    EXPECT_EQ(calls[4], "ReopenStreams");
    ASSERT_EQ(queue->Command("leave 1"), "ok 1");
    ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 7; }));
    EXPECT_EQ(endpoint.Calls()[6].rfind("ClearCall ", 0), 0u);
    MediaExchange::Instance().OnCallFinished();
}

// The client gives up a line that no status followed within its start wait:
// the server hears the conference refused as at its arrival, with the request
// id it gave (a join confirmed already included), and the user's next call
// goes out.
TEST_F(HomeMediaJoin, AConferenceTheClientGivesUpIsRefusedOnTheWire)
{
    endpoint.SetPlacesCalls(true);
    QueueScenario scenario;
    // The user's calls are answered by the server's rejection.
    scenario.callRejectReason = 4;
    StartWithMedia(0, scenario);
    const struct {
        const char* name;
        const char* command;
        bool joined;  // a join came, else only the call not offered
    } rows[] = {
        {"a join confirmed", "join contact 77", true},
        {"a transferred call that no join followed", "newcall comm transfer", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(queue->Command(row.command), "ok 1");
        auto data = Expect("ConferenceData");
        ASSERT_TRUE(data);
        EXPECT_EQ(Int(*data->document, "LINE"), 1);
        ctl::GlobalUniqueId conference;
        conference.FromString(queue->LastConference().c_str());
        if (row.joined) {
            ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 3; }));
            MediaExchange::Instance().OnCallEstablished();
            ASSERT_TRUE(
                queue->WaitUntil([](QueueServerDouble& q) { return q.Count(qsp::InConferenceConfirmation::Id) == 1; }));
        }

        auto* forget = Request();
        forget->SetValue("CONF.ID", conference);
        shell.ForgetConference(forget);
        if (row.joined) {
            ASSERT_TRUE(
                queue->WaitUntil([](QueueServerDouble& q) { return q.Count(qsp::JoinConferenceRejected::Id) == 1; }));
            auto refusal = Only<qsp::JoinConferenceRejected>();
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->ConferenceID, conference);
            EXPECT_EQ(refusal->RequestID, 77u);
            // Its media close as well: the conferencing call is cleared.
            ASSERT_TRUE(media.WaitUntil([](testbed::MediaServerDouble& m) { return m.Closes() == 1; }));
            ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 5; }));
            EXPECT_EQ(endpoint.Calls()[4].rfind("ClearCall ", 0), 0u);
            MediaExchange::Instance().OnCallFinished();
        } else {
            ASSERT_TRUE(queue->WaitUntil([](QueueServerDouble& q) { return q.Count(qsp::AcceptCall::Id) == 1; }));
            auto decline = Only<qsp::AcceptCall>();
            ASSERT_TRUE(decline);
            EXPECT_EQ(decline->ConferenceID, conference);
            EXPECT_FALSE(decline->Accept);
            EXPECT_EQ(decline->RequestID, 1u);
            EXPECT_EQ(queue->Count(qsp::JoinConferenceRejected::Id), 1u) << "a join refused that never came";
        }

        // Nothing of it blocks the user's next call: the server answers it.
        shell.CallUser(CallRequest("once the line is given up"));
        auto answer = Expect("CallUserResponse");
        ASSERT_TRUE(answer);
        EXPECT_EQ(Int(*answer->document, "RET.VAL"), 103) << Text(*answer->document, "RET.DESC");
    }
}

TEST_F(HomeMediaJoin, JoinThroughTunnelChannelFiveIsConfirmed)
{
    endpoint.SetPlacesCalls(true);
    StartWithMedia(5);
    ExpectConfirmedJoin();
}

TEST_F(HomeMediaJoin, AMediaServerDropAfterTheGrantFailsTheJoinAndTellsTheUser)
{
    endpoint.SetPlacesCalls(true);
    StartWithMedia();
    ASSERT_NO_FATAL_FAILURE(JoinOffered("77"));
    // The session is granted and the call placed, but the call is not up yet
    // when the media server drops the control connection.
    ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 3; }));
    ASSERT_EQ(media.CloseControls(), 1u);
    ASSERT_TRUE(queue->WaitUntil([&](QueueServerDouble& q) { return Answers(q) == 1; }));
    EXPECT_TRUE(Only<qsp::JoinConferenceRejected>());
    ExpectUserTold(1);
    // The server's answer to the hang-up ends the media: the call is cleared.
    ASSERT_TRUE(endpoint.WaitUntil([](const auto& calls) { return calls.size() == 5; }));
    EXPECT_EQ(endpoint.Calls()[4].rfind("ClearCall ", 0), 0u);
    MediaExchange::Instance().OnCallFinished();
}

TEST_F(HomeMediaJoin, EveryMediaFailureOfAJoinIsOneRejection)
{
    using Stage = testbed::MediaServerScenario::Stage;
    const struct {
        const char* what;
        std::function<void(testbed::MediaServerScenario&)> make;
    } rows[] = {
        {"InitialConnectRJ", [](auto& s) { s.rejectInitial = true; }},
        {"SessionRJ", [](auto& s) { s.rejectSession = true; }},
        {"no session key", [](auto& s) { s.omitKey = "APP.SK"; }},
        {"no stream key", [](auto& s) { s.omitKey = "VIDEO.OUT.SK"; }},
        {"key for another", [](auto& s) { s.foreignKey = true; }},
        {"silent at InitialConnectRQ", [](auto& s) { s.silentAt = Stage::InitialConnect; }},
        {"silent at SessionRQ", [](auto& s) { s.silentAt = Stage::Session; }},
        {"closes at InitialConnectRQ", [](auto& s) { s.closeAt = Stage::InitialConnect; }},
        {"closes at SessionRQ", [](auto& s) { s.closeAt = Stage::Session; }},
        {"undecipherable SessionRS", [](auto& s) { s.garbledSession = true; }},
        {"the call cannot be placed", [](auto&) {}},
    };
    StartWithMedia();
    std::size_t joins = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::MediaServerScenario scenario;
        row.make(scenario);
        // Only a silent server is waited out; the others fail by what they say.
        const bool silent = scenario.silentAt != Stage::Never || scenario.garbledSession;
        MediaServerControlConnection::SetAnswerTimeout(silent ? 300 : testbed::PatienceMs);
        media.SetScenario(scenario);
        ++joins;
        ASSERT_NO_FATAL_FAILURE(JoinOffered(std::to_string(joins)));
        ASSERT_TRUE(media.WaitUntil([&](testbed::MediaServerDouble& m) { return m.Closes() == joins; }));
        ASSERT_TRUE(queue->WaitUntil([&](QueueServerDouble& q) { return Answers(q) == joins; }));
        EXPECT_EQ(queue->Count(qsp::JoinConferenceRejected::Id), joins);
        ExpectUserTold(joins);
    }
    // Each join was answered once: nothing more came while the later ones ran.
    EXPECT_EQ(queue->Count(qsp::InConferenceConfirmation::Id), 0u);
    MediaServerControlConnection::SetAnswerTimeout(MediaServerControlConnection::DefaultAnswerTimeoutMs);
}

}  // namespace
