// The directory and inbox objects served on the test's bus from a thread of the
// test, over a cache that the test fills through the cache's writers, as the
// web answers fill it.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "testbed/common/Patience.h"
#include "BusClient.h"
#include "EngineOnBus.h"
#include "corvex/shell/testing/UserDataDouble.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/XMLDocument.h"
#include "platform/automation/Server.h"
#include "platform/msgloop/MessageLoop.h"
#include "corvex/shell/APIAdapter.h"
#include "corvex/shell/ClassFactoryObject.h"
#include "corvex/shell/CorvexObject.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

namespace {

using namespace std::chrono_literals;
using bustest::BusClient;
using bustest::EngineError;
using bustest::ErrorOf;

// A call names its interface each time, because one object answers on several: an entry gives
// FirstName on UserFace and takes Release on bustest::Unknown.
constexpr const char* PublicBook = "com.velmora.CorvexAPI.IPublicAddressBook";
constexpr const char* PrivateBook = "com.velmora.CorvexAPI.IPrivateAddressBook";
constexpr const char* DepartmentsFace = "com.velmora.CorvexAPI.IDepartments";
constexpr const char* DepartmentFace = "com.velmora.CorvexAPI.IDepartment";
constexpr const char* GroupsFace = "com.velmora.CorvexAPI.IContactCenterGroups";
constexpr const char* GroupFace = "com.velmora.CorvexAPI.IContactCenterGroup";
constexpr const char* InboxFace = "com.velmora.CorvexAPI.IInbox";
constexpr const char* MessageFace = "com.velmora.CorvexAPI.IInboxMessage";
constexpr const char* UserFace = bustest::UserDataDouble::Interface;
// The user of a root object before any sign-in.
constexpr const char* NoUser = "00000000-0000-0000-0000-000000000000";

// Pads the number to the twelve digits of the last group, so 3 gives
// "00000000-0000-0000-0000-000000000003" and 0 would give NoUser. Ids used for people therefore
// start at 1.
std::string UserId(int n)
{
    // A formatted id has 36 characters and the terminator, which fits in 40.
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return text;
}

// One object of the engine as a client sees it.
class Remote {
public:
    // The proxy speaks through the client's connection, so the engine sees that client as the
    // caller, and the client has to outlive the Remote. Making a proxy sends nothing: a path with
    // no object behind it fails only at the first call. Destroying a Remote does not release the
    // engine's object; only an explicit Release does.
    Remote(BusClient& client, const std::string& path)
        : path_(path), proxy_(sdbus::createProxy(client.Connection(), engine_server::BusName, path))
    {
    }
    const std::string& Path() const { return path_; }

    // Blocks until the reply arrives, and an error reply is thrown as an exception, which ErrorOf
    // turns into a name to compare. The C++ types of the arguments and of Result make up the D-Bus
    // signature, which is why callers write std::int32_t{2} or std::string("subject") and not bare
    // literals.
    template <class Result, class... Arguments>
    Result Call(const char* face, const char* member, const Arguments&... arguments)
    {
        Result result{};
        proxy_->callMethod(member).onInterface(face).withArguments(arguments...).storeResultsTo(result);
        return result;
    }
    // For methods without a result. The call is sent when the temporary invoker is destroyed at
    // the end of the statement; it still waits for the reply, so a refusal throws here as it does
    // in Call.
    template <class... Arguments>
    void Do(const char* face, const char* member, const Arguments&... arguments)
    {
        proxy_->callMethod(member).onInterface(face).withArguments(arguments...);
    }
    // Value has to be the exact type that the property carries on the bus, since the variant in
    // the reply is not converted: a 32-bit count read as another integer type throws.
    template <class Value>
    Value Get(const char* face, const char* name)
    {
        return proxy_->getProperty(name).onInterface(face).get<Value>();
    }
    template <class Value>
    void Set(const char* face, const char* name, const Value& value)
    {
        proxy_->setProperty(name).onInterface(face).toValue(value);
    }

private:
    std::string path_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

// The result events of the root objects, in the order they came.
class ResultEvents {
public:
    // An online-status change carries no code on the bus, so its code keeps the initial 0.
    struct Event {
        std::string member;
        bool succeeded;
        std::int32_t code;
        std::string text;  // the description, or the user of an online-status change
    };

    // Listens on a connection of its own, apart from the clients that make the calls. The match is
    // installed before the loop starts, and the handler then runs on the loop's thread, so what it
    // shares with Next() is guarded by lock_.
    ResultEvents() : connection_(sdbus::createSessionBusConnection())
    {
        slot_ = connection_->addMatch(bustest::EveryEvent,
                                      [this](sdbus::Message& message) {
                                          Event event{message.getMemberName(), false, 0, {}};
                                          // The fields have to be read in the order of the
                                          // signal's signature: flag, code if there is one, text.
                                          // Reading a code from an online-status change would hit
                                          // the string and throw.
                                          message >> event.succeeded;
                                          if (event.member != "OnOnlineStatusChanged")
                                              message >> event.code;
                                          message >> event.text;
                                          std::lock_guard<std::mutex> guard(lock_);
                                          events_.push_back(event);
                                          changed_.notify_all();
                                      });
        bustest::MonitorEveryEvent(*connection_);
        connection_->enterEventLoopAsync();
    }
    // Ends the loop's thread before any member goes. connection_ is declared first and so
    // destroyed last; without this call the handler could still run after lock_ and events_ are
    // destroyed.
    ~ResultEvents() { connection_->leaveEventLoop(); }

