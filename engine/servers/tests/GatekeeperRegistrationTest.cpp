/*
 * Tests how a client registers at a gatekeeper, over loopback connections to a GatekeeperDouble
 * that plays a GatekeeperScenario. Register starts the double, connects the control center to it
 * and blocks until TestOwner has recorded an outcome; the tests then compare what the owner was
 * told, what the double received and what the settings file holds. A full run has two requests,
 * InitialConnectRQ and RegisterRQ, and the failure cases spoil one of these exchanges. The center
 * keeps a pointer to its owner, so a test has to disconnect before its owner goes away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "ctl/Base64.h"
#include "ctl/InitializationFile.h"
#include "ctl/SecurityCodec.h"
#include "ctl/ReportDevice.h"
#include "ctl/XMLDocument.h"
#include "JXTestSupport.h"
#include "corvex/servers/gatekeeper/GatekeeperOwner.h"
#include "corvex/servers/gatekeeper/ZarnoControlCenter.h"
#include "corvex/servers/gatekeeper/ZarnoControlChannel.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"
#include "testbed/common/Patience.h"
#include "testbed/gatekeeper/SignatureCheck.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"

namespace {

using testbed::GatekeeperDouble;
using testbed::GatekeeperScenario;
using Stage = GatekeeperScenario::Stage;

// Has to differ from the states the tests expect, or a wait that ran out would pass for a real
// outcome.
constexpr int NoOutcome = -1;

// The home connection's side of a registration, as a recorder.
class TestOwner : public GatekeeperOwner {
public:
    // Puts the credentials where the registration looks for them, in the property document. PWD
    // holds the digest as raw bytes, not as text.
    TestOwner(const std::string& user, const testbed::Bytes& passwordDigest, std::int32_t siteId) : siteId_(siteId)
    {
        properties.SetValue("UID", user.c_str());
        properties.SetValue("PWD", ctl::MemoryBuffer(passwordDigest.data(),
                                                     static_cast<std::uint32_t>(passwordDigest.size())));
    }

    // Hands out the member itself, so profile values the registration writes can be read back
    // through Property.
    ctl::XMLDocument* GetPropertyDocument() override { return &properties; }
    std::int32_t GetSiteId() override { return siteId_; }
    void SetQueueServer(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port,
                        std::uint16_t tunnelPort) override
    {
        queueHost = host;
        queueTunnel = tunnel;
        queuePort = port;
        queueTunnelPort = tunnelPort;
    }
    void SetTicket(const ctl::GlobalUniqueId& id) override { ticket = id; }
    void SetUserId(const ctl::GlobalUniqueId& id) override { userId = id; }
    void SetUserType(std::uint16_t type) override { userType = type; }
    void SetAvailableVersion(const ctl::String& version) override { availableVersion = version; }
    // Both callbacks end in the same list, so a registration that reports twice shows up in
    // OutcomeCount, whichever callbacks it used.
    void OnRegistered() override { Settle(ZarnoControlCenter::Registered); }
    void OnResult(std::int32_t state) override { Settle(state); }

    // The first outcome, waited for up to the tests' patience; NoOutcome when
    // none came.
    int Outcome()
    {
        std::unique_lock<std::mutex> guard(lock_);
        // The condition is checked before the first wait, so an outcome that came before this call
        // is not missed.
        settled_.wait_for(guard, testbed::Patience, [&] { return !outcomes_.empty(); });
        return outcomes_.empty() ? NoOutcome : outcomes_.front();
    }
    std::size_t OutcomeCount()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return outcomes_.size();
    }
    std::string Property(const char* key)
    {
        ctl::String value;
        try {
            properties.GetValue(key, value);
        } catch (const ctl::XMLException&) {
            // Sets a key that was never written apart from one written with an empty value.
            return "<missing>";
        }
        return value;
    }

    // These fields have no lock. What a callback stores before the outcome is settled is visible
    // to the test once Outcome has returned, because Settle and Outcome take the same mutex.
    ctl::XMLDocument properties;
    ctl::String queueHost;
    // The ports start at 0, and the failure tests take a queuePort that is still 0 as the sign
    // that no queue server was stored.
    std::uint16_t queueTunnel = 0, queuePort = 0, queueTunnelPort = 0, userType = 0;
    ctl::GlobalUniqueId ticket, userId;
    ctl::String availableVersion;

private:
    void Settle(int state)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            outcomes_.push_back(state);
        }
        // Notified after the inner block has released the lock, so the woken test does not run
        // straight into a held mutex.
        settled_.notify_all();
    }

    std::int32_t siteId_;
    std::mutex lock_;
    std::condition_variable settled_;
    std::vector<int> outcomes_;
};

ctl::GlobalUniqueId Guid(const std::string& text)
{
    ctl::GlobalUniqueId id;
    id.FromString(text.c_str());
    return id;
}

// Reads a value from the Corvex section of Zarno.INI, the place where the directory addresses of a
// registration end up.
std::string Setting(const char* key)
{
    char value[256] = {};
    ctl::InitializationFile("Zarno.INI").ReadString("Corvex", key, value, sizeof value);
    return value;
}

class GatekeeperRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Needed before the first connect: the initial request carries the codec's exchange key
        // and its provider mask, and the register request is ciphered.
        ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
        // A registration that is answered never runs into its time-out, also
        // on a loaded machine; the cases of a silent gatekeeper shorten it.
        ZarnoControlChannel::SetRegistrationTimeout(testbed::PatienceMs);
    }

    // Runs one registration of the scenario's user against a double of the
    // scenario and waits for its outcome; the channel is gone afterwards.
    int Register(const GatekeeperScenario& scenario, std::optional<testbed::Bytes> digest = std::nullopt)
    {
        gatekeeper = std::make_unique<GatekeeperDouble>(scenario);
        // The port is known only once the double has started, so this comes before Connect.
        gatekeeper->Start();
        // A digest passed in replaces that of the scenario's password, so the client can present a
        // credential the gatekeeper does not expect. A second call in the same test replaces the
        // double and the owner of the first, whose channel has been disconnected by then.
        owner = std::make_unique<TestOwner>(scenario.user, digest ? *digest : testbed::PasswordDigest(scenario.password),
                                            scenario.siteId);
        center.SetOwner(owner.get());
        center.Connect("127.0.0.1", 0, gatekeeper->Port());
        // Gives NoOutcome when nothing came within the tests' patience, and the caller's
        // comparison then fails instead of hanging.
        const int outcome = owner->Outcome();
        // After this the channel makes no more callbacks, so tests can read the owner's fields and
        // counts as final.
        center.Disconnect();
        return outcome;
    }

    std::vector<GatekeeperDouble::Received> Messages() { return gatekeeper->Messages(); }

    std::unique_ptr<GatekeeperDouble> gatekeeper;
    std::unique_ptr<TestOwner> owner;
    // Declared last and therefore destroyed first, while the owner it points to still exists.
    ZarnoControlCenter center;
};

TEST_F(GatekeeperRegistration, RegisteredUserGetsTicketProfileAndQueueServer)
{
    GatekeeperScenario scenario;
    // Three different values, so that port, tunnel port and tunnel cannot change places on the way
    // to SetQueueServer unnoticed.
    scenario.queuePort = 6123;
    scenario.queueTunnelPort = 443;
    scenario.queueTunnel = 2;
    ASSERT_EQ(Register(scenario), ZarnoControlCenter::Registered);

    EXPECT_EQ(owner->queueHost, "127.0.0.1");
    EXPECT_EQ(owner->queuePort, 6123);
    EXPECT_EQ(owner->queueTunnelPort, 443);
    EXPECT_EQ(owner->queueTunnel, 2);
    EXPECT_EQ(owner->ticket, Guid(scenario.ticket));
    EXPECT_EQ(owner->userId, Guid(scenario.userId));
    EXPECT_EQ(owner->userType, scenario.userType);
    for (const auto& [key, value] : scenario.profile)
        EXPECT_EQ(owner->Property(key.c_str()), value) << key;
    // Both flags are written as 0 when the gatekeeper asks for nothing, whereas the version key is
    // not written at all.
    EXPECT_EQ(owner->Property("USER.PWC"), "0");
    EXPECT_EQ(owner->Property("APP.UPAV"), "0");
    EXPECT_EQ(owner->Property("APP.AVER"), "<missing>");
    EXPECT_EQ(Setting("DirectoryURL1"), scenario.directory1);
    EXPECT_EQ(Setting("DirectoryURL2"), "") << "an empty ZONE.W2 leaves the setting alone";

    // The gatekeeper saw a plain InitialConnectRQ, then a ciphered RegisterRQ
    // whose signatures hold for the user's password and the challenge.
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages[0].ciphered);
    EXPECT_EQ(messages[1].name, "RegisterRQ");
    EXPECT_TRUE(messages[1].ciphered);
    // The name must not be readable in the bytes received, which shows the ciphering independently
    // of the flag above.
    EXPECT_EQ(messages[1].raw.find("RegisterRQ"), std::string::npos);
    const auto checks = gatekeeper->Checks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].complete && checks[0].user && checks[0].site && checks[0].password && checks[0].challenge);
    EXPECT_FALSE(center.HasChannel());
}

TEST_F(GatekeeperRegistration, RegistersThroughATunnelChannel)
{
    // Register connects with 0 as the second argument, so this test takes the steps itself. The
    // double and the client must be given the same 5.
    gatekeeper = std::make_unique<GatekeeperDouble>();
    gatekeeper->Start(5);
    owner = std::make_unique<TestOwner>("alice", testbed::PasswordDigest("secret"), 7);
    center.SetOwner(owner.get());
    center.Connect("127.0.0.1", 5, gatekeeper->Port());
    EXPECT_EQ(owner->Outcome(), ZarnoControlCenter::Registered);
    center.Disconnect();
    EXPECT_EQ(owner->ticket, Guid(GatekeeperScenario().ticket));
}

TEST_F(GatekeeperRegistration, InitialConnectRequestIsByteExact)
{
    ASSERT_EQ(Register({}), ZarnoControlCenter::Registered);
    ctl::MemoryBuffer exchangeKey;
    // Exported after the run, yet it must be the very key the request carried, or the comparison
    // at the end fails.
    ASSERT_TRUE(ctl::SecurityCodec::ExportExchangeKey(exchangeKey));
    ctl::String key;
    ASSERT_GT(ctl::Base64::Encode(exchangeKey, key), 0u);
    const std::string body = "<PID>1111</PID><VER>0.0.0000.0</VER><MID>InitialConnectRQ</MID><APP.PK>" + key +
                             "</APP.PK><APP.PR>" + std::to_string(ctl::SecurityCodec::AvailableProviders()) +
                             "</APP.PR></VMXML>";
    char length[6];
    // The length counts the whole message. The part in front of the body is 41 characters: 22 for
    // the XML declaration, 7 for <VMXML>, 3 for <L>, 5 digits and 4 for </L>. The 1 is the closing
    // NUL. Five digits and their own NUL fill the six bytes of the buffer.
    std::snprintf(length, sizeof length, "%05zu", 41 + body.size() + 1);
    const std::string expected = std::string("<?xml version=\"1.0\" ?><VMXML><L>") + length + "</L>" + body + '\0';
    EXPECT_EQ(Messages().at(0).raw, expected);
}

TEST_F(GatekeeperRegistration, CredentialThatIsNoDigestSendsAnEmptyPlainRequest)
{
    // The gatekeeper refuses the empty request; the client hears the refusal.
    ASSERT_EQ(Register({}, testbed::Bytes(35, 0x41)), ZarnoControlCenter::Failed);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages[1].ciphered);
    // 00104 follows the same count: 41 characters up to </L>, 12 for PID, 21 each for VER and MID,
    // 8 for </VMXML> and 1 for the NUL.
    EXPECT_EQ(messages[1].raw, std::string("<?xml version=\"1.0\" ?><VMXML><L>00104</L><PID>1</PID>"
                                           "<VER>1.0.0040.0</VER><MID>RegisterRQ</MID></VMXML>") + '\0');
    EXPECT_EQ(owner->queuePort, 0);
}

TEST_F(GatekeeperRegistration, AnUnreadableInitialAnswerFailsWithoutARegisterRequest)
{
    // A registration that has failed says nothing more to the gatekeeper: the
    // next thing it sees is the close.
    for (const char* omitted : {"APP.SK", "APP.SD"}) {
        SCOPED_TRACE(omitted);
        GatekeeperScenario scenario;
        scenario.omitKey = omitted;
        EXPECT_EQ(Register(scenario), ZarnoControlCenter::Failed);
        // Waits for the close before looking at the messages. A RegisterRQ sent by mistake would
        // have arrived ahead of it and would be counted.
        ASSERT_TRUE(gatekeeper->WaitUntil([](GatekeeperDouble& g) { return g.Closes() == 1; }));
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].name, "InitialConnectRQ");
    }
}

TEST_F(GatekeeperRegistration, AGatekeeperClosingRightAfterItsAnswerEndsTheRegistrationOnce)
{
    // The close races the worker that is still reading the answer; whichever
    // comes first, the outcome is the answer's and the channel goes cleanly.
    struct Case {
        const char* name;
        bool reject;
        int state;
    };
    for (const Case& c : {Case{"RegisterRS", false, ZarnoControlCenter::Registered},
                          Case{"RegisterRJ", true, ZarnoControlCenter::VersionTooOld}}) {
        SCOPED_TRACE(c.name);
        // One run shows only one order of close and answer; repeating it gives both orders a
        // chance to occur.
        for (int round = 0; round < 20; ++round) {
            GatekeeperScenario scenario;
            scenario.reject = c.reject;
            scenario.closeAfterAnswer = true;
            ASSERT_EQ(Register(scenario), c.state);
            // The close that follows the answer must not be reported as a second outcome.
            EXPECT_EQ(owner->OutcomeCount(), 1u);
            EXPECT_FALSE(center.HasChannel());
        }
    }
}

TEST_F(GatekeeperRegistration, ProfileUpToAMissingKeyIsCopiedButNothingIsStored)
{
    GatekeeperScenario scenario;
    // The profile is copied key by key until one is missing: USER.NAMSG comes before the gap and
    // arrives, USER.NAT does not. Ticket, queue server and directory setting must stay untouched,
    // as the checks below show.
    scenario.omitKey = "USER.NAT";
    ASSERT_EQ(Register(scenario), ZarnoControlCenter::Failed);
    EXPECT_EQ(owner->Property("USER.NAMSG"), "Away");
    EXPECT_EQ(owner->Property("USER.NAT"), "<missing>");
    EXPECT_EQ(owner->queuePort, 0);
    EXPECT_EQ(owner->ticket, ctl::GlobalUniqueId());
    EXPECT_EQ(Setting("DirectoryURL1"), "");
}

TEST_F(GatekeeperRegistration, OnlyANonEmptySecondDirectoryIsWritten)
{
    // Written beforehand, so that storing the empty directory1 over it would be noticed.
    ASSERT_TRUE(ctl::InitializationFile("Zarno.INI").WriteString("Corvex", "DirectoryURL1", "http://kept"));
    GatekeeperScenario scenario;
    scenario.directory1 = "";
    scenario.directory2 = "http://127.0.0.1:8081";
    ASSERT_EQ(Register(scenario), ZarnoControlCenter::Registered);
    EXPECT_EQ(Setting("DirectoryURL1"), "http://kept");
    EXPECT_EQ(Setting("DirectoryURL2"), "http://127.0.0.1:8081");
}

TEST_F(GatekeeperRegistration, PasswordChangeAndUpgradeReachTheProfile)
{
    GatekeeperScenario scenario;
    scenario.passwordChange = true;
    scenario.upgradeVersion = "1.0.0050.0";
    ASSERT_EQ(Register(scenario), ZarnoControlCenter::Registered);
    EXPECT_EQ(owner->Property("USER.PWC"), "1");
    EXPECT_EQ(owner->Property("APP.UPAV"), "1");
    // An offered version takes two ways to the owner: as a profile value and through
    // SetAvailableVersion.
    EXPECT_EQ(owner->Property("APP.AVER"), "1.0.0050.0");
    EXPECT_EQ(owner->availableVersion, "1.0.0050.0");
}

TEST_F(GatekeeperRegistration, RejectionGivesTheAvailableVersion)
{
    GatekeeperScenario scenario;
    scenario.reject = true;
    // Newer than the client's own version, which makes the state VersionTooOld. The rejections in
    // kFailures that offer the same, an older or an unreadable version end in Failed.
    scenario.rejectVersion = "2.1.0007.0";
    ASSERT_EQ(Register(scenario), ZarnoControlCenter::VersionTooOld);
    EXPECT_EQ(owner->availableVersion, "2.1.0007.0");
    EXPECT_EQ(owner->queuePort, 0);
}

// Every way a registration can end short of success, and the state it ends in.
// Only a silent gatekeeper is ended by the registration time-out, which is then
// short; every other case ends on the gatekeeper's answer or close, and the
// time-out stays long enough never to decide it.
struct FailureCase {
    const char* name;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    void (*prepare)(GatekeeperScenario&);
    int state;
    // The two defaulted members come last, so a row that types the right password and does not
    // time out can end after its state.
    const char* typedPassword = "secret";
    bool timesOut = false;
};

// GoogleTest finds this function by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

// Each row changes a fresh scenario and expects Failed; VersionTooOld has tests of its own.
// WrongPassword leaves the scenario as it is and only types another password, so the double's own
// check refuses it.
const FailureCase kFailures[] = {
    // A refusal that offers no newer version refused the user, not the client.
    {"WrongPassword", [](GatekeeperScenario&) {}, ZarnoControlCenter::Failed, "other"},
    {"RejectionOfferingTheOwnVersion",
     [](GatekeeperScenario& s) {
         s.reject = true;
         // An equal version is not a newer one, so this counts as a refusal of the user.
         s.rejectVersion = "1.0.0043.0";
     },
     ZarnoControlCenter::Failed},
    {"RejectionOfferingAnOlderVersion",
     [](GatekeeperScenario& s) {
         s.reject = true;
         // Lower in the third part and higher in the fourth: the earlier part decides, so 42.9 is
         // older than 43.0.
         s.rejectVersion = "1.0.0042.9";
     },
     ZarnoControlCenter::Failed},
    {"RejectionOfferingNoVersionText",
     [](GatekeeperScenario& s) {
         s.reject = true;
         // Text that cannot be read as a version counts as offering nothing newer.
         s.rejectVersion = "latest";
     },
     ZarnoControlCenter::Failed},
    {"InitialRejection", [](GatekeeperScenario& s) { s.rejectInitial = true; }, ZarnoControlCenter::Failed},
    {"ChallengeMissing", [](GatekeeperScenario& s) { s.omitKey = "APP.SD"; }, ZarnoControlCenter::Failed},
    {"TicketMissing", [](GatekeeperScenario& s) { s.omitKey = "S.TID"; }, ZarnoControlCenter::Failed},
    {"SecondDirectoryMissing", [](GatekeeperScenario& s) { s.omitKey = "ZONE.W2"; }, ZarnoControlCenter::Failed},
    {"RejectionWithoutVersion",
     [](GatekeeperScenario& s) {
         s.reject = true;
         s.omitKey = "APP.AVER";
     },
     ZarnoControlCenter::Failed},
    {"ClosesOnInitialConnect", [](GatekeeperScenario& s) { s.closeAt = Stage::InitialConnect; },
     ZarnoControlCenter::Failed},
    {"ClosesOnRegister", [](GatekeeperScenario& s) { s.closeAt = Stage::Register; }, ZarnoControlCenter::Failed},
    {"SilentOnInitialConnect", [](GatekeeperScenario& s) { s.silentAt = Stage::InitialConnect; },
     ZarnoControlCenter::Failed, "secret", true},
    {"SilentOnRegister", [](GatekeeperScenario& s) { s.silentAt = Stage::Register; }, ZarnoControlCenter::Failed,
     "secret", true},
};

// WithParamInterface adds GetParam to the existing fixture. Deriving from TestWithParam instead
// would bring in a second Test base class.
class GatekeeperFailure : public GatekeeperRegistration, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GatekeeperFailure, EndsInItsStateOnceAndStoresNoAddress)
{
    // SetUp has already set the long time-out, so the short one for silent gatekeepers has to be
    // set here, before Register opens the channel. The next test's SetUp puts the long one back.
    ZarnoControlChannel::SetRegistrationTimeout(GetParam().timesOut ? 300 : testbed::PatienceMs);
    GatekeeperScenario scenario;
    GetParam().prepare(scenario);
    EXPECT_EQ(Register(scenario, testbed::PasswordDigest(GetParam().typedPassword)), GetParam().state);
    // Register has disconnected by now, so this also covers an outcome reported during the
    // disconnect.
    EXPECT_EQ(owner->OutcomeCount(), 1u);
    EXPECT_EQ(owner->queuePort, 0);
    EXPECT_FALSE(center.HasChannel());
}

// The case name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, GatekeeperFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GatekeeperRegistration, MessagesItCannotUseAreDroppedAndTheRegistrationGoesOn)
{
    protocol::Message nameless(1, protocol::MakeVersion(1, 0, 40, 0), "X");
    // Removed before sealing, so the message is complete in its form and lacks nothing but the
    // name.
    nameless.RemoveValue("MID");
    nameless.Seal(nullptr);
    GatekeeperScenario scenario;
    // A media server's messages, a name nobody handles, and no name at all.
    scenario.preface = jxtest::Sealed("SessionRS") + jxtest::Sealed("GlimraInviteRQ") + jxtest::Sealed("Hello") +
                       jxtest::Wire(nameless);
    // Succeeds only if none of the four messages settles the registration or stops the channel
    // from reading on.
    EXPECT_EQ(Register(scenario), ZarnoControlCenter::Registered);
}

// Keeps the log records and errors that reach the report centre.
class ReportCatcher : public ctl::ReportDevice {
public:
    ReportCatcher() { Attach(); }
    // Detaches while the lock and the lines still exist; the members are destroyed only after this
    // body.
    ~ReportCatcher() override { Detach(); }
    // Reports can come from the channel's threads, hence the lock. A log record becomes its code
    // and text, such as "5700 <?xml...", and other reports become "error", their number and text.
    // The test below searches for these forms.
    void Write(const ctl::Report& report) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto* info = dynamic_cast<const corvex::LogInfo*>(&report))
            lines.push_back(std::to_string(info->code) + " " + info->text);
        else
            lines.push_back("error " + std::to_string(report.MessageNumber) + " " + report.MessageText());
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines;
};

TEST_F(GatekeeperRegistration, IncomingMessagesAreLoggedWithoutTheTicketAndDropsAreReported)
{
    // Switched on only around the registration, so that the incoming messages are written to the
    // log while the catcher is attached.
    corvex::LogGroups::Set(5, true);
    ReportCatcher catcher;
    GatekeeperScenario scenario;
    scenario.preface = jxtest::Sealed("SessionRS");
    ASSERT_EQ(Register(scenario), ZarnoControlCenter::Registered);
    corvex::LogGroups::Set(5, false);

    // Works on a copy taken after the channel is gone, so the searches below see a list that no
    // longer changes.
    const auto lines = catcher.Lines();
    auto logged = [&](const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(logged("error 1 Can not find a handler on SessionRS message."));
    EXPECT_TRUE(logged("5700 <?xml version=\"1.0\" ?><VMXML><L>"));
    EXPECT_TRUE(logged("<S.TID>*</S.TID>"));
    // The masked element above proves only that one place is covered; this looks for the ticket in
    // each line caught, error reports included.
    EXPECT_FALSE(logged(scenario.ticket));
    // The profile's names stay out of the log unless the settings ask for them.
    EXPECT_TRUE(logged("<USER.LNAME>*</USER.LNAME>"));
    EXPECT_FALSE(logged("Liddell"));
    // The user id stays readable in the log, unlike the ticket and the names.
    EXPECT_TRUE(logged("<CID>" + scenario.userId + "</CID>"));
}

TEST_F(GatekeeperRegistration, AStreamThatIsNoJXFailsAndCloses)
{
    GatekeeperScenario scenario;
    // Not a message with an unusable name, as in the test of dropped messages, but bytes that form
    // no message at all. There the registration goes on; here it has to end.
    scenario.preface = "HTTP/1.0 400 Bad Request\r\nServer: x\r\n\r\n";
    EXPECT_EQ(Register(scenario), ZarnoControlCenter::Failed);
    EXPECT_EQ(owner->OutcomeCount(), 1u);
    EXPECT_FALSE(center.HasChannel());
}

TEST_F(GatekeeperRegistration, UnreachableGatekeeperFails)
{
    // A port that was just free: nothing listens there any more.
    std::uint16_t port = 0;
    {
        // The double lives only within this block. Its port number outlives it, and the connect
        // below goes to an address where nobody answers.
        GatekeeperDouble closed;
        closed.Start();
        port = closed.Port();
    }
    TestOwner user("alice", testbed::PasswordDigest("secret"), 7);
    center.SetOwner(&user);
    center.Connect("127.0.0.1", 0, port);
    EXPECT_EQ(user.Outcome(), ZarnoControlCenter::Failed);
    // The owner is a local variable and goes before the fixture's center, so the channel has to be
    // gone by the end of the test.
    center.Disconnect();
}

TEST_F(GatekeeperRegistration, ASecondConnectEndsTheFirstRegistrationBeforeItStarts)
{
    // The first channel's own time-out is far beyond the wait below: its close
    // can only come from the second connect.
    ZarnoControlChannel::SetRegistrationTimeout(2 * testbed::PatienceMs);
    GatekeeperScenario silent;
    silent.silentAt = Stage::InitialConnect;
    GatekeeperDouble first(silent);
    first.Start();
    gatekeeper = std::make_unique<GatekeeperDouble>();
    gatekeeper->Start();
    TestOwner user("alice", testbed::PasswordDigest("secret"), 7);
    center.SetOwner(&user);
    center.Connect("127.0.0.1", 0, first.Port());
    // Waits until the first request has arrived, so that the second connect meets a registration
    // that is really under way.
    ASSERT_TRUE(first.WaitUntil([](GatekeeperDouble& g) { return !g.Messages().empty(); }));

    center.Connect("127.0.0.1", 0, gatekeeper->Port());
    // The first channel closed on the way (before its own registration
    // time-out) and told the owner nothing.
    EXPECT_TRUE(first.WaitUntil([](GatekeeperDouble& g) { return g.Closes() == 1; }));
    // Outcome returns the first entry, so a failure reported for the abandoned channel would
    // appear here in place of Registered.
    EXPECT_EQ(user.Outcome(), ZarnoControlCenter::Registered);
    center.Disconnect();
    // Counted after the disconnect, when a late report of either channel would already be in the
    // list.
    EXPECT_EQ(user.OutcomeCount(), 1u);
}

TEST_F(GatekeeperRegistration, DisconnectStopsARegistrationWithoutAnOutcome)
{
    center.Disconnect();  // no channel: returns at once
    GatekeeperScenario scenario;
    scenario.silentAt = Stage::InitialConnect;
    gatekeeper = std::make_unique<GatekeeperDouble>(scenario);
    gatekeeper->Start();
    TestOwner user("alice", testbed::PasswordDigest("secret"), 7);
    center.SetOwner(&user);
    center.Connect("127.0.0.1", 0, gatekeeper->Port());
    // Without this wait the disconnect could come before the registration had sent anything, and
    // the test would prove less.
    ASSERT_TRUE(gatekeeper->WaitUntil([](GatekeeperDouble& g) { return !g.Messages().empty(); }));
    center.Disconnect();
    EXPECT_FALSE(center.HasChannel());
    // Asks for the count directly: Outcome would sit out its full patience waiting for something
    // that must not come.
    EXPECT_EQ(user.OutcomeCount(), 0u);
}

}  // namespace
