/*
 * Tests the engine's root object and the program logic around it. Notifications enter through the
 * module's adapter, wait as posted messages, and fire an event on the object whose id stands in
 * CX.ID once the test's thread dispatches them; a log turns those events into text lines to
 * compare. Other tests start a small script in place of the updater, scan command lines and
 * registration keys, and drive the idle monitor, which has the message loop end when no lock is
 * left.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/Event.h"

#include "ctl/XMLDocument.h"
#include "platform/msgloop/MessageLoop.h"
#include "platform/places/Places.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/CorvexEvents.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/EngineServer.h"
#include "corvex/shell/IdleMonitor.h"
#include "testbed/common/Patience.h"
#include "testsupport/TempDir.h"

namespace corvex {

namespace {

// Writes every event as one line: "<event> <arguments>".
class EventLog : public CorvexEvents {
public:
    std::vector<std::string> lines;

    // With an empty text the line keeps its trailing blank: success with code 0 reads "true 0 ",
    // and the expected lines in the tests are written that way.
    static std::string Result(bool ok, std::int32_t code, const ctl::String& text)
    {
        return std::string(ok ? "true " : "false ") + std::to_string(code) + " " + text;
    }
    void OnLogIn(bool ok, std::int32_t code, const ctl::String& text) override { Add("OnLogIn " + Result(ok, code, text)); }
    void OnRefreshPublicAddressBook(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnRefreshPublicAddressBook " + Result(ok, code, text));
    }
    void OnLogOut(bool ok, std::int32_t code, const ctl::String& text) override { Add("OnLogOut " + Result(ok, code, text)); }
    void OnChangeAvailableStatus(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnChangeAvailableStatus " + Result(ok, code, text));
    }
    void OnRefreshContactCenterGroups(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnRefreshContactCenterGroups " + Result(ok, code, text));
    }
    void OnRefreshInbox(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnRefreshInbox " + Result(ok, code, text));
    }
    void OnSendMessage(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnSendMessage " + Result(ok, code, text));
    }
    // The user id is written before the name, so USER.ID "u1" and USER.NAME "Ann" give "u1 Ann"
    // whatever their order in the document.
    void OnCallUserResponse(bool ok, const ctl::String& user, const ctl::String& name, std::int32_t code,
                            const ctl::String& text) override
    {
        Add("OnCallUserResponse " + user + " " + name + " " + Result(ok, code, text));
    }
    void OnSendMissedCall(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnSendMissedCall " + Result(ok, code, text));
    }
    // Logged by name alone, since the incoming-call case only has to show that this event does not
    // fire.
    void OnAcceptCall(std::int32_t, const ctl::String&, const ctl::String&, const ctl::String&) override
    {
        Add("OnAcceptCall");
    }
    void OnConferenceStatusChanged(std::int32_t) override { Add("OnConferenceStatusChanged"); }
    void OnConferenceRosterChanged(std::int32_t) override { Add("OnConferenceRosterChanged"); }
    void OnConferenceWrapupRequest(std::int32_t) override { Add("OnConferenceWrapupRequest"); }
    void OnTransferResponse(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnTransferResponse " + Result(ok, code, text));
    }
    void OnAPIMessage(const ctl::String& message) override { Add("OnAPIMessage " + message); }
    void OnOnlineStatusChanged(bool, const ctl::String&) override { Add("OnOnlineStatusChanged"); }
    void OnChangePassword() override { Add("OnChangePassword"); }
    void ChangePasswordResult(bool ok) override { Add(std::string("ChangePasswordResult ") + (ok ? "true" : "false")); }
    void OnGlimraStart(bool ok, std::int32_t code, const ctl::String& text) override
    {
        Add("OnGlimraStart " + Result(ok, code, text));
    }
    void OnGlimraStop() override { Add("OnGlimraStop"); }
    void OnGlimraInvite() override { Add("OnGlimraInvite"); }
    void OnGlimraParamsChanged() override { Add("OnGlimraParamsChanged"); }
    void OnUpdateUserData(bool ok) override { Add(std::string("OnUpdateUserData ") + (ok ? "true" : "false")); }

private:
    void Add(std::string line) { lines.push_back(std::move(line)); }
};

// Each test gets a fixture and so a module of its own. Ids therefore start again at 1, which is
// why a test with a single root object can address it as Document(1, ...).
class RootObjects : public ::testing::Test {
protected:
    // Hands every posted message of this thread to its window.
    static void Pump()
    {
        platform::msgloop::Message message;
        // Stops as soon as the queue is empty and does not wait, so it only delivers what was
        // posted before the call.
        while (platform::msgloop::PeekMessage(message))
            platform::msgloop::DispatchMessage(message);
    }

    // The result goes straight into a notify call, and the tests do not free it. CX.ID picks the
    // receiving object; the other values are written as text, even those a handler reads as
    // numbers.
    static ctl::XMLDocument* Document(std::uint32_t cxId, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        auto* document = new ctl::XMLDocument;
        document->SetValue("CX.ID", cxId);
        for (const auto& [name, value] : values)
            document->SetValue(name, value);
        return document;
    }

    // As a fixture member it outlives the root objects that a test body makes from it.
    EngineModule module;
};

TEST_F(RootObjects, IdsCountFromOneAndNotificationsReachOnlyTheirObject)
{
    EventLog firstLog;
    EventLog secondLog;
    Corvex first(module, firstLog, module.NextCorvexId());
    Corvex second(module, secondLog, module.NextCorvexId());
    EXPECT_EQ(first.Id(), 1);
    EXPECT_EQ(second.Id(), 2);

    module.Adapter().NotifyLogOut(Document(2, {{"RET.VAL", "0"}}));
    // No object has id 7, so this document must show up in neither log.
    module.Adapter().NotifyLogOut(Document(7, {{"RET.VAL", "0"}}));
    module.Adapter().NotifyAPIMessage(Document(1, {{"MSG.BODY", "hello"}}));
    Pump();
    EXPECT_EQ(firstLog.lines, std::vector<std::string>{"OnAPIMessage hello"});
    // A success needs no RET.DESC: its text is then empty and the line ends in a blank.
    EXPECT_EQ(secondLog.lines, std::vector<std::string>{"OnLogOut true 0 "});
}

// One notification, the document values it carries besides CX.ID, and the log lines it must leave.
// An empty event list means that nothing may fire.
struct HandlerCase {
    const char* name;
    // A pointer to the member function lets one loop drive every handler in the table.
    void (CorvexAPIAdapter::*notify)(ctl::XMLDocument*);
    std::vector<std::pair<const char*, const char*>> values;
    std::vector<std::string> events;
};

TEST_F(RootObjects, HandlersFireTheirEventsFromTheDocument)
{
    // RET.VAL 0 is reported as true with an empty text. Another code is reported as false and
    // needs RET.DESC where the event carries a text, so log-out code 8 without one fires nothing.
    // OnUpdateUserData carries no text and reports code 4 as a plain false. A call-user answer
    // that lacks USER.NAME and USER.ID is dropped even though its code is 0.
    const HandlerCase cases[] = {
        {"log-out failure", &CorvexAPIAdapter::NotifyLogOut, {{"RET.VAL", "8"}, {"RET.DESC", "not in"}},
         {"OnLogOut false 8 not in"}},
        {"send message", &CorvexAPIAdapter::NotifySendMessage, {{"RET.VAL", "0"}}, {"OnSendMessage true 0 "}},
        {"missed call failure", &CorvexAPIAdapter::NotifySendMissedCall, {{"RET.VAL", "3"}, {"RET.DESC", "key"}},
         {"OnSendMissedCall false 3 key"}},
        {"transfer", &CorvexAPIAdapter::NotifyTransferResponse, {{"RET.VAL", "0"}}, {"OnTransferResponse true 0 "}},
        {"call user", &CorvexAPIAdapter::NotifyCallUserResponse,
         {{"RET.VAL", "0"}, {"USER.NAME", "Ann"}, {"USER.ID", "u1"}}, {"OnCallUserResponse u1 Ann true 0 "}},
        {"call user without a name", &CorvexAPIAdapter::NotifyCallUserResponse, {{"RET.VAL", "0"}}, {}},
        {"failure without its text", &CorvexAPIAdapter::NotifyLogOut, {{"RET.VAL", "8"}}, {}},
        {"user data", &CorvexAPIAdapter::NotifyUpdateUserData, {{"RET.VAL", "4"}}, {"OnUpdateUserData false"}},
        {"change password", &CorvexAPIAdapter::NotifyChangePassword, {}, {"OnChangePassword"}},
        {"sharing started", &CorvexAPIAdapter::NotifyGlimraStart, {{"RET.VAL", "0"}}, {"OnGlimraStart true 0 "}},
        {"sharing stopped", &CorvexAPIAdapter::NotifyGlimraStop, {}, {"OnGlimraStop"}},
        {"sharing refused", &CorvexAPIAdapter::NotifyGlimraStart, {{"RET.VAL", "17"}, {"RET.DESC", "taken"}},
         {"OnGlimraStart false 17 taken"}},
        {"invited to a sharing", &CorvexAPIAdapter::NotifyGlimraInvite, {}, {"OnGlimraInvite"}},
        // Sharing parameters concern the conference manager, which this root lacks.
        {"sharing parameters", &CorvexAPIAdapter::NotifyGlimraParamsChanged,
         {{"GLM.CTRL", "1"}, {"GLM.BNDW", "64000"}, {"USER.NAME", "Bob"}}, {}},
        {"inbox failure", &CorvexAPIAdapter::NotifyRefreshInbox, {{"RET.VAL", "4"}, {"RET.DESC", "net"}},
         {"OnRefreshInbox false 4 net"}},
        {"sign-in", &CorvexAPIAdapter::NotifyLogIn, {{"RET.VAL", "0"}}, {"OnLogIn true 0 "}},
        // Handled by objects this root object does not hold: nothing fires.
        {"incoming call", &CorvexAPIAdapter::NotifyAcceptCall, {{"LINE", "1"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        Corvex root(module, log, module.NextCorvexId());
        auto* document = new ctl::XMLDocument;
        // The module keeps counting through the loop, so the id has to be read from the root
        // object; a fixed 1 would reach only the first case's object, which is gone by the second.
        document->SetValue("CX.ID", static_cast<std::uint32_t>(root.Id()));
        for (const auto& [name, value] : c.values)
            document->SetValue(name, value);
        (module.Adapter().*c.notify)(document);
        Pump();
        EXPECT_EQ(log.lines, c.events);
    }
}

TEST_F(RootObjects, ASignInRefusedForAnOldClientOffersTheMandatoryUpgrade)
{
    EventLog log;
    Corvex root(module, log, module.NextCorvexId());
    EXPECT_FALSE(root.IsUpgradeAvailable());
    // RET.VAL 10 together with APP.AVER turns on both upgrade flags and supplies the version on
    // offer, 1.0.0050.0, against the client's own 1.0.0043.0.
    module.Adapter().NotifyLogIn(Document(1, {{"RET.VAL", "10"}, {"RET.DESC", "old"}, {"APP.AVER", "1.0.0050.0"}}));
    Pump();
    EXPECT_EQ(log.lines, std::vector<std::string>{"OnLogIn false 10 old"});
    EXPECT_TRUE(root.IsUpgradeAvailable());
    EXPECT_TRUE(root.IsUpgradeMandatory());
    EXPECT_EQ(root.AvailableVersion(), "1.0.0050.0");
    EXPECT_EQ(Corvex::Version(), "1.0.0043.0");
}

TEST_F(RootObjects, NotificationsStillQueuedWhenTheObjectGoesAreFreed)
{
    EventLog log;
    {
        // The inner scope destroys the root object while its log-out message is still undelivered,
        // because nothing has pumped the queue yet.
        Corvex root(module, log, module.NextCorvexId());
        module.Adapter().NotifyLogOut(Document(1, {{"RET.VAL", "0"}}));
    }
    // The object left the list: a later notification finds nobody.
    module.Adapter().NotifyLogOut(Document(1, {{"RET.VAL", "0"}}));
    // Dispatches whatever the destroyed object left in the queue; a line in the log would mean
    // that it was still called.
    Pump();
    EXPECT_TRUE(log.lines.empty());
}

// An updater that writes its arguments and process id, and ends when the test
// lets it.
class UpdaterDouble {
public:
    UpdaterDouble()
    {
        // $0 is the script's own path, so its files lie beside it. The arguments go to .args first
        // and the process id to .pid second, so a test that has read the id can rely on the
        // arguments being there. The read from .go then holds the process until the test writes a
        // line.
        std::ofstream(program_) << "#!/bin/sh\necho \"$@\" > \"$0.args\"\necho $$ > \"$0.pid\"\nread line < \"$0.go\"\n";
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
        const auto settings = platform::places::WindowsDirectory();
        std::filesystem::create_directories(settings);
        // The setting leads StartRenewick to the temporary directory, so the program it finds
        // there is this script and not an installed updater.
        std::ofstream(settings / "Zarno.INI") << "[Corvex]\nOrvanePath=" << dir_.path().string() << "\n";
    }
    std::string Path(const char* suffix) const { return program_.string() + suffix; }
    // Writing .args is the script's first step, so the file shows that it was started even if it
    // never got further.
    bool Started() const { return std::filesystem::exists(Path(".args")); }

private:
    testsupport::TempDir dir_;
    // Has to stay below dir_: members are initialised in the order of their declaration, and this
    // path is built from the directory.
    std::filesystem::path program_ = dir_ / "Renewick";
};

TEST_F(RootObjects, TheUpdaterStartsWithoutBlockingAndLeavesNoZombie)
{
    UpdaterDouble updater;
    // Both pipes must exist before the script runs. Otherwise its redirection would create an
    // ordinary .pid file, which the test could read too early, and the read from a missing .go
    // would fail and let the script end at once.
    ASSERT_EQ(::mkfifo(updater.Path(".pid").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(updater.Path(".go").c_str(), 0600), 0);

    EventLog log;
    Corvex corvex(module, log, module.NextCorvexId());
    module.Adapter().NotifyLogIn(Document(1, {{"RET.VAL", "10"}, {"RET.DESC", "old"}, {"APP.AVER", "1.0.0050.0"}}));
    Pump();
    ASSERT_TRUE(corvex.StartRenewick());
    int pid = 0;
    // Opening a named pipe for reading blocks until the script opens it for writing, so this line
    // waits for the child without polling.
    std::ifstream(updater.Path(".pid")) >> pid;
    ASSERT_GT(pid, 0);
    std::string arguments;
    std::getline(std::ifstream(updater.Path(".args")), arguments);
    // The client's own version comes first, then the one offered in APP.AVER.
    EXPECT_EQ(arguments, "1.0.0043.0 1.0.0050.0");
    const std::string status = "/proc/" + std::to_string(pid);
    EXPECT_TRUE(std::filesystem::exists(status));  // still running: the call did not wait for it
    // Completes the script's pending read, after which it has nothing left to do and exits.
    std::ofstream(updater.Path(".go")) << "go\n";

    // The child's entry goes once it has been waited for; a zombie keeps it.
    for (const auto end = std::chrono::steady_clock::now() + testbed::Patience;
         std::chrono::steady_clock::now() < end && std::filesystem::exists(status);)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(status)) << "Renewick was left a zombie";
}

TEST_F(RootObjects, TheUpdaterStartsOnlyWithAVersionTextFromTheGatekeeper)
{
    // A version text is four groups of digits with single dots between them. "1.0.0050" has too
    // few groups, "1.0.0050.0.1" too many, and "1..0050.0" has an empty one. A group of four
    // digits passes, as in 10.20.3000.40, while the six of 123456 do not. Text after the last
    // group is refused too, so no extra option can reach the updater's command line.
    const struct {
        const char* version;  // nullptr: no sign-in answer offered one
        bool valid;
    } cases[] = {
        {nullptr, false},
        {"", false},
        {"1.0.0050.0", true},
        {"10.20.3000.40", true},
        {"1.0.0050", false},
        {"1.0.0050.0.1", false},
        {"1..0050.0", false},
        {"--help", false},
        {"1.0.0050.0 --install /", false},
        {"123456.0.0.0", false},
        {"1.0.0050.0;rm", false},
    };
    UpdaterDouble updater;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(none)");
        EXPECT_EQ(Corvex::IsVersionText(c.version ? c.version : ""), c.valid);
        // Valid texts stop here because the double is shared by all cases: starting it once would
        // leave an .args file, and Started() would then be true for every later case.
        if (c.valid)
            continue;
        // Refused before anything is started.
        EventLog log;
        // A new object for each case, so that no version offered in an earlier one is left over.
        Corvex corvex(module, log, module.NextCorvexId());
        // Without an answer the object has no version on offer at all, and StartRenewick must
        // refuse that state as well.
        if (c.version) {
            module.Adapter().NotifyLogIn(
                Document(static_cast<std::uint32_t>(corvex.Id()), {{"RET.VAL", "10"}, {"RET.DESC", "old"}, {"APP.AVER", c.version}}));
            Pump();
        }
        EXPECT_FALSE(corvex.StartRenewick());
        EXPECT_FALSE(updater.Started());
    }
}

TEST(EngineCommandLine, OnlyATrailingTokenRegistersOrUnregisters)
{
    using engine_server::Command;
    // The switch is matched without regard to case and may begin with a dash or a slash. It must
    // end the line, so "-RegServer now" runs the engine normally, and so does "RegServer" without
    // a leading sign. A dash inside a path, as in x-y, does not hide the switch that follows it.
    const struct {
        const char* line;
        Command command;
    } cases[] = {
        {"/RegServer", Command::RegServer},
        {"-regserver", Command::RegServer},
        {"-UNREGSERVER", Command::UnregServer},
        {"/opt/x-y/bin -RegServer", Command::RegServer},
        {"-RegServer now", Command::Run},
        {"RegServer", Command::Run},
        {"", Command::Run},
        {"-Embedding", Command::Run},
        {"--RegServer", Command::RegServer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_server::ScanCommandLine(c.line), c.command) << c.line;
}

TEST(EngineRegistration, TheClassKeyNamesTheProgramAndTheSharedKeysStay)
{
    const auto script = engine_server::RegistrationScript("/opt/zarno/CorvexAPI");
    bool server = false;
    for (const auto& key : script) {
        if (key.path == "CLSID\\{97DAA4E2-636A-46ED-AE72-AEAE7791E3E0}\\LocalServer32") {
            server = true;
            EXPECT_EQ(key.defaultValue, "/opt/zarno/CorvexAPI");
        }
        // The two parent keys hold entries of other programs as well, so they must be the only
        // ones marked as never removed.
        EXPECT_EQ(key.neverRemoved, key.path == "CLSID" || key.path == "AppID") << key.path;
    }
    // The check of the program path sits inside the loop and would be skipped if the key were
    // missing; this flag makes that a failure.
    EXPECT_TRUE(server);
}

// The thread's next message, waiting at most the patience; false when none
// came.
bool NextMessage(platform::msgloop::Message& message)
{
    // Gives the timer an id that the return expression can recognise.
    constexpr std::uintptr_t kPatienceTimer = 77;
    // GetMessage blocks without limit, so a timer with no window supplies the message that ends an
    // empty wait.
    platform::msgloop::SetTimer(0, kPatienceTimer, testbed::PatienceMs);
    // GetMessage returns false for WM_QUIT. That still counts as a message received, so
    // RunUntilQuit gets to see it.
    const bool quit = !platform::msgloop::GetMessage(message);
    platform::msgloop::KillTimer(0, kPatienceTimer);
    // Only the test's own timer means that the patience ran out: no window, WM_TIMER and the
    // matching id must all come together. A message that differs in one of them is handed to the
    // caller.
    return quit || message.window != 0 || message.message != platform::msgloop::WM_TIMER ||
           message.wParam != kPatienceTimer;
}

// Takes and dispatches the thread's messages until WM_QUIT (true) or until
// the patience has run out with none (false).
bool RunUntilQuit()
{
    platform::msgloop::Message message;
    // Each call starts a new patience, so the limit applies to the silence between two messages
    // and not to the whole run.
    while (NextMessage(message)) {
        if (message.message == platform::msgloop::WM_QUIT)
            return true;
        platform::msgloop::DispatchMessage(message);
    }
    return false;
}

// The lock count as the monitor and the loop read it: the test sets it, and
// each look at it is counted.
struct LockProbe {
    // Atomic because the monitor counts from its own thread while the test sets and reads the
    // values from the loop's thread.
    std::atomic<std::int32_t> locks = 0;
    std::atomic<int> looks = 0;
    ctl::Event looked{false, true};

    std::function<std::int32_t()> Count()
    {
        // The function refers to the probe, so the probe must outlive the monitor; the tests
        // declare it first for that reason. The count is read before the event is set, so a test
        // woken by looked knows that a later change to locks did not affect that look.
        return [this] {
            const std::int32_t count = locks.load();
            ++looks;
            looked.Set();
            return count;
        };
    }
};

TEST(EngineIdleMonitor, QuitsOnlyWhenTheWaitRanOutWithNoLockLeft)
{
    LockProbe probe;
    // Set before the monitor starts, so its first look is certain to find a lock.
    probe.locks = 1;
    IdleMonitor monitor(probe.Count(), 20);
    monitor.Start();
    monitor.Activity();
    // The wait ran out with a lock held: the monitor goes back to waiting
    // instead of asking the loop to end.
    ASSERT_EQ(probe.looked.Wait(testbed::PatienceMs), ctl::WaitObject0);
    platform::msgloop::Message message;
    EXPECT_FALSE(platform::msgloop::PeekMessage(message));
    probe.locks = 0;
    // The count has fallen to zero, and this starts a new idle time. When it runs out the monitor
    // posts its word, which RunUntilQuit dispatches before it meets WM_QUIT.
    monitor.Activity();
    EXPECT_TRUE(RunUntilQuit());
}

// The loop's thread makes the objects: one made after the monitor found the
// engine idle, before the loop took its word, keeps the engine, and so does
// one that came and went (its release starts a new idle time). The engine
// leaves once the last object is gone and the idle time has run out again.
TEST(EngineIdleMonitor, AnObjectMadeAfterTheMonitorLookedKeepsTheEngine)
{
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "the object came and went" : "the object lives");
        LockProbe probe;
        IdleMonitor monitor(probe.Count(), 20);
        monitor.Start();
        monitor.Activity();
        // The monitor's word is queued once it has looked and found no lock.
        ASSERT_EQ(probe.looked.Wait(testbed::PatienceMs), ctl::WaitObject0);
        platform::msgloop::Message word;
        // The word is taken from the queue but not dispatched yet. This holds open the gap between
        // the monitor's finding and the loop's acting on it, in which the object is made.
        ASSERT_TRUE(NextMessage(word));
        ASSERT_NE(word.message, platform::msgloop::WM_QUIT) << "the monitor ended the loop without its word";
        // A client's call served before the word is taken makes an object.
        probe.locks = 1;
        // In this variant the count is back at zero when the word is dispatched, so counting alone
        // would let the engine go. The activity reported in between has to make the old word void.
        if (released) {
            probe.locks = 0;
            monitor.Activity();
        }
        // Read right before the dispatch, so that in the variant with a living object the
        // difference shows the one look the loop takes for itself.
        const int looksBefore = probe.looks.load();
        platform::msgloop::DispatchMessage(word);
        platform::msgloop::Message message;
        // Only WM_QUIT fails this check; a message of another kind may be waiting.
        EXPECT_FALSE(platform::msgloop::PeekMessage(message) && message.message == platform::msgloop::WM_QUIT)
            << "the engine left with an object it had just made";
        if (!released) {
            // The monitor waits for the count to fall to zero before it looks again.
            EXPECT_EQ(probe.looks.load(), looksBefore + 1);
            probe.locks = 0;
            monitor.Activity();
        }
        EXPECT_TRUE(RunUntilQuit());
    }
}

// The program's last word: while it gives its name back, a client's call
// that was on its way makes an object, and the engine stays.
TEST(EngineIdleMonitor, TheProgramsLeaveCanKeepTheEngine)
{
    LockProbe probe;
    IdleMonitor monitor(probe.Count(), 20);
    int asked = 0;
    // The function passed to Start has a say in whether the loop may end: false keeps the engine.
    // stillIdle looks at the count anew on each call, so within the first round it is true, then
    // false once locks is 1.
    monitor.Start([&](const std::function<bool()>& stillIdle) {
        EXPECT_TRUE(stillIdle());
        // The first round makes an object and refuses; the second agrees, which lets the loop end
        // and leaves asked at 2.
        if (++asked > 1)
            return true;
        probe.locks = 1;  // a call served as the name was given back
        EXPECT_FALSE(stillIdle());
        return false;
    });
    monitor.Activity();
    platform::msgloop::Message word;
    ASSERT_TRUE(NextMessage(word));
    ASSERT_NE(word.message, platform::msgloop::WM_QUIT) << "the monitor ended the loop without its word";
    platform::msgloop::DispatchMessage(word);
    platform::msgloop::Message message;
    EXPECT_FALSE(platform::msgloop::PeekMessage(message) && message.message == platform::msgloop::WM_QUIT);
    // The object is gone, so a new idle time can run out and the function is asked a second time.
    probe.locks = 0;
    monitor.Activity();
    EXPECT_TRUE(RunUntilQuit());
    EXPECT_EQ(asked, 2);
}

}  // namespace

}  // namespace corvex