    // Gives the oldest event not yet taken, waiting up to testbed::Patience for one to come.
    // Events that came before the call are not lost. On a timeout the result is a "(none)" event,
    // which equals no expected member, so a test fails on its comparison and does not hang.
    Event Next()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, testbed::Patience, [&] { return events_.size() > taken_; });
        return events_.size() > taken_ ? events_[taken_++] : Event{"(none)", false, 0, {}};
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    sdbus::Slot slot_;
    std::mutex lock_;
    std::condition_variable changed_;
    // Events are only appended; taken_ is the index of the next one to hand out, so with 3 events
    // and taken_ at 2 one is still waiting.
    std::vector<Event> events_;
    std::size_t taken_ = 0;
};

// The texts are borrowed pointers, meant for string literals that outlive the answer being built.
struct Person {
    int id;
    const char* first;
    const char* last;
    const char* mail;
};

// Writes the people under keys numbered from 1, such as USER.FNAME.1, in the order given; the
// tests rely on the engine for sorting. It sets the group and link counts to 0, so it has to run
// before AddGroups, whose counts it would otherwise wipe out.
void AddPeople(ctl::XMLDocument& answer, const std::vector<Person>& people)
{
    answer.SetValue("USER.COUNT", static_cast<std::int32_t>(people.size()));
    // No groups until AddGroups names some.
    for (const char* count : {"DEP.COUNT", "GR.COUNT", "LINK.COUNT"})
        answer.SetValue(count, std::int32_t{0});
    int i = 0;
    for (const Person& person : people) {
        ++i;
        answer.SetValue(("USER.ID." + std::to_string(i)).c_str(), UserId(person.id).c_str());
        answer.SetValue(("USER.FNAME." + std::to_string(i)).c_str(), person.first);
        answer.SetValue(("USER.LNAME." + std::to_string(i)).c_str(), person.last);
        answer.SetValue(("USER.EML." + std::to_string(i)).c_str(), person.mail);
        // Each person has all the remaining contact keys, with empty text, so no row depends on
        // how a missing key is read.
        for (const char* key : {"USER.ADDR.", "USER.CITY.", "USER.STATE.", "USER.ZIP.", "USER.HPH.", "USER.CPH.",
                                "USER.BPH.", "USER.FAX."})
            answer.SetValue((key + std::to_string(i)).c_str(), "");
    }
}

// Groups or departments with their members: (id, caption, member ids).
struct Group {
    std::int32_t id;
    const char* caption;
    std::vector<int> members;
};

// Members are not nested in their group but written as one flat list of links, each a pair of
// group id and user id. Departments 7 with members 2, 5, 1 and 3 with none give DEP.COUNT 2,
// LINK.GRID.1 to 3 all 7, LINK.UID.1 to 3 for users 2, 5, 1, and LINK.COUNT 3. The link keys do
// not contain the prefix, so a second call on the same document would overwrite the first one's
// links.
void AddGroups(ctl::XMLDocument& answer, const char* prefix, const std::vector<Group>& groups)
{
    const std::string p = prefix;
    answer.SetValue((p + ".COUNT").c_str(), static_cast<std::int32_t>(groups.size()));
    std::int32_t links = 0;
    int i = 0;
    for (const Group& group : groups) {
        ++i;
        answer.SetValue((p + ".ID." + std::to_string(i)).c_str(), group.id);
        answer.SetValue((p + ".CAPT." + std::to_string(i)).c_str(), group.caption);
        answer.SetValue((p + ".DESC." + std::to_string(i)).c_str(), (std::string(group.caption) + " desk").c_str());
        for (int member : group.members) {
            // Counted across all groups, not restarted for each one, so that link keys stay unique
            // within the document.
            ++links;
            answer.SetValue(("LINK.GRID." + std::to_string(links)).c_str(), group.id);
            answer.SetValue(("LINK.UID." + std::to_string(links)).c_str(), UserId(member).c_str());
        }
    }
    answer.SetValue("LINK.COUNT", links);
}

struct Message {
    int id;
    std::int32_t type;
    const char* subject;
    const char* received;  // a UTC OLE date as the server writes it
};

// Derives the unlisted fields from the id and subject so that a test can predict them: message
// 102, "busy", gets a duration of 1020, the body "body of busy" and the sender id UserId(102).
ctl::XMLDocument InboxAnswer(const std::vector<Message>& messages)
{
    ctl::XMLDocument answer;
    // Later than the received dates the tests use, which run from 45000.1 to 45001.0.
    answer.SetValue("NOW", 45002.0);
    answer.SetValue("COUNT", static_cast<std::int32_t>(messages.size()));
    int i = 0;
    for (const Message& message : messages) {
        ++i;
        const std::string n = "." + std::to_string(i);
        answer.SetValue(("ID" + n).c_str(), std::to_string(message.id).c_str());
        answer.SetValue(("TYPE" + n).c_str(), message.type);
        answer.SetValue(("SUB" + n).c_str(), message.subject);
        answer.SetValue(("NOTE" + n).c_str(), (std::string("body of ") + message.subject).c_str());
        // Written as text, unlike NOW, which is set as a number. The fraction is the time of day:
        // 45000.25 is 06:00 UTC.
        answer.SetValue(("RECV" + n).c_str(), message.received);
        answer.SetValue(("CTIME" + n).c_str(), message.received);
        answer.SetValue(("CDUR" + n).c_str(), std::int32_t{message.id * 10});
        answer.SetValue(("FROMID" + n).c_str(), UserId(message.id).c_str());
        answer.SetValue(("FROMNAME" + n).c_str(), "Sender");
    }
    return answer;
}

// The engine's adapter with a record of the inbox requests that the shell
// answered: their RTIME and NOW as text.
class InboxRequestRecorder : public CorvexAPIAdapter {
public:
    // Only a reference is kept: the wrapped adapter does the real work and has to outlive the
    // recorder.
    explicit InboxRequestRecorder(APIAdapter& adapter) : adapter_(adapter) {}

