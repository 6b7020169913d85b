/*
 * Checks how the shell passes requests to a signed-in connection or answers them through its
 * adapter, and how its worker ends connections. The fixture signs a fake connection in by handing
 * the shell a ready-made site answer, so no directory has to be reached. Requests then carry a
 * matching, foreign, zero or missing CON.ID, and the tests compare what the connection took with
 * what the adapter recorded. The lifecycle tests use a connection whose Stop can be held, so they
 * can act while it is still ending.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/Event.h"
#include "ctl/XMLDocument.h"
#include "corvex/shell/CorvexAPIAdapter.h"
#include "corvex/shell/CorvexShell.h"
#include "corvex/shell/ShellConnection.h"
#include "testbed/common/Patience.h"

namespace corvex {

namespace {

// Keeps every notification the shell forwards.
class RecordingAdapter : public CorvexAPIAdapter {
public:
    struct Entry {
        std::string name;
        std::unique_ptr<ctl::XMLDocument> document;
    };
    std::uint32_t GetGlimraBandwidth(const ctl::GlobalUniqueId&) override { return 0; }
// CORVEX_NOTIFICATIONS expands this for each notification in its list. The name is recorded
// without its prefix, so NotifyLogOut leaves an entry "LogOut". The recorder takes over the
// document and frees it with the entry.
#define RECORD(name, n, kind) \
    void Notify##name(ctl::XMLDocument* document) override { entries.push_back({#name, std::unique_ptr<ctl::XMLDocument>(document)}); }
    CORVEX_NOTIFICATIONS(RECORD)
#undef RECORD
    std::vector<Entry> entries;
};

// A signed-in home connection that keeps what it is handed.
class FakeConnection : public ShellConnection {
public:
    // The default site equals the SITE.ID that SignIn puts into its answer.
    explicit FakeConnection(std::uint32_t id, std::int32_t site = 7) : id_(id), site_(site) {}
    std::uint32_t ConnectionId() const override { return id_; }
    std::int32_t SiteId() const override { return site_; }
    ctl::GlobalUniqueId UserId() const override { return {}; }
    // The request belongs to the connection from here on. Route and document are stored at the
    // same time, so equal positions in the two lists belong together once both have been cleared.
    void Take(Route route, ctl::XMLDocument* request) override
    {
        routes.push_back(route);
        taken.emplace_back(request);
    }
    void OnResult(std::int32_t result) override { results.push_back(result); }
    void SetUIReady(bool) override {}
    void SetBusy(bool busy) override { this->busy = busy; }
    void LogIn(const ctl::String& gatekeeper, std::uint16_t port, std::uint16_t, std::int32_t,
               ctl::XMLDocument* request) override
    {
        loggedIn = gatekeeper + ":" + std::to_string(port);
        // The sign-in document goes into taken without a route, which is why the routing test
        // empties both lists before it looks at position 0.
        taken.emplace_back(request);
    }
    void Stop() override {}

    std::vector<Route> routes;
    std::vector<std::unique_ptr<ctl::XMLDocument>> taken;
    std::vector<std::int32_t> results;
    std::string loggedIn;
    bool busy = false;

private:
    std::uint32_t id_;
    std::int32_t site_;
};

// A null conId leaves the key out altogether, which the shell treats differently from a CON.ID of
// zero. The document is meant to be handed to the shell, which then owns it.
ctl::XMLDocument* Request(std::uint32_t cxId, const std::uint32_t* conId)
{
    auto* document = new ctl::XMLDocument;
    document->SetValue("CX.ID", cxId);
    if (conId)
        document->SetValue("CON.ID", *conId);
    return document;
}

std::int32_t Int(const ctl::XMLDocument& document, const char* key)
{
    std::int32_t value = -1;
    document.GetValue(key, value);
    return value;
}

// Tells presence by whether GetValue throws its XMLException; the value itself is not used.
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

class ShellRouting : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // shell that did not start.
    void SetUp() override { ASSERT_TRUE(shell.Start(&adapter)); }
    void TearDown() override { shell.Stop(); }

    // Signs a fake connection in through the site lookup's answer.
    FakeConnection* SignIn(std::uint32_t conId)
    {
        // Remains null when the shell refuses the sign-in before it asks the factory; the test of
        // a second sign-in relies on that.
        FakeConnection* made = nullptr;
        shell.SetConnectionFactory([&](std::uint32_t, std::uint32_t id, CorvexShell&) {
            made = new FakeConnection(id);
            return made;
        });
        auto* request = Request(1, &conId);
        request->SetValue("SITE.NAME", "site");
        request->SetValue("UID", "user");
        request->SetValue("PWD", "secret");
        request->SetValue("RID", std::int32_t{1});
        ctl::XMLDocument answer;
        answer.SetValue("GK.IP", "127.0.0.1");
        answer.SetValue("GK.CAPT", "Gatekeeper");
        answer.SetValue("GK.TUNNEL", std::uint16_t{0});
        answer.SetValue("GK.INITIAL", std::uint16_t{1719});
        answer.SetValue("SITE.ID", std::int32_t{7});
        // The request passes to the shell, while the answer is a local and stays here. The factory
        // has been called by the time this returns, so made can be handed out.
        shell.OnSiteData(true, &answer, request);
        return made;
    }

    // Declared before the shell, which is given a pointer to it, and so destroyed after the shell.
    RecordingAdapter adapter;
    CorvexShell shell;
};

using Operation = void (CorvexShell::*)(ctl::XMLDocument*);
using Route = ShellConnection::Route;

// One operation with the route it takes when CON.ID matches and the answer it gets when CON.ID is
// foreign, zero or missing.
struct RouteCase {
    const char* name;
    Operation operation;
    std::int32_t rid;  // -1: the shell sets none
    Route route;
    const char* notification;  // nullptr: dropped
    std::int32_t notSignedIn;  // RET.VAL of the answer when nobody is signed in
    std::int32_t missingKey;   // RET.VAL when CON.ID is missing (0: dropped)
    // True where a zero CON.ID is dropped in silence, even if the operation answers a foreign one,
    // as GlimraStart does.
    bool dropsConIdZero;
};

const RouteCase kRoutes[] = {
    {"ChangePassword", &CorvexShell::ChangePassword, 14, Route::ChangePassword, nullptr, 0, 0, true},
    {"RefreshOnlineStatus", &CorvexShell::RefreshOnlineStatus, 15, Route::ForwardToCenter, nullptr, 0, 0, true},
    {"LogOut", &CorvexShell::LogOut, 2, Route::CenterRequest, "LogOut", 8, 3, false},
    {"ChangeAvailableStatus", &CorvexShell::ChangeAvailableStatus, 3, Route::SendStatus, "ChangeAvailableStatus", 8,
     3, false},
    {"CallUser", &CorvexShell::CallUser, 4, Route::ForwardCallUser, "CallUserResponse", 8, 3, false},
    {"SendMissedCallMessage", &CorvexShell::SendMissedCallMessage, 5, Route::CenterRequest, "SendMissedCall", 8, 3,
     false},
    {"Accept", &CorvexShell::Accept, 6, Route::ForwardAccept, nullptr, 0, 0, true},
    {"HangUp", &CorvexShell::HangUp, 9, Route::ForwardLineRequest, nullptr, 0, 0, true},
    {"SendConferenceWrapup", &CorvexShell::SendConferenceWrapup, 10, Route::ForwardWrapup, nullptr, 0, 0, true},
    {"HoldOn", &CorvexShell::HoldOn, 11, Route::ForwardLineRequest, nullptr, 0, 0, true},
    {"ReturnFromHold", &CorvexShell::ReturnFromHold, 12, Route::ForwardLineRequest, nullptr, 0, 0, true},
    {"TransferToUser", &CorvexShell::TransferToUser, 13, Route::ForwardTransfer, nullptr, 0, 0, true},
    {"UpdateUserData", &CorvexShell::UpdateUserData, 16, Route::SendRequest, "UpdateUserData", 8, 3, false},
    {"GlimraStart", &CorvexShell::GlimraStart, -1, Route::StartGlimra, "GlimraStart", 3, 3, true},
    {"GlimraStop", &CorvexShell::GlimraStop, 102, Route::GlimraStopRequest, "GlimraStop", 3, 3, true},
    {"GlimraJoin", &CorvexShell::GlimraJoin, -1, Route::JoinGlimra, nullptr, 0, 0, true},
    {"GlimraInvite", &CorvexShell::GlimraInvite, 106, Route::MediaRequest, nullptr, 0, 0, true},
    {"ForgetConference", &CorvexShell::ForgetConference, -1, Route::ForgetConference, nullptr, 0, 0, true},
};

TEST_F(ShellRouting, EachRequestGoesToItsRouteOrGetsItsRefusal)
{
    FakeConnection* connection = SignIn(40);
    ASSERT_NE(connection, nullptr);
    const std::uint32_t matching = 40;
    const std::uint32_t other = 41;
    const std::uint32_t none = 0;
    for (const auto& c : kRoutes) {
        SCOPED_TRACE(c.name);
        adapter.entries.clear();
        connection->routes.clear();
        connection->taken.clear();

        (shell.*c.operation)(Request(1, &matching));
        ASSERT_EQ(connection->routes.size(), 1u);
        EXPECT_EQ(connection->routes[0], c.route);
        // Checks both directions: where the table has -1, the key must be absent.
        EXPECT_EQ(Has(*connection->taken[0], "RID"), c.rid != -1);
        if (c.rid != -1) {
            EXPECT_EQ(Int(*connection->taken[0], "RID"), c.rid);
        }
        EXPECT_TRUE(adapter.entries.empty());

        // The cast gives the null the same type as the other two pointers, without which the
        // list's element type could not be deduced.
        for (const std::uint32_t* conId : {&other, &none, static_cast<const std::uint32_t*>(nullptr)}) {
            adapter.entries.clear();
            (shell.*c.operation)(Request(1, conId));
            const bool missing = conId == nullptr;
            const std::int32_t expected = missing ? c.missingKey : c.notSignedIn;
            // Traced for three rows: LogOut answers 8 to ids 41 and 0 and 3 to a missing key.
            // GlimraStart answers 3 to 41 and to a missing key but drops 0. HangUp has no
            // notification, so all three are dropped.
            const bool dropped = !c.notification || expected == 0 || (!missing && *conId == 0 && c.dropsConIdZero);
            if (dropped) {
                EXPECT_TRUE(adapter.entries.empty());
                continue;
            }
            ASSERT_EQ(adapter.entries.size(), 1u);
            EXPECT_EQ(adapter.entries[0].name, c.notification);
            EXPECT_EQ(Int(*adapter.entries[0].document, "RET.VAL"), expected);
            EXPECT_EQ(Int(*adapter.entries[0].document, "CX.ID"), 1);
        }
        // Still the one route from the matching request: none of the three others reached the
        // connection.
        EXPECT_EQ(connection->routes.size(), 1u);
    }
    // A request the connection cannot read tells the connection so.
    connection->results.clear();
    // The loop has already sent this request once, so the results had to be emptied for an exact
    // comparison.
    shell.ChangePassword(Request(1, nullptr));
    EXPECT_EQ(connection->results, std::vector<std::int32_t>{11});
}

TEST_F(ShellRouting, SignInAnswersWithoutASiteOrInternetAndRefusesASecondSignIn)
{
    // The request names no site, which is answered with 3 before a lookup is tried.
    shell.LogIn(Request(3, nullptr));
    ASSERT_EQ(adapter.entries.size(), 1u);
    EXPECT_EQ(Int(*adapter.entries[0].document, "RET.VAL"), 3);

    // No directory to ask: the lookup fails as if the page could not be fetched;
    // the credentials leave the document.
    auto* request = Request(3, nullptr);
    request->SetValue("SITE.NAME", "site");
    request->SetValue("PWD", "secret");
    shell.LogIn(request);
    ASSERT_EQ(adapter.entries.size(), 2u);
    EXPECT_EQ(adapter.entries[1].name, "LogIn");
    EXPECT_EQ(Int(*adapter.entries[1].document, "RET.VAL"), 4);
    EXPECT_FALSE(Has(*adapter.entries[1].document, "PWD"));
    EXPECT_FALSE(Has(*adapter.entries[1].document, "RID"));

    // The connection is told to log in at the address and port that SignIn's answer gives as GK.IP
    // and GK.INITIAL.
    FakeConnection* first = SignIn(50);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->loggedIn, "127.0.0.1:1719");
    // Connection 50 is still signed in, so the shell answers with code 2 and makes no second
    // connection.
    EXPECT_EQ(SignIn(51), nullptr);
    ASSERT_EQ(adapter.entries.size(), 3u);
    EXPECT_EQ(Int(*adapter.entries[2].document, "RET.VAL"), 2);

    // An incomplete site answer: code 5.
    auto* incomplete = Request(3, nullptr);
    incomplete->SetValue("RID", std::int32_t{1});
    ctl::XMLDocument answer;
    // The caption, tunnel, port and site id are left out. The answer is 5 and not 2 although
    // connection 50 is signed in, so an incomplete site answer takes precedence over the refusal
    // of a second sign-in.
    answer.SetValue("GK.IP", "127.0.0.1");
    shell.OnSiteData(true, &answer, incomplete);
    EXPECT_EQ(Int(*adapter.entries[3].document, "RET.VAL"), 5);
}

TEST_F(ShellRouting, WebRequestsAnswerNotSignedInOrUnreachable)
{
    const std::uint32_t none = 0;
    // A zero CON.ID means that nobody is signed in and gives 8; the next request lacks the key and
    // gives 3.
    shell.RefreshPublicAddressBook(Request(2, &none));
    shell.RefreshContactCenterGroups(Request(2, nullptr));
    auto* message = Request(2, &none);
    message->SetValue("USER.ID", ctl::GlobalUniqueId{});
    message->SetValue("MSG.SUBJECT", "s");
    message->SetValue("MSG.BODY", "b");
    shell.SendMessage(message);
    ASSERT_EQ(adapter.entries.size(), 3u);
    EXPECT_EQ(Int(*adapter.entries[0].document, "RET.VAL"), 8);
    EXPECT_EQ(Int(*adapter.entries[1].document, "RET.VAL"), 3);
    EXPECT_EQ(adapter.entries[2].name, "SendMessage");
    EXPECT_EQ(Int(*adapter.entries[2].document, "RET.VAL"), 8);

    SignIn(60);
    const std::uint32_t signedIn = 60;
    // The id now matches, so the sign-in check passes and the request fails only for want of a
    // directory to ask, with code 4.
    shell.RefreshPublicAddressBook(Request(2, &signedIn));
    ASSERT_EQ(adapter.entries.size(), 4u);
    EXPECT_EQ(Int(*adapter.entries[3].document, "RET.VAL"), 4);
}

TEST_F(ShellRouting, SharingParametersWithoutACaptureStayLocal)
{
    const std::uint32_t conId = 0;
    auto* request = Request(9, &conId);
    request->SetValue("GLM.CTRL", true);
    request->SetValue("GLM.BNDW", std::uint32_t{300});
    // Parameters are announced to the asking object, CX.ID 9, even though CON.ID is zero; the
    // false result goes with there being no capture.
    EXPECT_FALSE(shell.GlimraParams(request));
    ASSERT_EQ(adapter.entries.size(), 1u);
    EXPECT_EQ(adapter.entries[0].name, "GlimraParamsChanged");
    EXPECT_EQ(Int(*adapter.entries[0].document, "GLM.BNDW"), 300);
    EXPECT_EQ(Int(*adapter.entries[0].document, "CX.ID"), 9);

    // Without GLM.CTRL and GLM.BNDW there is nothing to announce, so the count stays at one.
    EXPECT_FALSE(shell.GlimraParams(Request(9, &conId)));
    EXPECT_EQ(adapter.entries.size(), 1u);
}

TEST(ShellWorkerLifecycle, StartRegistersTheWorkerAndStopClearsIt)
{
    RecordingAdapter adapter;
    CorvexShell shell;
    ASSERT_TRUE(shell.Start(&adapter));
    EXPECT_TRUE(shell.IsWorkerRunning());
    // A shell that is already running refuses another Start.
    EXPECT_FALSE(shell.Start(&adapter));
    auto* connection = new FakeConnection(5);
    // The shell owns the connection from this call on and deletes it; the test must not.
    shell.DeleteConnection(connection);
    shell.Stop();
    EXPECT_FALSE(shell.IsWorkerRunning());
    // After Stop nobody takes notifications: the forwarder frees them.
    shell.NotifyLogIn(new ctl::XMLDocument);
    EXPECT_TRUE(adapter.entries.empty());
}

// Counts how often it is stopped and deleted; its Stop may hold the worker
// until the test opens the gate.
class CountedConnection : public FakeConnection {
public:
    // Kept outside the connection because the tests read the counts after it has been deleted. The
    // counters are atomic since the worker changes them.
    struct Counts {
        std::atomic<int> stops = 0;
        std::atomic<int> deletes = 0;
        ctl::Event stopping{false, true};
        // Open unless a test calls Reset, so Stop returns at once by default.
        ctl::Event gate{true, true};
    };
    CountedConnection(std::uint32_t id, Counts& counts) : FakeConnection(id), counts_(counts) {}
    ~CountedConnection() override { ++counts_.deletes; }
    void Stop() override
    {
        ++counts_.stops;
        // Signalled before the wait, so a test that sees it knows the worker is inside Stop.
        counts_.stopping.Set();
        counts_.gate.Wait();
    }

private:
    Counts& counts_;
};

TEST(ShellWorkerLifecycle, AConnectionDeletedAgainWhileItEndsIsStoppedAndDeletedOnce)
{
    RecordingAdapter adapter;
    CorvexShell shell;
    ASSERT_TRUE(shell.Start(&adapter));
    CountedConnection::Counts counts;
    counts.gate.Reset();
    auto* connection = new CountedConnection(5, counts);
    shell.DeleteConnection(connection);
    // Past this line the worker is held in Stop by the closed gate, so the second DeleteConnection
    // is sure to meet a connection that is still ending.
    ASSERT_EQ(counts.stopping.Wait(testbed::PatienceMs), ctl::WaitObject0);
    shell.DeleteConnection(connection);
    // Must come before shell.Stop(), which waits for the worker; with the gate closed, neither
    // could finish.
    counts.gate.Set();
    shell.Stop();
    EXPECT_EQ(counts.stops.load(), 1);
    EXPECT_EQ(counts.deletes.load(), 1);
}

TEST(ShellWorkerLifecycle, StopWaitsUntilTheWorkerHasEndedItsConnections)
{
    RecordingAdapter adapter;
    auto shell = std::make_unique<CorvexShell>();
    ASSERT_TRUE(shell->Start(&adapter));
    CountedConnection::Counts counts;
    counts.gate.Reset();
    shell->DeleteConnection(new CountedConnection(5, counts));
    ASSERT_EQ(counts.stopping.Wait(testbed::PatienceMs), ctl::WaitObject0);
    std::atomic<bool> stopped = false;
    // Stop blocks until the worker is done. Called on the test's own thread, it would keep the
    // gate from ever being opened.
    std::thread stopper([&] {
        shell->Stop();
        stopped = true;
    });
    // The connection is still ending on the worker: Stop cannot have returned.
    EXPECT_FALSE(stopped.load());
    counts.gate.Set();
    stopper.join();
    // The join shows that Stop has returned, so the connection must already be deleted by now and
    // not at some later time.
    EXPECT_EQ(counts.deletes.load(), 1);
    EXPECT_FALSE(shell->IsWorkerRunning());
    shell.reset();
}

}  // namespace

}  // namespace corvex
