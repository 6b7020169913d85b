/*
 * Runs Agent and Client channels against a scripted queue server on the loopback address and
 * checks both ends: what the server received and what the owner was told. The fixture queues jobs
 * to the channel, the channel calls back into a recording owner, and the tests block on that
 * record or on a condition of the server before they assert. The usual order is to open, wait for
 * the sign-in result, post request documents, wait for their effect and close. A channel holds a
 * plain pointer to its owner, so ResetChannel has to be recorded before that owner is replaced or
 * destroyed. Tests that open several channels in a loop therefore end one completely before they
 * start the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "ctl/XMLException.h"
#include "corvex/jobs/Job.h"
#include "corvex/servers/zqk/Agent.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/Client.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKChannelOwner.h"
#include "corvex/servers/zqk/ZQKMessageTable.h"
#include "testbed/common/Patience.h"
#include "testbed/gatekeeper/SignatureCheck.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

using testbed::QueueScenario;
using testbed::QueueServerDouble;
using Stage = QueueScenario::Stage;
using Fault = QueueScenario::Fault;

// UserId fills the profile of the user-data request. OtherId stands for the second party, as
// callee, transfer target and bob's id, and in one case serves as a ticket the server does not
// expect.
constexpr const char* UserId = "12345678-9ABC-DEF0-1234-56789ABCDEF0";
constexpr const char* OtherId = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// Turns the text form into the id type, so that ids in decoded messages can be compared with the
// same constants that the request documents carry as text.
ctl::GlobalUniqueId Guid(const std::string& text)
{
    ctl::GlobalUniqueId id;
    id.FromString(text.c_str());
    return id;
}

// Reads a key as text whatever type it was stored with, so a flag compares as "1" or "0". A key
// that cannot be read gives the marker "<missing>" instead of an exception, which lets a table of
// expected values demand absence in the same way as a value.
std::string Value(const ctl::XMLDocument& document, const char* key)
{
    ctl::String value;
    try {
        document.GetValue(key, value);
    } catch (const ctl::XMLException&) {
        return "<missing>";
    }
    return value;
}

// The queuing centre's side of a channel, as a recorder.
class TestOwner : public ZQKChannelOwner {
public:
    // What reached the owner, in order: the operation's name and, for a
    // document, the document.
    struct Call {
        // May carry arguments after a blank, as in "SetMembership 111" or "OnConferenceRoster 2".
        // WaitFor and CountOf compare only the part before the first blank, so a test can wait for
        // the name and then check the whole string.
        std::string operation;
        // Shared rather than unique because WaitFor hands out a copy of the call, and the document
        // must outlive the lock under which it was found. Null for operations that bring no
        // document.
        std::shared_ptr<ctl::XMLDocument> document;
        std::string conference;  // of an event
        // Stays 0 for operations that bring no request id, such as the roster and the wrap-up
        // request, so 0 says nothing about the message there.
        std::uint32_t requestId = 0;
    };

    // The defaults are credentials that an unmodified scenario accepts. PWD holds the bytes of the
    // password's digest and not the password, so a test that replaces it must supply a digest as
    // well. USER.PWC is false: no password change is asked for unless a test sets it.
    explicit TestOwner(const std::string& user = "alice", const std::string& password = "secret")
    {
        properties.SetValue("UID", user.c_str());
        const auto digest = testbed::PasswordDigest(password);
        properties.SetValue("PWD", ctl::MemoryBuffer(digest.data(), static_cast<std::uint32_t>(digest.size())));
        properties.SetValue("USER.PWC", false);
    }

    // Hands out the member itself, not a copy. The channel reads the credentials from it and
    // writes the sign-in confirmation into it, so the tests fill it before they open the channel
    // and read it again only after the result has arrived.
    ctl::XMLDocument* GetPropertyDocument() override { return &properties; }
    ctl::String GetSiteName() override { return site; }
    ctl::GlobalUniqueId GetTicket() override { return Guid(ticket); }
    // The three flags are run together as digits in the order of the parameters: contact true,
    // communication true and accepts false would be recorded as "SetMembership 110".
    void SetMembership(bool contact, bool communication, bool accepts) override
    {
        Add("SetMembership " + std::to_string(contact) + std::to_string(communication) + std::to_string(accepts));
    }
    void NotifyResult(std::int32_t type) override { Add("NotifyResult " + std::to_string(type)); }
    void OnConnectionLost() override { Add("ConnectionLost"); }
    // The record is also the mark that the channel has ended: Post searches for it before it
    // touches the channel, and the tests wait for it before they let go of the owner.
    void ResetChannel(ZQKChannel*) override { Add("ResetChannel"); }
    // The answer's ownership passes into the record, which keeps the document alive for as long as
    // the owner or a copied Call refers to it.
    void ForwardLogOut(std::unique_ptr<ctl::XMLDocument> answer) override { Add("ForwardLogOut", std::move(answer)); }
    void ForwardCallUserAnswer(std::unique_ptr<ctl::XMLDocument> answer) override
    {
        Add("ForwardCallUserAnswer", std::move(answer));
    }
    void ForwardStatusAnswer(std::unique_ptr<ctl::XMLDocument> answer) override
    {
        Add("ForwardStatusAnswer", std::move(answer));
    }
    void ForwardUserDataAnswer(std::unique_ptr<ctl::XMLDocument> answer) override
    {
        Add("ForwardUserDataAnswer", std::move(answer));
    }
    void ForwardTransferResponse(std::unique_ptr<ctl::XMLDocument> answer) override
    {
        Add("ForwardTransferResponse", std::move(answer));
    }
    void OnNewCall(const qsp::NewCallNotification& m) override { Event("OnNewCall", m.ConferenceID, m.RequestID); }
    void OnJoinConference(const qsp::JoinConference& m) override
    {
        Event("OnJoinConference", m.ConferenceID, m.RequestID);
    }
    void OnLeaveConference(const qsp::LeaveConference& m) override
    {
        Event("OnLeaveConference", m.ConferenceID, m.RequestID);
    }
    void OnConferenceRoster(const qsp::ConferenceRoster& m) override
    {
        // The number of participants goes behind the blank, and 0 is passed as the request id
        // because none is taken from a roster.
        Event("OnConferenceRoster " + std::to_string(m.Participants.Count()), m.ConferenceID, 0);
    }
    void OnConferenceWrapupRequest(const qsp::ConferenceWrapupRequest& m) override
    {
        Event("OnConferenceWrapupRequest", m.ConferenceID, 0);
    }
    void OnOnlineStatusUpdate(const qsp::OnlineStatusUpdate& m) override
    {
        // Two numbers are kept, the message's count and the size of its data, so one entry with 18
        // bytes reads "OnOnlineStatusUpdate 1 18".
        Add("OnOnlineStatusUpdate " + std::to_string(m.Count) + " " + std::to_string(m.Data.size));
    }
    void OnReturnToClientRejected(const qsp::ReturnToClientRejected& m) override
    {
        Event("OnReturnToClientRejected", m.ConferenceID, 0);
    }

    // Queues the job to the channel unless it has ended, under the lock that
    // its ResetChannel takes, as an owner must: the channel may end by itself
    // at any time.
    bool Post(ZQKChannel& channel, corvex::Job* job)
    {
        // The lock has to span both the search and the push. ResetChannel is recorded through Add,
        // which needs the same lock, so it cannot slip in between finding the channel alive and
        // using its queue. With two separate locks the push could reach a channel that is already
        // gone.
        std::lock_guard<std::mutex> guard(lock_);
        for (const Call& call : calls_) {
            if (call.operation == "ResetChannel") {
                // The queue never took this job, so it is freed here, but only when it says that
                // it may be. Close passes the address of the DisconnectJob instance, which later
                // closes use again, and not a job made with new.
                if (job->IsDisposable())
                    delete job;
                return false;
            }
        }
        channel.Queue().Push(job);
        return true;
    }

    // Waits until a call of the operation (its name up to the first blank)
    // has arrived beyond the first `skip` of them; the call, or an empty one.
    Call WaitFor(const std::string& operation, std::size_t skip = 0, std::chrono::milliseconds limit = testbed::Patience)
    {
        // The predicate runs once before any waiting, so a call recorded earlier is found at once.
        // On a time-out the result is a default Call, and callers recognise it by its empty
        // operation. With skip 1 the second matching call is returned, which matters when one
        // owner lives through several rounds.
        std::unique_lock<std::mutex> guard(lock_);
        Call found;
        changed_.wait_for(guard, limit, [&] {
            std::size_t seen = 0;
            for (const Call& call : calls_) {
                // The counter moves only for matching names, because && does not evaluate its
                // right side otherwise. With skip 1 the first match compares 0 with 1 and raises
                // the counter, and the second compares 1 with 1 and is taken.
                if (call.operation.substr(0, call.operation.find(' ')) == operation && seen++ == skip) {
                    // Copied while the lock is held. A pointer into the vector could dangle as
                    // soon as another call is appended and the storage moves.
                    found = call;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Returns a snapshot, so the caller can go through the names without holding the lock while
    // further calls arrive.
    std::vector<std::string> Operations()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> names;
        for (const Call& call : calls_)
            names.push_back(call.operation);
        return names;
    }
    // Takes no lock of its own because Operations does, and std::mutex must not be locked twice by
    // one thread. It counts what has arrived so far without waiting, so the tests first wait for a
    // later event, such as ResetChannel, before they rely on the number.
    std::size_t CountOf(const std::string& operation)
    {
        std::size_t count = 0;
        for (const auto& name : Operations())
            count += name.substr(0, name.find(' ')) == operation;
        return count;
    }

    // These are public so that a test can change the credentials, site or ticket, and no lock
    // guards them. The changes belong before the channel is opened, since the channel reads them
    // through the getters above.
    ctl::XMLDocument properties;
    std::string site = "Wonderland";
    std::string ticket = "0A0B0C0D-1111-2222-3333-444455556666";

private:
    void Add(std::string operation, std::shared_ptr<ctl::XMLDocument> document = nullptr, std::string conference = {},
             std::uint32_t requestId = 0)
    {
        // The call is put together before the lock is taken, which keeps the locked part down to
        // the append and the notification.
        Call call;
        call.operation = std::move(operation);
        call.document = std::move(document);
        call.conference = std::move(conference);
        call.requestId = requestId;
        // Notified under the lock: a waiter that sees the call may end the
        // test and destroy this object as soon as it can take the lock.
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    // The explicit conversion to shared_ptr is what selects the other overload. Passing the
    // unique_ptr on unchanged would match this overload again and recurse without end.
    void Add(const char* operation, std::unique_ptr<ctl::XMLDocument> document)
    {
        Add(operation, std::shared_ptr<ctl::XMLDocument>(std::move(document)));
    }
    // Stores the conference id as text, because tests put it straight back into a request's
    // CONF.ID or compare it with the server's last conference.
    void Event(const std::string& operation, const ctl::GlobalUniqueId& conference, std::uint32_t requestId)
    {
        ctl::String text;
        conference.ToString(text);
        Add(operation, nullptr, text, requestId);
    }

    // Guards calls_, which the channel's callbacks append to while the test thread searches it. It
    // also gives Post its certainty that the channel has not yet ended.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// Builds the document form in which an owner hands work to the channel: RID selects the request
// and the remaining keys are its arguments, stored as text even where they are numbers.
std::unique_ptr<ctl::XMLDocument> Request(std::uint32_t rid, const std::vector<std::pair<std::string, std::string>>& keys)
{
    auto document = std::make_unique<ctl::XMLDocument>();
    // A fixed value that tests can look for in the answer: the document the owner gets back still
    // has CX.ID 1, while RID is gone from it.
    document->SetValue("CX.ID", std::uint32_t{1});
    document->SetValue("RID", rid);
    for (const auto& [key, value] : keys)
        document->SetValue(key, value.c_str());
    return document;
}

// A user-data request carries every field of the profile.
std::vector<std::pair<std::string, std::string>> UserData()
{
    // The set has to be complete, as a request with USER.FNAME alone is answered as invalid.
    // Numbers are given as text and arrive as numbers: USER.TZ "-60" becomes time zone -60 and
    // USER.NAT "25" an answer time of 25. The phone numbers all differ, so two fields swapped by
    // mistake would show.
    return {{"USER.ID", UserId},          {"USER.FNAME", "Alice"},     {"USER.LNAME", "Liddell"},
            {"USER.ADDR", "1 Rabbit Hole"}, {"USER.CITY", "Oxford"},   {"USER.STATE", "0"},
            {"USER.ZIP", "OX1"},          {"USER.COUNTRY", "44"},      {"USER.TZ", "-60"},
            {"USER.HPH", "555-0100"},     {"USER.CPH", "555-0101"},    {"USER.BPH", "555-0102"},
            {"USER.FAX", "555-0103"},     {"USER.EML", "alice@example.org"}, {"USER.BMSG", "Busy"},
            {"USER.NAMSG", "Away"},       {"USER.NAT", "25"}};
}

// Rebuilds a typed message from the bytes the double recorded. The caller picks M to fit the
// message's id, because nothing here compares them. No key is passed even for messages marked as
// ciphered, so this depends on the double recording the frame in its deciphered form.
template <class M>
std::unique_ptr<M> Decoded(const QueueServerDouble::Received& received)
{
    auto message = std::make_unique<M>();
    message->Append(received.frame.data(), static_cast<std::uint32_t>(received.frame.size()));
    message->Decode();
    return message;
}

// Holds one owner, one server and one channel at a time. Tests that need several sessions replace
// them in turn, and the channel pointer is null whenever there is no channel left to close.
class ZQKChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sign-in is ciphered, so the codec must be set up before any channel opens. If no
        // provider is available the fatal assertion keeps the test body from running. TearDown
        // still runs then, and Close returns at once because no channel exists.
        ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
        // The time-outs are set on the class and not on one channel, so a value chosen by one test
        // would carry over into the next. They are put back here before each test, which is why
        // tests can change them without restoring them.
        ZQKChannel::SetIdleTimeout(ZQKChannel::DefaultIdleTimeoutMs);
        // A session that is answered never runs into its time-out, also on a
        // loaded machine; the cases of a silent server shorten it.
        ZQKChannel::SetSessionTimeout(testbed::PatienceMs);
    }

    void TearDown() override { Close(); }

    // Starts the double and opens a channel of the role to it; the owner's
    // result arrives later.
    template <class Role = Agent>
    void Open(QueueScenario scenario = {}, std::uint16_t tunnel = 0)
    {
        // Assigning a new double destroys the one before it, so a loop must have finished with the
        // old server, including its count of closed connections, before it opens again. The tunnel
        // number goes to the server and to the connection job alike, since both ends must agree on
        // it.
        server = std::make_unique<QueueServerDouble>(std::move(scenario));
        server->Start(tunnel);
        OpenTo<Role>(server->Port(), tunnel);
    }
    // Kept apart from Open so that a test can dial a port at which no double is running.
    template <class Role = Agent>
    void OpenTo(std::uint16_t port, std::uint16_t tunnel = 0)
    {
        // The fixture holds a plain pointer that it never deletes. It may be used until
        // ResetChannel is recorded, after which it is only cleared.
        channel = new Role(owner.get());
        ASSERT_TRUE(channel->HasWorker());
        channel->Queue().Push(new corvex::EstablishConnectionJob("127.0.0.1", port, tunnel));
    }
    // The sign-in's result type, or -1 when none came.
    int Result()
    {
        // Takes the first result recorded, so a second one would go unnoticed here, and the tests
        // check CountOf separately. "NotifyResult 5" has its blank at index 12, so the text from
        // index 13, "5", is converted. The -1 for a time-out equals none of the results the tests
        // expect.
        const auto call = owner->WaitFor("NotifyResult");
        return call.operation.empty() ? -1 : std::stoi(call.operation.substr(call.operation.find(' ') + 1));
    }
    // Signs in with the default role, Agent. Once it has returned, the confirmation can be read
    // from the owner's property document.
    void SignIn(QueueScenario scenario = {})
    {
        Open(std::move(scenario));
        ASSERT_EQ(Result(), ZQKChannel::SignedIn);
    }
    void Post(std::unique_ptr<ctl::XMLDocument> request)
    {
        // Ownership of the document moves to the job through release. The owner's return value is
        // not used: if the channel has already ended the request is dropped, and the test notices
        // when the effect it waits for does not come.
        owner->Post(*channel, new corvex::XMLJob(request.release()));
    }
    // Closes the channel as its owner does and waits until its worker let go.
    void Close()
    {
        if (!channel)
            return;
        // Also works for a channel that ended by itself. Post then finds the recorded ResetChannel
        // and leaves the channel alone, and the wait below is met at once by that same record.
        owner->Post(*channel, &corvex::DisconnectJob::Instance());
        // An EXPECT and not an ASSERT, so the pointer is cleared even when the wait runs out and
        // TearDown does not try the same channel again.
        EXPECT_FALSE(owner->WaitFor("ResetChannel").operation.empty());
        channel = nullptr;
    }
    // The messages the double received from the index on.
    std::vector<QueueServerDouble::Received> MessagesFrom(std::size_t index)
    {
        // One local copy supplies both iterators, which must belong to the same vector. The index
        // is clamped to the size: asking from 5 when 3 messages have come gives begin + 3, the
        // end, and so an empty list rather than an iterator past it.
        auto messages = server->Messages();
        return {messages.begin() + static_cast<std::ptrdiff_t>(std::min(index, messages.size())), messages.end()};
    }

    // Declared before the server and therefore destroyed after it, as members go in reverse order.
    std::unique_ptr<TestOwner> owner = std::make_unique<TestOwner>();
    std::unique_ptr<QueueServerDouble> server;
    ZQKChannel* channel = nullptr;
};

TEST_F(ZQKChannelTest, AgentSignsInWithSignaturesTheServerVerifies)
{
    SignIn();

    const auto checks = server->Checks();
    // One entry stands for one sign-in the server examined. This is fatal on a mismatch because
    // the lines below index the first entry.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].user, "alice");
    EXPECT_TRUE(checks[0].knownUser);
    EXPECT_TRUE(checks[0].password);
    EXPECT_TRUE(checks[0].challenge);
    EXPECT_TRUE(checks[0].ticket);
    EXPECT_TRUE(checks[0].site);
    EXPECT_TRUE(checks[0].ciphered);
    EXPECT_FALSE(checks[0].changePassword);
    EXPECT_FALSE(checks[0].passwordVerified);
    EXPECT_EQ(checks[0].newPassword.size(), 36u) << "a filler as long as the password digest";

    // The session start went out in the clear, the sign-in ciphered.
    const auto messages = server->Messages();
    // Fatal as well, since the first two messages are indexed next. Their order matters: the
    // session start has to come before anything can be ciphered.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, qsp::InitSessionRequest::Id);
    EXPECT_FALSE(messages[0].ciphered);
    EXPECT_EQ(messages[1].id, qsp::AgentLoginRequest::Id);
    auto login = Decoded<qsp::AgentLoginRequest>(messages[1]);
    EXPECT_EQ(login->Version, "1.0.0043.0");
    EXPECT_EQ(login->ContactCenterName, "Wonderland");

    // The confirmation landed in the sign-in document.
    EXPECT_EQ(Value(owner->properties, "CONT.MEMBER"), "1");
    EXPECT_EQ(Value(owner->properties, "COMM.MEMBER"), "1");
    EXPECT_EQ(Value(owner->properties, "GR.CAPT"), "Support");
    EXPECT_EQ(Value(owner->properties, "GR.DESC"), "First line");
    EXPECT_EQ(Value(owner->properties, "CONT.AVAIL"), "1");
    EXPECT_EQ(Value(owner->properties, "CONT.AUTO"), "1");
    EXPECT_EQ(Value(owner->properties, "COMM.AVAIL"), "1");
    EXPECT_EQ(Value(owner->properties, "USER.CHPWD"), "0");
    // A list is flattened into keys: the count stands alone and the entries carry a prefix that
    // starts at 1, so two departments give "1.DEP." and "2.DEP.".
    EXPECT_EQ(Value(owner->properties, "DEP.COUNT"), "2");
    EXPECT_EQ(Value(owner->properties, "1.DEP.CAPT"), "Sales");
    EXPECT_EQ(Value(owner->properties, "2.DEP.DESC"), "Helps");
    // Waited for instead of merely looked up, so the test does not depend on whether this call
    // comes before or after NotifyResult.
    EXPECT_EQ(owner->WaitFor("SetMembership").operation, "SetMembership 111");
    EXPECT_EQ(owner->CountOf("NotifyResult"), 1u);
}

TEST_F(ZQKChannelTest, AgentSignsInThroughATunnelChannel)
{
    // The other sign-ins use tunnel 0. Here the same number, 4, is given to the double and to the
    // connection job.
    Open({}, 4);
    EXPECT_EQ(Result(), ZQKChannel::SignedIn);
}

TEST_F(ZQKChannelTest, ConfirmationWithoutCentresWritesNoGroupOrDepartments)
{
    QueueScenario scenario;
    // Changes the user at the front of the scenario's list, the one the default owner signs in as.
    // Membership itself is still written, as "0", while the keys that only make sense for a member
    // are absent rather than empty.
    scenario.users.front().contactCenter = false;
    scenario.users.front().communicationCenter = false;
    SignIn(scenario);
    EXPECT_EQ(Value(owner->properties, "CONT.MEMBER"), "0");
    EXPECT_EQ(Value(owner->properties, "GR.CAPT"), "<missing>");
    EXPECT_EQ(Value(owner->properties, "COMM.AVAIL"), "<missing>");
    EXPECT_EQ(Value(owner->properties, "DEP.COUNT"), "<missing>");
}

TEST_F(ZQKChannelTest, VerifiedPasswordChangeCarriesTheNewPassword)
{
    const auto digest = testbed::PasswordDigest("new secret");
    // The change depends on three keys: USER.PWC asks for it, PWDV says the old password was
    // verified, and NPWD holds the digest of the new one. The next test switches off only PWDV,
    // and the new digest is then not sent.
    owner->properties.SetValue("USER.PWC", true);
    owner->properties.SetValue("PWDV", true);
    owner->properties.SetValue("NPWD", ctl::MemoryBuffer(digest.data(), static_cast<std::uint32_t>(digest.size())));
    SignIn();
    const auto checks = server->Checks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].changePassword);
    EXPECT_TRUE(checks[0].passwordVerified);
    EXPECT_EQ(checks[0].newPassword, digest);
    EXPECT_EQ(Value(owner->properties, "USER.PWDCS"), "1");
}

TEST_F(ZQKChannelTest, UnverifiedPasswordChangeSendsNoNewPassword)
{
    const auto digest = testbed::PasswordDigest("new secret");
    owner->properties.SetValue("USER.PWC", true);
    owner->properties.SetValue("PWDV", false);
    owner->properties.SetValue("NPWD", ctl::MemoryBuffer(digest.data(), static_cast<std::uint32_t>(digest.size())));
    SignIn();
    const auto checks = server->Checks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].changePassword);
    EXPECT_FALSE(checks[0].passwordVerified);
    // The new digest must not go out while the old password is unverified. The field still has the
    // digest's length, so its size does not tell the two cases apart.
    EXPECT_NE(checks[0].newPassword, digest);
    EXPECT_EQ(checks[0].newPassword.size(), digest.size());
}

TEST_F(ZQKChannelTest, RejectionReasonsMapToSignInResults)
{
    // Pairs of the server's reason and the result the owner gets. Reasons 0 and 4 give 1, 2 gives
    // 6, 3 gives 3, and 8 gives 7. The others listed give 5, and 0xFFFF shows that a reason far
    // outside the usual range does so too.
    const struct {
        int reason;
        int result;
    } cases[] = {
        {0, 1}, {1, 5}, {2, 6}, {3, 3}, {4, 1}, {5, 5}, {8, 7}, {9, 5}, {10, 5}, {13, 5}, {0xFFFF, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QueueScenario scenario;
        scenario.loginRejectReason = c.reason;
        Open(scenario);
        EXPECT_EQ(Result(), c.result);
        // A rejected sign-in ends the connection.
        Close();
        EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Closes() == 1; }));
        // A fresh owner also means an empty record. With the old one, Result would return the
        // first round's NotifyResult at once and the later cases would check nothing new. It is
        // replaced only after Close, as the channel used the old owner until then.
        owner = std::make_unique<TestOwner>();
    }
}

// Spoils one credential at a time and leaves the others valid, so the refusal can be traced to it.
// The wrong password digest has the proper length of 36, which makes its content the cause and not
// its size. In the table of the test above, the reasons 10, 1, 9 and 5 all lead to result 5.
TEST_F(ZQKChannelTest, ServerRefusesWrongCredentialsTicketAndSite)
{
    const struct {
        const char* name;
        std::function<void(TestOwner&)> change;
        int reason;
    } cases[] = {
        {"password", [](TestOwner& o) { o.properties.SetValue("PWD", ctl::MemoryBuffer("0123456789abcdef0123456789abcdef0123", 36)); }, 10},
        {"user", [](TestOwner& o) { o.properties.SetValue("UID", "mallory"); }, 1},
        {"ticket", [](TestOwner& o) { o.ticket = OtherId; }, 9},
        {"site", [](TestOwner& o) { o.site = "Elsewhere"; }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*owner);
        Open();
        EXPECT_EQ(Result(), Agent::RejectionResult(static_cast<std::uint16_t>(c.reason)));
        Close();
        owner = std::make_unique<TestOwner>();
    }
}

TEST_F(ZQKChannelTest, MissingCredentialsFailTheSignInWithoutSendingIt)
{
    owner->properties.RemoveValue("PWD");
    Open();
    EXPECT_EQ(Result(), ZQKChannel::CredentialsMissing);
    EXPECT_FALSE(owner->WaitFor("ResetChannel").operation.empty()) << "the channel closes itself";
    EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Closes() == 1; }));
    // Checked only after the connection has closed. Earlier, a zero might just mean that the
    // message had not arrived yet.
    EXPECT_EQ(server->Count(qsp::AgentLoginRequest::Id), 0u);
}

TEST_F(ZQKChannelTest, EveryFailureScenarioEndsInAReportedFailureAndAClosedConnection)
{
    // Only the silent cases have to run into this limit, and a second for each keeps the test
    // short. It is set before the loop so that it holds for all the channels opened there.
    ZQKChannel::SetSessionTimeout(1000);
    const struct {
        const char* name;
        Stage stage;
        Fault fault;
    } cases[] = {
        {"silent session start", Stage::InitSession, Fault::Silence},
        {"closed at session start", Stage::InitSession, Fault::Close},
        {"closed mid-frame at session start", Stage::InitSession, Fault::CloseMidFrame},
        {"garbage at session start", Stage::InitSession, Fault::Garbage},
        {"oversized frame at session start", Stage::InitSession, Fault::OversizedFrame},
        {"silent sign-in", Stage::Login, Fault::Silence},
        {"closed at sign-in", Stage::Login, Fault::Close},
        {"closed mid-frame at sign-in", Stage::Login, Fault::CloseMidFrame},
        {"garbage at sign-in", Stage::Login, Fault::Garbage},
        {"oversized frame at sign-in", Stage::Login, Fault::OversizedFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueScenario scenario;
        scenario.faultAt = c.stage;
        scenario.fault = c.fault;
        Open(scenario);
        EXPECT_EQ(Result(), ZQKChannel::ConnectFailed);
        // The channel ends by itself, and the server sees the connection go.
        EXPECT_FALSE(owner->WaitFor("ResetChannel").operation.empty());
        EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Closes() == 1; }));
        // Counted after ResetChannel, when the channel has nothing more to report. One failure may
        // show itself in two ways, such as a close in the middle of a frame, but the owner must
        // hear of it once.
        EXPECT_EQ(owner->CountOf("NotifyResult"), 1u);
        // The pointer has to go before the owner is replaced. A new owner has no ResetChannel in
        // its record, so a later Close would take the channel for a live one and push a job to an
        // object that has ended.
        channel = nullptr;
        owner = std::make_unique<TestOwner>();
    }
}

TEST_F(ZQKChannelTest, ConnectFailureIsResultFive)
{
    // A port taken from a double that is gone again: nothing listens there.
    std::uint16_t port = 0;
    {
        QueueServerDouble gone;
        gone.Start();
        port = gone.Port();
    }
    // No server belongs to the fixture in this test, so only the owner's record can be examined.
    OpenTo(port);
    EXPECT_EQ(Result(), ZQKChannel::ConnectFailed);
    EXPECT_FALSE(owner->WaitFor("ResetChannel").operation.empty());
}

TEST_F(ZQKChannelTest, IdleConnectionSendsIAmAlive)
{
    ZQKChannel::SetIdleTimeout(100);
    SignIn();
    // Waiting for two messages shows that the idle timer starts again after it has fired, which a
    // single message would not.
    EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Count(qsp::IAmAlive::Id) >= 2; }));
    for (const auto& message : server->Messages()) {
        if (message.id == qsp::IAmAlive::Id) {
            EXPECT_TRUE(message.ciphered);
        }
    }
}

TEST_F(ZQKChannelTest, AreYouAliveIsAnsweredAtOnce)
{
    // The idle time is far beyond the wait, so an IAmAlive can only be the answer.
    ZQKChannel::SetIdleTimeout(600000);
    // The idle time of 600000 ms is ten minutes and was set before the channel opened, so it holds
    // for this connection from its start.
    SignIn();
    EXPECT_EQ(server->Command("areyoualive"), "ok 1");
    EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Count(qsp::IAmAlive::Id) == 1; }));
}

// One request document and the message the agent makes of it.
struct RequestCase {
    const char* name;
    std::uint32_t rid;
    std::vector<std::pair<std::string, std::string>> keys;
    std::uint16_t sent;  // 0: nothing is sent
    // Looks into the fields of the message. Null where the message's id is all there is to check.
    std::function<void(const QueueServerDouble::Received&)> check;
};

// All the cases share one session and run in table order, so they are not independent: the media
// flags expected in the conference case were stored by the earlier call case. Moving or inserting
// a case can change what a later one sees. The sign-out at the head does not end the connection
// here, and the following requests still go out on it.
TEST_F(ZQKChannelTest, EachRequestBecomesItsMessage)
{
    const char* const conference = "C0FE0000-0000-4000-8000-0000000000AA";
    // The expected status flags can be read as bits. Available in both centres gives 3 and
    // available in the communication centre alone gives 2, which leaves 1 for the contact centre.
    // Away from both gives 12, the next two bits, so being away is stated and is not just the lack
    // of the available bits.
    const std::vector<RequestCase> cases = {
        {"sign-out", 2, {}, qsp::AgentLogoffRequest::Id, nullptr},
        {"available in both", 3, {{"CONT.MEMBER", "1"}, {"CONT.AVAIL", "1"}, {"COMM.MEMBER", "1"}, {"COMM.AVAIL", "1"}},
         qsp::ChangeStatusRequest::Id,
         [](const auto& r) { EXPECT_EQ(Decoded<qsp::ChangeStatusRequest>(r)->Flags, 3u); }},
        {"away from both", 3, {{"CONT.MEMBER", "1"}, {"CONT.AVAIL", "0"}, {"COMM.MEMBER", "1"}, {"COMM.AVAIL", "0"}},
         qsp::ChangeStatusRequest::Id,
         [](const auto& r) { EXPECT_EQ(Decoded<qsp::ChangeStatusRequest>(r)->Flags, 12u); }},
        {"member of the communication centre only", 3, {{"CONT.MEMBER", "0"}, {"COMM.MEMBER", "1"}, {"COMM.AVAIL", "1"}},
         qsp::ChangeStatusRequest::Id,
         [](const auto& r) { EXPECT_EQ(Decoded<qsp::ChangeStatusRequest>(r)->Flags, 2u); }},
        {"call", 4,
         {{"CONF.VOICE", "1"}, {"CONF.VIDEO", "0"}, {"CONF.DATA", "1"}, {"DEP.ID", "12"}, {"USER.ID", OtherId},
          {"MSG.BODY", "Hello & <welcome>"}},
         qsp::CallAgentRequest::Id,
         [](const auto& r) {
             auto m = Decoded<qsp::CallAgentRequest>(r);
             EXPECT_EQ(m->GroupID, 12u);
             EXPECT_EQ(m->AgentID, Guid(OtherId));
             // The body contains characters that are special in XML. They must arrive exactly as
             // given, neither escaped nor cut off.
             EXPECT_EQ(m->Message, "Hello & <welcome>");
         }},
        {"missed-call message", 5,
         {{"SEND", "1"}, {"USER.ID", OtherId}, {"USER.NAME", "Bob"}, {"MSG.TYPE", "5"}, {"MSG.SUBJECT", "Missed"},
          {"MSG.BODY", "Call me"}},
         qsp::MissedCallMessage::Id,
         [](const auto& r) {
             auto m = Decoded<qsp::MissedCallMessage>(r);
             EXPECT_TRUE(m->LeaveMessage);
             EXPECT_EQ(m->AgentID, Guid(OtherId));
             EXPECT_EQ(m->AgentName, "Bob");
             EXPECT_EQ(m->MessageType, 5);
             EXPECT_EQ(m->Subject, "Missed");
             EXPECT_EQ(m->Message, "Call me");
         }},
        {"missed call without a message", 5, {{"SEND", "0"}, {"USER.NAME", "Bob"}}, qsp::MissedCallMessage::Id,
         [](const auto& r) {
             auto m = Decoded<qsp::MissedCallMessage>(r);
             // With SEND 0 the name in the request is ignored and the fields go out empty. The
             // absence of the other keys is not an error in this case either.
             EXPECT_FALSE(m->LeaveMessage);
             EXPECT_EQ(m->AgentName, "");
             EXPECT_EQ(m->Message, "");
         }},
        {"decline", 6, {{"CONF.ID", conference}, {"CONF.ACC", "0"}, {"RQ.ID", "5"}}, qsp::AcceptCall::Id,
         [&](const auto& r) {
             auto m = Decoded<qsp::AcceptCall>(r);
             EXPECT_EQ(m->ConferenceID, Guid(conference));
             EXPECT_FALSE(m->Accept);
             // The request id comes back unchanged from the document, which lets the server match
             // the answer to its offer.
             EXPECT_EQ(m->RequestID, 5u);
         }},
        {"in conference", 7, {{"CONF.ID", conference}, {"RQ.ID", "9"}}, qsp::InConferenceConfirmation::Id,
         [&](const auto& r) {
             auto m = Decoded<qsp::InConferenceConfirmation>(r);
             EXPECT_EQ(m->ConferenceID, Guid(conference));
             EXPECT_EQ(m->RequestID, 9u);
             // The call above stored voice and data, the decline left them,
             // and the server joined the call's conference.
             EXPECT_TRUE(m->CanUseVoice);
             EXPECT_FALSE(m->CanUseVideo);
             EXPECT_TRUE(m->CanUseData);
         }},
        {"join refused", 8, {{"CONF.ID", conference}, {"RQ.ID", "9"}}, qsp::JoinConferenceRejected::Id,
         [](const auto& r) {
             auto m = Decoded<qsp::JoinConferenceRejected>(r);
             EXPECT_EQ(m->RequestID, 9u);
             // The request document names no reason, so this one is supplied by the agent.
             EXPECT_EQ(m->Reason, qsp::JoinConferenceRejected::eCanNotConnectToMediaServer);
         }},
        {"wrap-up", 10, {{"WSTATUS", "4"}, {"MSG.SUBJECT", "Done"}, {"MSG.NOTE", "All fine"}},
         qsp::ConferenceWrapupConfirmation::Id,
         [](const auto& r) {
             auto m = Decoded<qsp::ConferenceWrapupConfirmation>(r);
             EXPECT_EQ(m->StatusID, 4u);
             EXPECT_EQ(m->Subject, "Done");
             EXPECT_EQ(m->Notes, "All fine");
         }},
        {"hang up", 9, {}, qsp::HangUpRequest::Id, nullptr},
        {"hold", 11, {}, qsp::HoldOnRequest::Id, nullptr},
        {"return to the client", 12, {}, qsp::ReturnToClientRequest::Id, nullptr},
        {"transfer to a user", 13, {{"TARGET", "1"}, {"USER.ID", OtherId}, {"CLR.ID", conference}},
         qsp::TransferCallRequest::Id,
         [&](const auto& r) {
             auto m = Decoded<qsp::TransferCallRequest>(r);
             EXPECT_EQ(m->Target, qsp::TransferCallRequest::eTargetAgent);
             EXPECT_EQ(m->AgentID, Guid(OtherId));
             EXPECT_EQ(m->ClientID, Guid(conference));
         }},
        {"transfer to a group", 13, {{"TARGET", "2"}, {"USER.ID", OtherId}}, 0, nullptr},
        {"password change", 14, {}, 0, nullptr},
        {"unknown request", 99, {}, 0, nullptr},
        {"user data", 16, UserData(), qsp::UserDataUpdateRequest::Id,
         [](const auto& r) {
             auto m = Decoded<qsp::UserDataUpdateRequest>(r);
             EXPECT_EQ(m->UserID, Guid(UserId));
             EXPECT_EQ(m->FirstName, "Alice");
             EXPECT_EQ(m->LastName, "Liddell");
             EXPECT_EQ(m->City, "Oxford");
             EXPECT_EQ(m->EMail, "alice@example.org");
             EXPECT_EQ(m->NoAnswerMsg, "Away");
             EXPECT_EQ(m->BusinessPhone, "555-0102");
             EXPECT_EQ(m->CellPhone, "555-0101");
             EXPECT_EQ(m->TimeZone, -60);
             EXPECT_EQ(m->AnswerTime, 25u);
             // None of the keys in the request feeds this field, so it goes out empty.
             EXPECT_EQ(m->NotInOfficeMsg, "");
         }},
    };
    SignIn();
    // Each request is followed by a refresh of the online status (RID 15),
    // which marks where its messages end.
    std::size_t refreshes = 0;
    // The marker works because requests are handled in the order they were queued: once the
    // refresh is there, whatever the request before it caused has been sent too. This is also how
    // a case that sends nothing can be checked without waiting for a time-out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the request is posted. The refresh of the case before was already waited
        // for, so it lies below this index and cannot end the new slice too early.
        const std::size_t from = server->Messages().size();
        Post(Request(c.rid, c.keys));
        Post(Request(15, {}));
        // The server counts over the whole session, so the target grows with each case: the first
        // waits for 1 refresh, the second for 2.
        ++refreshes;
        ASSERT_TRUE(server->WaitUntil(
            [&](QueueServerDouble& s) { return s.Count(qsp::RefreshOnlineStatus::Id) == refreshes; }));
        // Collects what lies between the start index and the marker. IAmAlive and
        // LeftConferenceConfirmation are passed over because a timer or an event of the server
        // sets them off, not the request under test, and they can turn up in any slice.
        std::vector<QueueServerDouble::Received> sent;
        for (const auto& message : MessagesFrom(from))
            if (message.id == qsp::RefreshOnlineStatus::Id)
                break;
            else if (message.id != qsp::IAmAlive::Id && message.id != qsp::LeftConferenceConfirmation::Id)
                sent.push_back(message);
        // Covers a transfer to target 2, the password change and the unknown RID 99: these
        // requests are dropped and leave the session usable for the next case.
        if (c.sent == 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, c.sent);
        EXPECT_TRUE(sent[0].ciphered);
        if (c.check)
            c.check(sent[0]);
    }
}

TEST_F(ZQKChannelTest, InConferenceConfirmationCarriesTheMediaChoiceOfAJoinedCentreConference)
{
    SignIn();
    // The call request stores voice and data; the server then joins the user
    // to a communication-centre conference.
    Post(Request(4, {{"CONF.VOICE", "1"}, {"CONF.VIDEO", "0"}, {"CONF.DATA", "1"}, {"DEP.ID", "1"}, {"USER.ID", OtherId},
                     {"MSG.BODY", ""}}));
    const auto joined = owner->WaitFor("OnJoinConference");
    ASSERT_FALSE(joined.operation.empty());
    // The conference and the request id are the ones from the server's join event, passed back as
    // text. The media flags are not in this document, so the channel must have kept them from the
    // call request.
    Post(Request(7, {{"CONF.ID", joined.conference}, {"RQ.ID", std::to_string(joined.requestId)}}));
    ASSERT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Count(qsp::InConferenceConfirmation::Id) == 1; }));
    for (const auto& message : server->Messages()) {
        if (message.id != qsp::InConferenceConfirmation::Id)
            continue;
        auto m = Decoded<qsp::InConferenceConfirmation>(message);
        EXPECT_EQ(m->ConferenceID, Guid(joined.conference));
        EXPECT_TRUE(m->CanUseVoice);
        EXPECT_FALSE(m->CanUseVideo);
        EXPECT_TRUE(m->CanUseData);
    }
}

TEST_F(ZQKChannelTest, RequestMissingAKeyIsAnsweredAsInvalid)
{
    SignIn();
    // In each case at least one required key is absent: the status lacks CONT.AVAIL, the call
    // lacks DEP.ID and MSG.BODY, the transfer has no keys, and the user data stops at the first
    // name. The error arrives through the callback that would have carried the request's ordinary
    // answer.
    const struct {
        std::uint32_t rid;
        std::vector<std::pair<std::string, std::string>> keys;
        const char* answer;
    } cases[] = {
        {3, {{"CONT.MEMBER", "1"}}, "ForwardStatusAnswer"},
        {4, {{"CONF.VOICE", "1"}, {"CONF.VIDEO", "1"}, {"CONF.DATA", "1"}, {"USER.ID", OtherId}}, "ForwardCallUserAnswer"},
        {13, {}, "ForwardTransferResponse"},
        {16, {{"USER.FNAME", "Alice"}}, "ForwardUserDataAnswer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Post(Request(c.rid, c.keys));
        const auto call = owner->WaitFor(c.answer);
        ASSERT_TRUE(call.document);
        EXPECT_EQ(Value(*call.document, "RET.VAL"), "11");
        EXPECT_EQ(Value(*call.document, "RET.DESC"),
                  "Invalid request. Corvex API call error. Please check message format and current status.");
        EXPECT_EQ(Value(*call.document, "RID"), "<missing>");
        EXPECT_EQ(Value(*call.document, "CX.ID"), "1");
    }
    // Nothing of them reached the server.
    Post(Request(15, {}));
    // The refresh was queued last, so once it has arrived the counts below can no longer grow
    // because of the requests before it.
    ASSERT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Count(qsp::RefreshOnlineStatus::Id) == 1; }));
    EXPECT_EQ(server->Count(qsp::ChangeStatusRequest::Id) + server->Count(qsp::CallAgentRequest::Id) +
                  server->Count(qsp::UserDataUpdateRequest::Id),
              0u);
}

// One answer of the server and the result document the owner gets.
struct AnswerCase {
    const char* name;
    // Adjusts the server before the session starts. Null keeps the default behaviour, in which the
    // requests used here are accepted.
    std::function<void(QueueScenario&)> scenario;
    std::uint32_t rid;
    std::vector<std::pair<std::string, std::string>> keys;
    const char* operation;
    // Only the keys listed are compared, so further keys in the answer do no harm. A value of
    // "<missing>" demands that the key is absent.
    std::map<std::string, std::string> expected;
};

TEST_F(ZQKChannelTest, AnswersBecomeResultDocuments)
{
    // One complete call request for all the rejected calls, so those cases differ only in the
    // reason the server gives.
    const std::vector<std::pair<std::string, std::string>> call = {
        {"CONF.VOICE", "1"}, {"CONF.VIDEO", "1"}, {"CONF.DATA", "1"}, {"DEP.ID", "3"}, {"USER.ID", OtherId},
        {"MSG.BODY", "hi"}};
    // The reason the server sends and the RET.VAL the owner gets are separate number ranges that
    // overlap. Reason 4 becomes 103, while reason 103 becomes 101, 106 becomes 102 and 104 becomes
    // 107. A reason without an entry of its own falls back to a general value: 9 gives 1 for a
    // status change and 55 gives 3 for a call.
    const std::vector<AnswerCase> cases = {
        {"sign-out", nullptr, 2, {}, "ForwardLogOut", {{"RET.VAL", "0"}}},
        {"status confirmed", nullptr, 3,
         {{"CONT.MEMBER", "1"}, {"CONT.AVAIL", "1"}, {"COMM.MEMBER", "1"}, {"COMM.AVAIL", "0"}},
         "ForwardStatusAnswer", {{"RET.VAL", "0"}, {"CONT.AVAIL", "1"}, {"COMM.AVAIL", "0"}}},
        {"status rejected as invalid", [](QueueScenario& s) { s.statusRejectReason = 1; }, 3,
         {{"CONT.MEMBER", "0"}, {"COMM.MEMBER", "0"}}, "ForwardStatusAnswer",
         {{"RET.VAL", "11"}, {"RET.DESC", "Invalid request. Corvex API call error. Please check message format and "
                                          "current status."}}},
        {"status rejected: cannot be away", [](QueueScenario& s) { s.statusRejectReason = 3; }, 3,
         {{"CONT.MEMBER", "0"}, {"COMM.MEMBER", "0"}}, "ForwardStatusAnswer",
         {{"RET.VAL", "13"},
          {"RET.DESC", "Change status rejected. 3 Right now, can not be away in contact center."}}},
        {"status rejected for another reason", [](QueueScenario& s) { s.statusRejectReason = 9; }, 3,
         {{"CONT.MEMBER", "0"}, {"COMM.MEMBER", "0"}}, "ForwardStatusAnswer",
         {{"RET.VAL", "1"}, {"RET.DESC", "Unknown error."}}},
        {"user data stored", nullptr, 16, UserData(), "ForwardUserDataAnswer", {{"RET.VAL", "0"}}},
        {"user data refused", [](QueueScenario& s) { s.userDataAccepted = false; }, 16, UserData(),
         "ForwardUserDataAnswer", {{"RET.VAL", "19"}, {"RET.DESC", "<missing>"}}},
        {"callee busy", [](QueueScenario& s) { s.callRejectReason = 4; }, 4, call, "ForwardCallUserAnswer",
         {{"RET.VAL", "103"}, {"RET.DESC", "Busy right now"}, {"USER.ID", OtherId}, {"USER.NAME", "Bob"}}},
        {"invalid department", [](QueueScenario& s) { s.callRejectReason = 103; }, 4, call, "ForwardCallUserAnswer",
         {{"RET.VAL", "101"}, {"RET.DESC", "Selected department is not valid."}}},
        {"no available users", [](QueueScenario& s) { s.callRejectReason = 106; }, 4, call, "ForwardCallUserAnswer",
         {{"RET.VAL", "102"}, {"RET.DESC", "There is no available users in department."}}},
        {"caller not available", [](QueueScenario& s) { s.callRejectReason = 104; }, 4, call, "ForwardCallUserAnswer",
         {{"RET.VAL", "107"}, {"RET.DESC", "Busy right now"}}},
        {"call refused for another reason", [](QueueScenario& s) { s.callRejectReason = 55; }, 4, call,
         "ForwardCallUserAnswer",
         {{"RET.VAL", "3"},
          {"RET.DESC", "Internal API error. Please report to Velmora on https://www.velmora.com/support"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueScenario scenario;
        if (c.scenario)
            c.scenario(scenario);
        // Each case needs a session of its own, because the scenario is handed to the double when
        // it is created.
        SignIn(scenario);
        Post(Request(c.rid, c.keys));
        const auto answer = owner->WaitFor(c.operation);
        ASSERT_TRUE(answer.document);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(Value(*answer.document, key.c_str()), value) << key;
        Close();
        owner = std::make_unique<TestOwner>();
    }
}

TEST_F(ZQKChannelTest, ServerEventsReachTheOwner)
{
    SignIn();
    EXPECT_EQ(server->Command("newcall"), "ok 1");
    const auto call = owner->WaitFor("OnNewCall");
    ASSERT_FALSE(call.operation.empty());
    EXPECT_EQ(call.conference, server->LastConference());

    EXPECT_EQ(server->Command("roster"), "ok 1");
    EXPECT_EQ(owner->WaitFor("OnConferenceRoster").operation, "OnConferenceRoster 2");
    EXPECT_EQ(server->Command("wrapup"), "ok 1");
    EXPECT_EQ(owner->WaitFor("OnConferenceWrapupRequest").conference, server->LastConference());

    // A conference left is confirmed with its id and request id.
    EXPECT_EQ(server->Command("leave 1"), "ok 1");
    EXPECT_EQ(owner->WaitFor("OnLeaveConference").requestId, 2u);
    ASSERT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Count(qsp::LeftConferenceConfirmation::Id) == 1; }));
    for (const auto& message : server->Messages()) {
        if (message.id == qsp::LeftConferenceConfirmation::Id) {
            auto m = Decoded<qsp::LeftConferenceConfirmation>(message);
            EXPECT_EQ(m->ConferenceID, Guid(server->LastConference()));
            // The event and its confirmation must carry the same request id, here 2.
            EXPECT_EQ(m->RequestID, 2u);
        }
    }

    Post(Request(15, {}));
    // Here the refresh is looked at from the owner's side: the server's answer arrives as one
    // entry with 18 bytes of data.
    EXPECT_EQ(owner->WaitFor("OnOnlineStatusUpdate").operation, "OnOnlineStatusUpdate 1 18");

    qsp::ReturnToClientRejected rejected;
    rejected.Reason = 2;
    // This message is built in the test and handed to the double directly instead of being asked
    // for by a command. The recorder keeps its conference id but not its reason, so the test
    // proves only that it was delivered.
    EXPECT_EQ(server->Broadcast(rejected), 1u);
    EXPECT_FALSE(owner->WaitFor("OnReturnToClientRejected").operation.empty());
    EXPECT_EQ(server->Command("bogus"), "error unknown command");
}

TEST_F(ZQKChannelTest, UnreadableFrameAfterSignInClosesTheConnection)
{
    for (const char* command : {"garbage", "oversize"}) {
        SCOPED_TRACE(command);
        SignIn();
        EXPECT_EQ(server->Command(command), "ok 1");
        // The channel has to end by itself here; no disconnect job is queued. Close is not used in
        // this loop, so the pointer is cleared by hand below.
        EXPECT_FALSE(owner->WaitFor("ResetChannel").operation.empty());
        EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Closes() == 1; }));
        EXPECT_EQ(owner->CountOf("NotifyResult"), 1u) << "the sign-in had ended; nothing more is reported";
        channel = nullptr;
        owner = std::make_unique<TestOwner>();
    }
}

TEST_F(ZQKChannelTest, FrameLeftIncompleteForTheIdleTimeEndsTheSession)
{
    // A header that announces more than is sent: without a limit the channel
    // would wait for ever, taking every later frame for the missing bytes,
    // and keep sending IAmAlive as if the session were sound.
    ZQKChannel::SetIdleTimeout(300);
    SignIn();
    EXPECT_EQ(server->Command("short"), "ok 1");
    // After a successful sign-in the loss is told through its own callback, apart from
    // ResetChannel, which marks the end of the channel object.
    EXPECT_FALSE(owner->WaitFor("ConnectionLost").operation.empty()) << "the owner hears the session is gone";
    EXPECT_FALSE(owner->WaitFor("ResetChannel").operation.empty());
    EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Closes() == 1; }));
    channel = nullptr;
}

TEST_F(ZQKChannelTest, ServerClosingAfterSignInEndsTheChannel)
{
    SignIn();
    EXPECT_EQ(server->Command("close"), "ok 1");
    EXPECT_FALSE(owner->WaitFor("ResetChannel").operation.empty());
    // Still the one result from the sign-in: losing the connection afterwards must not be reported
    // as a second outcome.
    EXPECT_EQ(owner->CountOf("NotifyResult"), 1u);
    channel = nullptr;
}

TEST_F(ZQKChannelTest, ClientOpensTheSessionAndReportsItWithoutSigningIn)
{
    ZQKChannel::SetIdleTimeout(600000);
    // The client role takes no session key, so this server goes on in plain.
    QueueScenario scenario;
    scenario.cipherAfterSessionStart = false;
    Open<Client>(scenario);
    // Serves as the starting point for the commands below, which need an open session to act on.
    ASSERT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.StartedSessions() == 1; }));
    EXPECT_EQ(server->Command("areyoualive"), "ok 1");
    EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Count(qsp::IAmAlive::Id) == 1; }));
    // A request document is dropped; the jobs run in order, so the answer to
    // a later AreYouAlive comes after it was handled.
    Post(Request(15, {}));
    EXPECT_EQ(server->Command("areyoualive"), "ok 1");
    // Two answers for two commands. With an idle time of ten minutes no IAmAlive from the timer
    // can be mixed in, so the exact count is meaningful.
    EXPECT_TRUE(server->WaitUntil([](QueueServerDouble& s) { return s.Count(qsp::IAmAlive::Id) == 2; }));
    EXPECT_EQ(server->Command("roster"), "ok 1");
    EXPECT_EQ(owner->WaitFor("OnConferenceRoster").operation, "OnConferenceRoster 2");

    // Both zeros are read after the second answer, by which time the posted document has been
    // handled, so they show that it was dropped and not merely delayed.
    EXPECT_EQ(server->Count(qsp::RefreshOnlineStatus::Id), 0u);
    EXPECT_EQ(server->Count(qsp::AgentLoginRequest::Id), 0u);
    // The session start is the client's whole sign-in, reported once.
    EXPECT_EQ(owner->CountOf("NotifyResult"), 1u);
    EXPECT_EQ(Result(), 0);
}

// A user whose connection drops in a call (its engine killed, say) leaves it:
// the other user hears the conference end, and calls the user again once it
// is back, on a connection of its own.
TEST_F(ZQKChannelTest, CallOfAConnectionThatDropsEndsAndTheNextCallIsOffered)
{
    QueueScenario scenario;
    testbed::QueueUser bob;
    bob.name = "bob";
    bob.id = OtherId;
    bob.firstName = "Bob";
    // Added behind the default user, who stays at the front and makes the calls, so both parties
    // are known to the server.
    scenario.users.push_back(bob);
    SignIn(scenario);
    // The first round ends with a dropped connection. The second shows that the caller, still on
    // the same session, is not left marked as being in a call.
    for (std::size_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Lives for one round only, so its record starts empty. The round must not end normally
        // before ResetChannel has been seen, since the channel made below holds this object's
        // address.
        TestOwner callee("bob", "secret");
        auto* calleeChannel = new Agent(&callee);
        calleeChannel->Queue().Push(new corvex::EstablishConnectionJob("127.0.0.1", server->Port(), 0));
        ASSERT_EQ(callee.WaitFor("NotifyResult").operation, "NotifyResult " + std::to_string(ZQKChannel::SignedIn));

        Post(Request(4, {{"CONF.VOICE", "1"}, {"CONF.VIDEO", "0"}, {"CONF.DATA", "0"}, {"DEP.ID", "0"},
                         {"USER.ID", OtherId}, {"MSG.BODY", ""}}));
        const auto offer = callee.WaitFor("OnNewCall");
        ASSERT_FALSE(offer.operation.empty()) << "the call was not offered";
        // Goes through the callee's own Post, because the check for an ended channel has to use
        // the record of the owner that the channel reports to.
        callee.Post(*calleeChannel, new corvex::XMLJob(Request(6, {{"CONF.ID", offer.conference},
                                                                   {"CONF.ACC", "1"},
                                                                   {"RQ.ID", std::to_string(offer.requestId)}})
                                                           .release()));
        // The caller's record spans both rounds, so round is also the number of earlier joins to
        // skip: 0 in the first round and 1 in the second. Without it the second round would find
        // the first round's join again.
        ASSERT_EQ(owner->WaitFor("OnJoinConference", round).conference, offer.conference);

        // The callee's connection ends without a sign-out.
        const std::size_t signOuts = server->Count(qsp::AgentLogoffRequest::Id);
        // Only the connection is closed. The count taken just before is compared at the end of the
        // round to prove that no sign-out was sent, so the caller's leave event must come from the
        // drop itself.
        callee.Post(*calleeChannel, &corvex::DisconnectJob::Instance());
        ASSERT_FALSE(callee.WaitFor("ResetChannel").operation.empty());
        EXPECT_EQ(owner->WaitFor("OnLeaveConference", round).conference, offer.conference);
        EXPECT_EQ(server->Count(qsp::AgentLogoffRequest::Id), signOuts);
    }
}

}  // namespace