    std::uint32_t GetGlimraBandwidth(const ctl::GlobalUniqueId& userId) override
    {
        return adapter_.GetGlimraBandwidth(userId);
    }
// Expands to one override for each entry of CORVEX_NOTIFICATIONS, so an entry added to that list
// is forwarded without a change here. The call through the member pointer is virtual and reaches
// the override of the wrapped adapter.
#define CORVEX_RECORDER_FORWARD(name, n, kind) \
    void Notify##name(ctl::XMLDocument* document) override { Forward(&APIAdapter::Notify##name, document); }
    CORVEX_NOTIFICATIONS(CORVEX_RECORDER_FORWARD)
#undef CORVEX_RECORDER_FORWARD

    std::vector<std::pair<std::string, std::string>> Requests()
    {
        // A copy is returned under the lock, so the caller can look at it while the shell goes on
        // reporting from another thread.
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    void Forward(void (APIAdapter::*notify)(ctl::XMLDocument*), ctl::XMLDocument* document)
    {
        if (notify == &APIAdapter::NotifyRefreshInbox) {
            // Both values are read before the document is passed on, as the receiver may no longer
            // leave it usable afterwards. Read as text, a date comes out in its two-number form,
            // "0 0" for zero.
            ctl::String rtime;
            ctl::String now;
            document->GetValue("RTIME", rtime);
            document->GetValue("NOW", now);
            // Held only for the append; the block ends before the document is forwarded, so the
            // wrapped adapter never runs under this lock.
            std::lock_guard<std::mutex> guard(lock_);
            requests_.emplace_back(rtime, now);
        }
        (adapter_.*notify)(document);
    }

    APIAdapter& adapter_;
    std::mutex lock_;
    std::vector<std::pair<std::string, std::string>> requests_;
};

// The local wall-clock time as an OLE date: days since 30 December 1899.
double LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // timegm reads the local calendar fields as if they were UTC, which leaves the zone's offset
    // in the result as wanted. 25569 is the number of days from the OLE epoch to the Unix epoch,
    // so a local noon on the Unix epoch's day gives 43200 / 86400 + 25569 = 25569.5.
    return static_cast<double>(timegm(&local)) / 86400.0 + 25569.0;
}

// A date in its document form: the low and the high 32 bits of its 8 bytes.
double DateOfText(const std::string& text)
{
    ctl::XMLDocument document;
    document.SetValue("D", text.c_str());
    // A start value far below any current date, so if the text gives no date the caller's lower
    // bound catches it.
    double date = -1;
    document.GetValue("D", date);
    return date;
}

// The fixture serves the engine with a running shell and gives each test one client that holds one
// root object. Tests fill the cache directly or through Deliver, then look at the results through
// Remote and wait for events_ where the engine answers asynchronously.
class DirectoryOnBus : public bustest::EngineOnBus {
protected:
    void SetUp() override
    {
        // The base has to be serving the engine before the client can ask its class factory for a
        // root.
        EngineOnBus::SetUp();
        root_ = std::make_unique<Remote>(client_, client_.CreateInstance("CorvexAPI.Corvex"));
    }

    // The shell is started on recorder_, not on the module's adapter, so what it answers passes
    // the recorder first and then takes the normal way to the root.
    void BeforeServing(platform::automation::Server&) override
    {
        module_.SetUserDataReader(bustest::UserDataDouble::Reader());
        // The shell answers requests that it cannot route through the
        // notification path, as a running engine does.
        module_.Shell().Start(&recorder_);
    }
    // The shell holds a pointer to recorder_, which is destroyed before the base's module_, so it
    // has to be stopped while the fixture is still whole.
    void AfterServing() override { module_.Shell().Stop(); }

    Cache& TheCache() { return module_.GetCache(); }

    // A sub-object of the root, as its getter hands it out.
    Remote Get(const char* getter) { return Remote(client_, root_->Call<sdbus::ObjectPath>(bustest::Root, getter)); }

    // The item that a collection's getter gives for the index, or "/".
    static std::string Item(Remote& collection, const char* face, const char* getter, std::int32_t index)
    {
        return collection.Call<sdbus::ObjectPath>(face, getter, index);
    }
    // Takes the item, reads one property and releases the item again, so that walking a book
    // leaves no entries held. An index without an item gives "(none)", so a wrong index shows up
    // as a failed comparison and not as an exception.
    std::string FirstNameAt(Remote& collection, const char* face, const char* getter, std::int32_t index)
    {
        const std::string path = Item(collection, face, getter, index);
        if (path == "/")
            return "(none)";
        Remote user(client_, path);
        std::string name = user.Get<std::string>(UserFace, "FirstName");
        user.Do(bustest::Unknown, "Release");
        return name;
    }

    // A web answer delivered as the web worker delivers it: written to the
    // cache, then posted to root object 1.
    void Deliver(void (APIAdapter::*notify)(ctl::XMLDocument*), const ctl::XMLDocument& answer)
    {
        // The adapter takes a raw pointer and the document is not deleted here, so it gets a heap
        // copy and the caller's answer stays as it was.
        auto* document = new ctl::XMLDocument(answer);
        document->SetValue("CX.ID", std::uint32_t{1});
        // The answer itself reports no error, so a failed event after Deliver comes from storing
        // it and not from the web.
        document->SetValue("RET.VAL", std::int32_t{0});
        (module_.Adapter().*notify)(document);
    }

    // Order matters: events_ listens before the root exists, so no event is missed, and root_
    // comes last so that its proxy is destroyed while client_ still has its connection.
    ResultEvents events_;
    InboxRequestRecorder recorder_{module_.Adapter()};
    BusClient client_;
    std::unique_ptr<Remote> root_;
};

// Each sort gives a different order, so one index tells which is in force. By first name the ids
// run 3, 5, 2, 4, 1; by last name 1, 2, 4, 5, 3; by e-mail 1, 4, 3, 5, 2.
const std::vector<Person> kPeople = {
    {1, "Erin", "Adams", "a@x"}, {2, "Carl", "Baker", "e@x"}, {3, "Anna", "Evans", "c@x"},
    {4, "Dora", "Cole", "b@x"},  {5, "Bert", "Dunn", "d@x"},
};

TEST_F(DirectoryOnBus, AddressBookHandsOutEntriesByIndexWithRelativeMoves)
{
    ctl::XMLDocument answer;
    AddPeople(answer, kPeople);
    // Written before the book is first asked for, so its rows are there without a refresh or an
    // event to wait for.
    ASSERT_TRUE(TheCache().WriteAddressBook(NoUser, answer));

    Remote book = Get("PublicAddressBook");
    EXPECT_EQ(book.Get<std::int32_t>(PublicBook, "Count"), 5);
    // The root keeps one book: every get gives the same object.
    EXPECT_EQ(root_->Call<sdbus::ObjectPath>(bustest::Root, "PublicAddressBook"), book.Path());

    // Indexes run from 1 to Count. Anything outside gives the path "/" and no error, on both sides
    // and for negative numbers.
    EXPECT_EQ(Item(book, PublicBook, "GetUser", 0), "/");
    EXPECT_EQ(Item(book, PublicBook, "GetUser", 6), "/");
    EXPECT_EQ(Item(book, PublicBook, "GetUser", -1), "/");
    // By first name; each index is reached from the row the last one left.
    const std::vector<std::tuple<std::int32_t, std::string>> walk = {
        {3, "Carl"}, {1, "Anna"}, {5, "Erin"}, {5, "Erin"}, {2, "Bert"}, {4, "Dora"}};
    // From row 3 the moves are -2, +4, 0, -3 and +2: back, forward, none at all, and to both ends.
    // A move counted from the wrong row would give another name.
    for (const auto& [index, name] : walk)
        EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", index), name) << "index " << index;

    // Public entries carry their online status (offline after the root reset it).
    Remote user(client_, Item(book, PublicBook, "GetUser", 1));
    EXPECT_EQ(user.Get<std::int32_t>(UserFace, "OnlineStatus"), 1);
    EXPECT_EQ(user.Get<std::string>(UserFace, "UserID"), UserId(3));
}

// The engine's own connection to the cache file, caught as SQLite opens it, so
// that the test can limit what that connection may write.
std::atomic<sqlite3*> g_cacheConnection{nullptr};
// Has to be set before the callback is registered, since the callback compares each opened file
// with it.
std::string g_cacheFile;

// SQLite runs an auto extension for every connection opened in the process, so the file name is
// what tells the engine's cache from any other database.
int CatchCacheConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    const char* file = sqlite3_db_filename(db, "main");
    if (file && std::filesystem::path(file) == std::filesystem::path(g_cacheFile))
        g_cacheConnection = db;
    // Any other result would make the sqlite3_open that triggered the callback fail.
    return SQLITE_OK;
}

// Gives the first column of the last row as text. NULL, no rows and a failed statement all give an
// empty string, so a comparison with an expected value fails in each of these cases.
std::string QueryText(sqlite3* db, const char* sql)
{
    std::string text;
    sqlite3_exec(
        db, sql,
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            // Zero lets the query go on; any other value would abort it.
            return 0;
        },
        &text, nullptr);
    return text;
}

TEST_F(DirectoryOnBus, ARefreshTheCacheCannotHoldFailsAndKeepsTheEarlierRows)
{
    // The cache is opened again, its connection caught.
    g_cacheFile = TheCache().path().string();
    // Registered only around the reopening, and cancelled straight after, so the test's own
    // sqlite3_open further down is not caught.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&CatchCacheConnection));
    // Closing and opening happen on the engine's thread, the one that uses the cache, so no engine
    // call can meet it half closed.
    RunOnEngine([&] {
        TheCache().Close();
        TheCache().Open();
    });
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&CatchCacheConnection));
    sqlite3* engine = g_cacheConnection.exchange(nullptr);
    ASSERT_NE(engine, nullptr);

    ctl::XMLDocument small;
    AddPeople(small, kPeople);
    Deliver(&APIAdapter::NotifyRefreshPublicAddressBook, small);
    // Waiting for the event makes sure the five rows are stored before the file is measured and
    // capped.
    const auto stored = events_.Next();
    ASSERT_EQ(stored.member, "OnRefreshPublicAddressBook");
    ASSERT_TRUE(stored.succeeded);
    Remote book = Get("PublicAddressBook");
    ASSERT_EQ(book.Get<std::int32_t>(PublicBook, "Count"), 5);

    // The file may not grow, and has no free pages left: a book many times
    // larger cannot be written.
    ASSERT_EQ(sqlite3_exec(engine, "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string pages = QueryText(engine, "PRAGMA page_count");
    ASSERT_EQ(QueryText(engine, ("PRAGMA max_page_count = " + pages).c_str()), pages);
    std::vector<Person> crowd;
    // About 112 characters of id, names and address for each person, some 22 KB in all, far more
    // than the space that deleting five short rows would free.
    for (int i = 1; i <= 200; ++i)
        crowd.push_back({i, "Somebody", "With a rather long last name", "somebody.with.a.long.address@example.com"});
    ctl::XMLDocument large;
    AddPeople(large, crowd);
    Deliver(&APIAdapter::NotifyRefreshPublicAddressBook, large);
    // A failed store still produces the usual event, so a client waiting for its refresh is not
    // left waiting.
    const auto failed = events_.Next();
    EXPECT_EQ(failed.member, "OnRefreshPublicAddressBook");
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.code, 19);
    EXPECT_EQ(failed.text, "The local cache could not be updated. The earlier data is kept.");

    // The earlier book is whole, in the objects and in the file.
    EXPECT_EQ(book.Get<std::int32_t>(PublicBook, "Count"), 5);
    // A second connection sees only what is committed in the file, so this checks the stored rows
    // independently of the engine's objects.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(TheCache().path().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(QueryText(db, "PRAGMA integrity_check"), "ok");
    // Public entries have EntryType 1; private ones have 2.
    EXPECT_EQ(QueryText(db, "SELECT COUNT(*) FROM AddressBook WHERE EntryType = 1"), "5");
    sqlite3_close(db);
}

TEST_F(DirectoryOnBus, OnlineStatesReachTheBookBeforeTheirEvent)
{
    ctl::XMLDocument answer;
    AddPeople(answer, kPeople);
    ASSERT_TRUE(TheCache().WriteAddressBook(NoUser, answer));
    // Without a book the states go to the cache only, and nothing is fired.
    auto* early = Notification(1);
    // Should this answer wrongly fire an event, it would be first in line, and the Next() below
    // would take it in place of Anna's and fail.
    early->SetValue("USER.COUNT", std::uint32_t{3});
    early->SetValue("USER.DATA", ctl::MemoryBuffer("\0", 1));
    module_.Adapter().NotifyOnlineStatusChanged(early);
    // The book may be made only after this; otherwise the answer could still be queued and find a
    // book to update.
    RunOnEngine([] {});  // the root has taken it
    Remote book = Get("PublicAddressBook");

    // One record: the user's id in memory order, then the state (2, online).
    ctl::GlobalUniqueId anna;
    anna.FromString(UserId(3).c_str());
    ctl::MemoryBuffer states;
    // One record is 18 bytes: 16 for the id and 2 for the state, with nothing between records.
    states << anna << std::uint16_t{2};
    auto* single = Notification(1);
    single->SetValue("USER.COUNT", std::uint32_t{1});
    single->SetValue("USER.DATA", states);
    module_.Adapter().NotifyOnlineStatusChanged(single);
    const auto event = events_.Next();
    EXPECT_EQ(event.member, "OnOnlineStatusChanged");
    EXPECT_TRUE(event.succeeded);
    EXPECT_EQ(event.text, UserId(3));
    // Read with no further wait: were the event sent before the book was updated, this could still
    // show the old state. Row 1 is Anna in the order by first name.
    Remote user(client_, Item(book, PublicBook, "GetUser", 1));
    EXPECT_EQ(user.Get<std::int32_t>(UserFace, "OnlineStatus"), 2);

    auto* many = Notification(1);
    many->SetValue("USER.COUNT", std::uint32_t{2});
    // Appended to the first record, so the buffer now holds 36 bytes: Anna online, then Anna
    // offline. With more than one record the event names no user, and its flag is false although
    // nothing failed.
    states << anna << std::uint16_t{1};
    many->SetValue("USER.DATA", states);
    module_.Adapter().NotifyOnlineStatusChanged(many);
    const auto several = events_.Next();
    EXPECT_EQ(several.member, "OnOnlineStatusChanged");
    EXPECT_FALSE(several.succeeded);
    EXPECT_EQ(several.text, "");
}

TEST_F(DirectoryOnBus, SortKeepsItsOrderThroughRefreshesAndRefusesUnknownOrders)
{
    ctl::XMLDocument answer;
    AddPeople(answer, kPeople);
    ASSERT_TRUE(TheCache().WriteAddressBook(NoUser, answer));
    Remote book = Get("PublicAddressBook");
    EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 4), "Dora");

    // Order 1 is by first name, 2 by last name and 3 by e-mail.
    EXPECT_TRUE(book.Call<bool>(PublicBook, "Sort", std::int32_t{2}));
    EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 1), "Erin");  // Adams
    EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 3), "Dora");  // Cole

    // An order the cache cannot read is refused and the rows stay as they were.
    for (std::int32_t sort : {0, 4, 6, -1, 1000}) {
        EXPECT_FALSE(book.Call<bool>(PublicBook, "Sort", sort)) << sort;
        EXPECT_EQ(book.Get<std::int32_t>(PublicBook, "Count"), 5) << sort;
        EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 2), "Carl") << sort;  // Baker
    }

    // A refresh answer reloads in the order of the last sort, before the event.
    ctl::XMLDocument fresh;
    // By last name this is Zoe, Erin, Carl; by first name it would be Carl, Erin, Zoe. Zoe in row
    // 1 thus shows that the reload kept the sort. The answer also replaces the old rows: 5 become
    // 3.
    AddPeople(fresh, {{6, "Zoe", "Aaron", "z@x"}, {1, "Erin", "Adams", "a@x"}, {2, "Carl", "Baker", "e@x"}});
    Deliver(&APIAdapter::NotifyRefreshPublicAddressBook, fresh);
    const auto event = events_.Next();
    EXPECT_EQ(event.member, "OnRefreshPublicAddressBook");
    EXPECT_TRUE(event.succeeded);
    EXPECT_EQ(book.Get<std::int32_t>(PublicBook, "Count"), 3);
    EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 1), "Zoe");
    EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 3), "Carl");

    // By e-mail.
    EXPECT_TRUE(book.Call<bool>(PublicBook, "Sort", std::int32_t{3}));
    EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 1), "Erin");
}

TEST_F(DirectoryOnBus, RefreshesGoToTheShellAndComeBackAsEvents)
{
    Remote book = Get("PublicAddressBook");
    Remote groups = Get("ContactCenterGroups");
    Remote inbox = Get("Inbox");
    // Not signed in: each request comes back refused (code 8).
    const std::vector<std::tuple<Remote*, const char*, const char*>> refreshes = {
        {&book, PublicBook, "OnRefreshPublicAddressBook"},
        {&groups, GroupsFace, "OnRefreshContactCenterGroups"},
        {&inbox, InboxFace, "OnRefreshInbox"},
    };
    // Taken before the requests, so that the time the inbox sends must lie between this and a
    // second reading afterwards.
    const double before = LocalNow();
    // The event is taken before the next request goes out, so each one is matched with its own
    // object. Refresh returning false does not mean that no event follows.
    for (const auto& [object, face, expected] : refreshes) {
        EXPECT_FALSE(object->Call<bool>(face, "Refresh"));
        const auto event = events_.Next();
        EXPECT_EQ(event.member, expected);
        EXPECT_FALSE(event.succeeded);
        EXPECT_EQ(event.code, 8);
    }
    // The inbox asks from its last refresh (none without options) up to now.
    const auto requests = recorder_.Requests();
    // Three refreshes were made, but only the inbox's is recorded.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, "0 0");
    const double now = DateOfText(requests[0].second);
    // One second of slack on each side, since LocalNow counts whole seconds and a date kept as a
    // double may round.
    EXPECT_GE(now, before - 1.0 / 86400);
    EXPECT_LE(now, LocalNow() + 1.0 / 86400);

    inbox.Do(InboxFace, "SendMessage", UserId(2), std::string("subject"), std::string("body"));
    const auto sent = events_.Next();
    EXPECT_EQ(sent.member, "OnSendMessage");
    EXPECT_EQ(sent.code, 8);
}

TEST_F(DirectoryOnBus, DepartmentsAndGroupsHandOutSnapshotsWithTheirMembers)
{
    ctl::XMLDocument book;
    AddPeople(book, kPeople);
    // Given against the order by caption, and the members of Sales against the order by first
    // name, so the checks below show sorting and not the order of writing.
    AddGroups(book, "DEP", {{7, "Sales", {2, 5, 1}}, {3, "Empty", {}}});
    ASSERT_TRUE(TheCache().WriteAddressBook(NoUser, book));
    ctl::XMLDocument agents;
    AddPeople(agents, kPeople);
    AddGroups(agents, "GR", {{11, "Support", {4, 3}}});
    ASSERT_TRUE(TheCache().WriteContactCenterGroups(NoUser, agents));

    Remote departments = Get("Departments");
    ASSERT_EQ(departments.Get<std::int32_t>(DepartmentsFace, "Count"), 2);
    EXPECT_EQ(Item(departments, DepartmentsFace, "GetDepartment", 0), "/");
    EXPECT_EQ(Item(departments, DepartmentsFace, "GetDepartment", 3), "/");
    // By caption: "Empty" first.
    Remote empty(client_, Item(departments, DepartmentsFace, "GetDepartment", 1));
    EXPECT_EQ(empty.Get<std::string>(DepartmentFace, "Caption"), "Empty");
    EXPECT_EQ(empty.Get<std::int32_t>(DepartmentFace, "Count"), 0);
    EXPECT_EQ(Item(empty, DepartmentFace, "GetUser", 1), "/");
    Remote sales(client_, Item(departments, DepartmentsFace, "GetDepartment", 2));
    EXPECT_EQ(sales.Get<std::int32_t>(DepartmentFace, "DepartmentID"), 7);
    EXPECT_EQ(sales.Get<std::string>(DepartmentFace, "Description"), "Sales desk");
    ASSERT_EQ(sales.Get<std::int32_t>(DepartmentFace, "Count"), 3);
    // Members 2, 5 and 1 are Carl, Bert and Erin; by first name they become Bert, Carl, Erin.
    EXPECT_EQ(FirstNameAt(sales, DepartmentFace, "GetUser", 3), "Erin");
    EXPECT_EQ(FirstNameAt(sales, DepartmentFace, "GetUser", 1), "Bert");
    // A department refuses both calls. Order 2 would have put Erin Adams first, so Bert in row 1
    // afterwards shows that nothing moved.
    EXPECT_FALSE(sales.Call<bool>(DepartmentFace, "Sort", std::int32_t{2}));
    EXPECT_FALSE(sales.Call<bool>(DepartmentFace, "Refresh"));
    EXPECT_EQ(FirstNameAt(sales, DepartmentFace, "GetUser", 1), "Bert");

    Remote groups = Get("ContactCenterGroups");
    ASSERT_EQ(groups.Get<std::int32_t>(GroupsFace, "Count"), 1);
    EXPECT_EQ(Item(groups, GroupsFace, "GetContactCenterGroup", 2), "/");
    Remote support(client_, Item(groups, GroupsFace, "GetContactCenterGroup", 1));
    EXPECT_EQ(support.Get<std::int32_t>(GroupFace, "GroupID"), 11);
    EXPECT_EQ(support.Get<std::string>(GroupFace, "Caption"), "Support");
    ASSERT_EQ(support.Get<std::int32_t>(GroupFace, "Count"), 2);
    // Members 4 and 3 are Dora and Anna, so Dora comes second.
    EXPECT_EQ(FirstNameAt(support, GroupFace, "GetAgent", 2), "Dora");
    EXPECT_EQ(Item(support, GroupFace, "GetAgent", 3), "/");
    // Agents carry no online status.
    Remote agent(client_, Item(support, GroupFace, "GetAgent", 1));
    // 0 stands for no status at all, as distinct from 1, offline.
    EXPECT_EQ(agent.Get<std::int32_t>(UserFace, "OnlineStatus"), 0);

    // A refresh changes the collections, never the snapshots handed out.
    ctl::XMLDocument fewer;
    AddPeople(fewer, kPeople);
    AddGroups(fewer, "DEP", {{7, "Sales", {2}}});
    Deliver(&APIAdapter::NotifyRefreshPublicAddressBook, fewer);
    // The event has to be awaited first, as the collections are reloaded by the time it comes.
    ASSERT_EQ(events_.Next().member, "OnRefreshPublicAddressBook");
    EXPECT_EQ(departments.Get<std::int32_t>(DepartmentsFace, "Count"), 1);
    // The new Sales has one member, but the object handed out earlier keeps its three; only an
    // item fetched after the refresh shows the change.
    EXPECT_EQ(sales.Get<std::int32_t>(DepartmentFace, "Count"), 3);
    EXPECT_EQ(FirstNameAt(sales, DepartmentFace, "GetUser", 3), "Erin");
    Remote fresh(client_, Item(departments, DepartmentsFace, "GetDepartment", 1));
    EXPECT_EQ(fresh.Get<std::int32_t>(DepartmentFace, "Count"), 1);
}

TEST_F(DirectoryOnBus, PrivateBookReadsItsEntriesByLastNameFromTheCache)
{
    // Nothing the servers send writes private entries: they are put in directly.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(TheCache().path().c_str(), &db), SQLITE_OK);
    // The owner is the id of a root that is not signed in, the one whose book is read below, and
    // EntryType 2 makes the rows private.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO AddressBook(UserID, OwnerID, EntryType, FirstName, LastName, EMail1, "
                           "OnlineStatus) VALUES"
                           "('00000000-0000-0000-0000-000000000008', '00000000-0000-0000-0000-000000000000', 2, "
                           "'Amy', 'Zeller', 'b@x', 2),"
                           "('00000000-0000-0000-0000-000000000009', '00000000-0000-0000-0000-000000000000', 2, "
                           "'Zack', 'Abel', 'a@x', 2)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    Remote book = Get("PrivateAddressBook");
    ASSERT_EQ(book.Get<std::int32_t>(PrivateBook, "Count"), 2);
    // Zack Abel comes before Amy Zeller by last name, the reverse of the order by first name, so
    // row 1 tells which sort is in force.
    EXPECT_EQ(FirstNameAt(book, PrivateBook, "GetUser", 1), "Zack");
    Remote amy(client_, Item(book, PrivateBook, "GetUser", 2));
    // The row was stored with state 2, yet a private entry shows 0: the stored state is not handed
    // out.
    EXPECT_EQ(amy.Get<std::int32_t>(UserFace, "OnlineStatus"), 0);
    EXPECT_TRUE(book.Call<bool>(PrivateBook, "Sort", std::int32_t{1}));
    EXPECT_EQ(FirstNameAt(book, PrivateBook, "GetUser", 1), "Amy");
    EXPECT_FALSE(book.Call<bool>(PrivateBook, "Sort", std::int32_t{5}));
    // Unlike the public book's, this refresh succeeds without a sign-in, and no event is awaited
    // before the rows are read. The sort by first name survives it.
    EXPECT_TRUE(book.Call<bool>(PrivateBook, "Refresh"));
    EXPECT_EQ(FirstNameAt(book, PrivateBook, "GetUser", 1), "Amy");
}

TEST_F(DirectoryOnBus, InboxShowsItsItemTypesAndWritesTheReadMarkThrough)
{
    // Types 1 to 3 (meetings) and 10 (contact-center calls) are not shown.
    const std::vector<Message> messages = {
        {101, 11, "note", "45000.5"},   {102, 4, "busy", "45000.25"}, {103, 10, "center", "45000.1"},
        {104, 1, "meeting", "45000.2"}, {105, 9, "out", "45000.75"},  {106, 3, "reject", "45000.3"},
    };
    ASSERT_TRUE(TheCache().WriteInbox(NoUser, InboxAnswer(messages)));

    Remote inbox = Get("Inbox");
    // Of the six, 103 (type 10), 104 (type 1) and 106 (type 3) are left out, leaving 102, 101 and
    // 105.
    ASSERT_EQ(inbox.Get<std::int32_t>(InboxFace, "Count"), 3);
    EXPECT_EQ(Item(inbox, InboxFace, "GetMessage", 0), "/");
    EXPECT_EQ(Item(inbox, InboxFace, "GetMessage", 4), "/");

    // By received time: 102, 101, 105.
    Remote busy(client_, Item(inbox, InboxFace, "GetMessage", 1));
    EXPECT_EQ(busy.Get<std::int32_t>(MessageFace, "MessageID"), 102);
    EXPECT_EQ(busy.Get<std::int32_t>(MessageFace, "ItemType"), 4);
    EXPECT_EQ(busy.Get<std::string>(MessageFace, "Subject"), "busy");
    EXPECT_EQ(busy.Get<std::string>(MessageFace, "From"), "Sender");
    EXPECT_EQ(busy.Get<std::string>(MessageFace, "FromID"), UserId(102));
    // The answer carries no importance, so it reads as 0.
    EXPECT_EQ(busy.Get<std::int32_t>(MessageFace, "Importance"), 0);
    EXPECT_EQ(busy.Get<std::int32_t>(MessageFace, "ContactDuration"), 1020);
    // The message was received at 45000.25 UTC. The loose bound leaves 1.25 days, more than any
    // zone offset, so the test does not depend on where it runs.
    EXPECT_GT(busy.Get<double>(MessageFace, "Received"), 44999.0);
    EXPECT_EQ(busy.Get<std::string>(MessageFace, "Body"), "body of busy");
    EXPECT_FALSE(busy.Get<bool>(MessageFace, "IsRead"));
    Remote out(client_, Item(inbox, InboxFace, "GetMessage", 3));
    EXPECT_EQ(out.Get<std::int32_t>(MessageFace, "MessageID"), 105);

    // The mark goes to the cache and the inbox reloads: the same index now
    // gives a message that is read.
    busy.Set(MessageFace, "IsRead", true);
    EXPECT_TRUE(busy.Get<bool>(MessageFace, "IsRead"));
    // A second object for the same row, so this reads the reloaded inbox and not the object on
    // which the mark was set.
    Remote again(client_, Item(inbox, InboxFace, "GetMessage", 1));
    EXPECT_TRUE(again.Get<bool>(MessageFace, "IsRead"));

    // Deleting leaves the message object, whose body is then gone.
    EXPECT_TRUE(inbox.Call<bool>(InboxFace, "DeleteMessage", std::int32_t{102}));
    EXPECT_EQ(inbox.Get<std::int32_t>(InboxFace, "Count"), 2);
    EXPECT_EQ(busy.Get<std::int32_t>(MessageFace, "MessageID"), 102);
    // The id above still comes from the object itself, but the body needs the deleted row, so
    // reading it fails.
    EXPECT_EQ(ErrorOf([&] { busy.Get<std::string>(MessageFace, "Body"); }), EngineError("E_FAIL"));
    Remote first(client_, Item(inbox, InboxFace, "GetMessage", 1));
    EXPECT_EQ(first.Get<std::int32_t>(MessageFace, "MessageID"), 101);

    // A refresh answer reloads the rows before its event.
    Deliver(&APIAdapter::NotifyRefreshInbox, InboxAnswer({{107, 8, "in", "45001.0"}}));
    ASSERT_EQ(events_.Next().member, "OnRefreshInbox");
    EXPECT_EQ(inbox.Get<std::int32_t>(InboxFace, "Count"), 3);
    Remote latest(client_, Item(inbox, InboxFace, "GetMessage", 3));
    EXPECT_EQ(latest.Get<std::int32_t>(MessageFace, "MessageID"), 107);
}

TEST_F(DirectoryOnBus, OnlyTheHolderCallsAnObjectAndItsItemsOutliveTheRoot)
{
    ctl::XMLDocument answer;
    AddPeople(answer, kPeople);
    ASSERT_TRUE(TheCache().WriteAddressBook(NoUser, answer));
    ASSERT_TRUE(TheCache().WriteInbox(NoUser, InboxAnswer({{101, 11, "note", "45000.5"}})));
    Remote book = Get("PublicAddressBook");
    Remote inbox = Get("Inbox");

    Remote message(client_, Item(inbox, InboxFace, "GetMessage", 1));

    // A second client has its own connection and so its own name on the bus, which is what the
    // engine tells callers apart by.
    BusClient stranger;
    Remote foreign(stranger, book.Path());
    EXPECT_EQ(ErrorOf([&] { foreign.Call<sdbus::ObjectPath>(PublicBook, "GetUser", std::int32_t{1}); }),
              EngineError("E_ACCESSDENIED"));
    // A stranger's Release has to be refused too, or it could take the object away from its
    // holder.
    EXPECT_EQ(ErrorOf([&] { foreign.Do(bustest::Unknown, "Release"); }), EngineError("E_ACCESSDENIED"));
    // Right after a call of the holder, a stranger's write is still the stranger's.
    Remote foreignMessage(stranger, message.Path());
    EXPECT_FALSE(message.Get<bool>(MessageFace, "IsRead"));
    // This call of the holder comes directly before the stranger's write, so an engine that judged
    // the write by the previous caller would let it through.
    EXPECT_EQ(Item(inbox, InboxFace, "GetMessage", 2), "/");
    EXPECT_EQ(ErrorOf([&] { foreignMessage.Set(MessageFace, "IsRead", true); }), EngineError("E_ACCESSDENIED"));
    EXPECT_FALSE(message.Get<bool>(MessageFace, "IsRead"));

    // The root goes while the client still holds its book: the book answers
    // what needs no root and refuses what does.
    Remote user(client_, Item(book, PublicBook, "GetUser", 2));
    root_->Do(bustest::Unknown, "Release");
    RunOnEngine([] {});  // the released root is gone once its call is served
    EXPECT_EQ(book.Get<std::int32_t>(PublicBook, "Count"), 5);
    EXPECT_EQ(FirstNameAt(book, PublicBook, "GetUser", 5), "Erin");
    // Sorting needs the root and fails with an error, while Refresh only returns false; counting
    // and fetching rows go on working.
    EXPECT_EQ(ErrorOf([&] { book.Call<bool>(PublicBook, "Sort", std::int32_t{2}); }), EngineError("E_POINTER"));
    EXPECT_FALSE(book.Call<bool>(PublicBook, "Refresh"));
    EXPECT_FALSE(inbox.Call<bool>(InboxFace, "Refresh"));
    EXPECT_EQ(user.Get<std::string>(UserFace, "FirstName"), "Bert");
    book.Do(bustest::Unknown, "Release");
    RunOnEngine([] {});
    // The holder's release was the last one, so the path is no longer served and the bus's
    // standard error comes back, not one of the engine's.
    EXPECT_EQ(ErrorOf([&] { book.Get<std::int32_t>(PublicBook, "Count"); }), "org.freedesktop.DBus.Error.UnknownObject");
}

}  // namespace

}  // namespace corvex
