// The sign-in, status, user-data and sharing objects served on the test's bus,
// with the shell's routes observed through a fake directory and a fake home
// connection: what each member hands the shell is what these tests read.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "BusClient.h"
#include "EngineOnBus.h"
#include "corvex/cache/Recordset.h"
#include "ctl/Win32Registry.h"
#include "ctl/XMLDocument.h"
#include "corvex/shell/ApplicationSharing.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/HomeConnection.h"
#include "corvex/shell/SecuredOptions.h"
#include "corvex/shell/ShellConnection.h"
#include "corvex/shell/ShellWebAccess.h"
#include "corvex/shell/UserData.h"

namespace corvex {

namespace {

using namespace std::chrono_literals;
using bustest::EngineOnBus;
using bustest::EventListener;
using bustest::BusClient;
using bustest::EngineError;
using bustest::ErrorOf;

constexpr const char* HomeInterface = "com.velmora.CorvexAPI.IHomeConnection";
constexpr const char* OptionsInterface = "com.velmora.CorvexAPI.ISecuredOptions";
constexpr const char* StatusInterface = "com.velmora.CorvexAPI.IStatus";
constexpr const char* ContactInterface = "com.velmora.CorvexAPI.IContactCenter";
constexpr const char* CommunicationInterface = "com.velmora.CorvexAPI.ICommunicationCenter";
constexpr const char* UserInterface = "com.velmora.CorvexAPI.IUserData";
constexpr const char* SharingInterface = "com.velmora.CorvexAPI.IApplicationSharing";

// MD5 then SHA-1 of "secret1", made with the openssl command line.
constexpr const char* Secret1Digest = "5S0RlXwAcbL4OXuE61f8IEAO/PGbgnra07ObwgMb4YBAlvTS";

// What reached the shell's routes: the fake directory's site lookups and the
// fake home connection's operations, each with its document.
class Routes {
public:
    // The document is shared so that a Sent can be copied out of the list freely. It is null for
    // the UIReady and Busy entries, which carry no request; Value and Has dereference it, so they
    // may be asked only of entries that came with a document.
    struct Sent {
        std::string what;
        std::shared_ptr<ctl::XMLDocument> document;
        // Reads any value as text, whatever type it was set with, so a test compares strings: a
        // bandwidth of 64000 is expected as "64000". A key that is not in the document throws
        // ctl::XMLException, which ends the test as a failure unless Has catches it.
        std::string Value(const char* key) const
        {
            ctl::String value;
            document->GetValue(key, value);
            return value;
        }
        // Tells an absent key from an empty value by whether the read throws; a key that holds ""
        // still counts as present.
        bool Has(const char* key) const
        {
            try {
                Value(key);
                return true;
            } catch (const ctl::XMLException&) {
                return false;
            }
        }
    };

    // Takes ownership of the document, so a caller must hand over a heap object that nobody else
    // deletes, or null. The lock lets the shell add entries while the test's own thread takes
    // them.
    void Add(std::string what, ctl::XMLDocument* document)
    {
        std::lock_guard<std::mutex> guard(lock_);
        sent_.push_back({std::move(what), std::shared_ptr<ctl::XMLDocument>(document)});
    }
    // Empties the list as it returns it, so each call yields only what arrived since the one
    // before. Tests use this to throw away the traffic of their setup before they count their own.
    std::vector<Sent> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(sent_, {});
    }

private:
    std::mutex lock_;
    std::vector<Sent> sent_;
};

const char* RouteName(ShellConnection::Route route)
{
    using R = ShellConnection::Route;
    // The names become the text of Sent::what, which the tests compare. A route without a case
    // here is recorded as "other", so a test for a new route needs a new case first.
    switch (route) {
    case R::ChangePassword: return "ChangePassword";
    case R::CenterRequest: return "CenterRequest";
    case R::SendStatus: return "SendStatus";
    case R::SendRequest: return "SendRequest";
    case R::StartGlimra: return "StartGlimra";
    case R::GlimraStopRequest: return "GlimraStopRequest";
    case R::JoinGlimra: return "JoinGlimra";
    case R::MediaRequest: return "MediaRequest";
    case R::ChangeGlimraParams: return "ChangeGlimraParams";
    default: return "other";
    }
}

// Stands in for the network side of the home connection: instead of sending, it records each
// operation in the Routes it refers to, which must therefore outlive it. The request documents are
// handed on to Routes, which then owns them.
class FakeConnection : public ShellConnection {
public:
    FakeConnection(Routes& routes, std::uint32_t connectionId) : routes_(routes), connectionId_(connectionId) {}
    std::uint32_t ConnectionId() const override { return connectionId_; }
    std::int32_t SiteId() const override { return 7; }
    ctl::GlobalUniqueId UserId() const override { return {}; }
    void Take(Route route, ctl::XMLDocument* request) override { routes_.Add(RouteName(route), request); }
    void OnResult(std::int32_t) override {}
    // The flag is made part of the name because there is no document to hold it: SetBusy(true) is
    // recorded as "Busy 1" with a null document.
    void SetUIReady(bool ready) override { routes_.Add(ready ? "UIReady 1" : "UIReady 0", nullptr); }
    void SetBusy(bool busy) override { routes_.Add(busy ? "Busy 1" : "Busy 0", nullptr); }
    // The address, ports and site are ignored; only the request is kept, as that is where the user
    // name and digest travel.
    void LogIn(const ctl::String&, std::uint16_t, std::uint16_t, std::int32_t, ctl::XMLDocument* request) override
    {
        routes_.Add("LogIn", request);
    }
    void Stop() override {}

private:
    Routes& routes_;
    std::uint32_t connectionId_;
};

// The directory: every site is found at once, as the web worker would answer.
class FakeDirectory : public ShellWebAccess {
public:
    FakeDirectory(Routes& routes, CorvexShell& shell) : routes_(routes), shell_(shell) {}
    bool Start() override { return true; }
    void Stop() override {}
    // Answers inside the call itself, so by the time a client's LogIn returns, both the lookup and
    // the sign-in that follows from it have been recorded.
    void FindGatekeeper(const ctl::String&, ctl::XMLDocument* request) override
    {
        // A copy is recorded because the request itself goes on into the shell; recording the
        // pointer would give the document two owners. It is also recorded before OnSiteData runs,
        // which is what puts "FindGatekeeper" ahead of "LogIn" in the list.
        routes_.Add("FindGatekeeper", new ctl::XMLDocument(*request));
        // The answer lives on the stack, so it is valid for the shell only during the OnSiteData
        // call.
        ctl::XMLDocument answer;
        answer.SetValue("GK.IP", "127.0.0.1");
        answer.SetValue("GK.CAPT", "Gatekeeper");
        answer.SetValue("GK.TUNNEL", std::uint16_t{0});
        answer.SetValue("GK.INITIAL", std::uint16_t{1719});
        // The same site id that FakeConnection::SiteId reports.
        answer.SetValue("SITE.ID", std::int32_t{7});
        shell_.OnSiteData(true, &answer, request);
    }
    // The request belongs to the callee here, so the lookups these tests do not use still have to
    // delete it.
    void GetPublicAddressBook(std::int32_t, ctl::XMLDocument* request) override { delete request; }
    void GetAgents(std::int32_t, ctl::XMLDocument* request) override { delete request; }
    void PostMessage(const ctl::GlobalUniqueId&, const ctl::GlobalUniqueId&, const ctl::String&, const ctl::String&,
                     ctl::XMLDocument* request) override
    {
        delete request;
    }
    void GetInboxMessages(const ctl::GlobalUniqueId&, double, ctl::XMLDocument* request) override { delete request; }

private:
    Routes& routes_;
    CorvexShell& shell_;
};

// The sharing object's conference manager.
class FakeManager final : public ApplicationSharing::Manager {
public:
    // Filled in by the test before the sharing object is made; the ids end up in the requests the
    // sharing object sends, where CON.ID is checked against them.
    std::uint32_t clientId = 0;
    std::uint32_t connectionId = 0;
    ctl::GlobalUniqueId userId;
    void GetIds(std::uint32_t& cx, std::uint32_t& con) override
    {
        cx = clientId;
        con = connectionId;
    }
    void CopyUserId(ctl::GlobalUniqueId& id) override { id = userId; }
};

// Runs the engine on a bus with its outer edges replaced by fakes. A usual test calls OpenRoot,
// signs in with LogIn and plays the server with Answer, then acts as a client through D-Bus
// proxies and reads what the shell sent from routes_. State that no interface shows, such as the
// stored credential, is read by tasks run on the engine through RunOnEngine.
class SignInObjects : public EngineOnBus {
protected:
    // Puts the fakes in place before the adapter starts and before a client can call, so that no
    // request finds the shell without them.
    void BeforeServing(platform::automation::Server& server) override
    {
        server.RegisterClass("CorvexAPI.SecuredOptions", [this](platform::automation::Server& bus) {
            return SecuredOptions::Create(bus, module_);
        });
        CorvexShell& shell = module_.Shell();
        directory_ = std::make_unique<FakeDirectory>(routes_, shell);
        // The shell gets a plain pointer; the fixture keeps the ownership and must keep the
        // directory alive as long as the shell may use it.
        shell.SetWebAccess(directory_.get());
        // Each connection the shell asks for reports the id the shell chose for it, and all of
        // them record into the same routes_.
        shell.SetConnectionFactory([this](std::uint32_t, std::uint32_t conId, CorvexShell&) {
            return new FakeConnection(routes_, conId);
        });
        // Accepts whatever sharing parameters it is given, so no real sharing component is needed.
        shell.SetSharingParams([](bool, std::uint32_t) { return true; });
        module_.Adapter().Start();
    }

    void TearDown() override
    {
        // The sharing object was also handed to the client, so dropping the fixture's reference
        // need not end it. It is detached first so that it no longer refers to the manager, which
        // goes with the fixture. Both steps run on the engine, where the object was made.
        RunOnEngine([this] {
            if (sharing_)
                sharing_->DetachManager();
            sharing_.Reset();
        });
        EngineOnBus::TearDown();
        module_.Adapter().Stop();
    }

    // The proxy uses client_'s connection, so the service sees the call as coming from that
    // client; the tests on refused calls rest on this. An error reply is thrown as sdbus::Error.
    void Call(const std::string& path, const char* interface, const char* member)
    {
        auto object = sdbus::createProxy(client_.Connection(), engine_server::BusName, path);
        object->callMethod(member).onInterface(interface);
    }
    sdbus::ObjectPath GetObject(const std::string& path, const char* interface, const char* member)
    {
        auto object = sdbus::createProxy(client_.Connection(), engine_server::BusName, path);
        sdbus::ObjectPath result;
        object->callMethod(member).onInterface(interface).storeResultsTo(result);
        return result;
    }
    // T has to match the D-Bus type of the property exactly, since a variant does not convert:
    // reading an int32 property as bool throws instead of giving true or false.
    template <typename T>
    T Read(const std::string& path, const char* interface, const char* property)
    {
        auto object = sdbus::createProxy(client_.Connection(), engine_server::BusName, path);
        return object->getProperty(property).onInterface(interface).get<T>();
    }
    // Takes the client as an argument, unlike Read, so that a test can try a put as somebody who
    // does not hold the object. T fixes the type sent, which is why callers spell out std::int32_t
    // and std::string.
    template <typename T>
    void Write(BusClient& client, const std::string& path, const char* interface, const char* property, T value)
    {
        auto object = sdbus::createProxy(client.Connection(), engine_server::BusName, path);
        object->setProperty(property).onInterface(interface).toValue(value);
    }

    // A root object and its home connection for the client.
    void OpenRoot()
    {
        // LogIn needs home_, and RootId, ConnectionId and Answer need root_, so this has to come
        // before any of them.
        root_ = client_.CreateInstance("CorvexAPI.Corvex");
        home_ = client_.Get(root_, "HomeConnection");
    }
    std::string NewOptions(const std::string& user, const std::string& site, const std::string& password,
                           bool store)
    {
        // The options are made for client_, which then holds them; a sign-in with options that the
        // calling client does not hold is refused.
        const std::string options = client_.CreateInstance("CorvexAPI.SecuredOptions");
        Write(client_, options, OptionsInterface, "UserName", user);
        Write(client_, options, OptionsInterface, "Site", site);
        // With store false, the LogIn that uses these options deletes a stored credential straight
        // away. With store true, the credential is written only once the server accepts.
        Write(client_, options, OptionsInterface, "StorePassword", store);
        if (!password.empty())
            SetText(options, "UsePassword", password);
        return options;
    }
    void SetText(const std::string& path, const char* member, const std::string& text)
    {
        // Passwords are handed over by method calls, not by property puts as the user name and
        // site are.
        auto object = sdbus::createProxy(client_.Connection(), engine_server::BusName, path);
        object->callMethod(member).onInterface(OptionsInterface).withArguments(text);
    }
    // Starts a sign-in and returns when the shell has passed it to the fake connection. It is not
    // complete then: the server's verdict has to be supplied with Answer.
    void LogIn(const std::string& options)
    {
        auto object = sdbus::createProxy(client_.Connection(), engine_server::BusName, home_);
        // The reply carries a bool that the tests do not need; what was sent and the later event
        // say more.
        bool unused = false;
        object->callMethod("LogIn").onInterface(HomeInterface).withArguments(sdbus::ObjectPath(options)).storeResultsTo(
            unused);
    }
    // The object that FindCorvex returns is used only inside the lock and on the engine. It is
    // used without a null check, so the root object must still exist; a test that releases the
    // root has to ask for the id beforehand.
    std::uint32_t ConnectionId()
    {
        std::uint32_t id = 0;
        RunOnEngine([&] {
            ctl::ScopedLock guard(module_.Lock());
            id = module_.FindCorvex(RootId())->GetConnectionId();
        });
        return id;
    }
    // The last segment of the object path is the id: a path ending in "/12" gives 12. Before
    // OpenRoot the path is empty, and std::stoul throws on it.
    std::uint32_t RootId() const { return static_cast<std::uint32_t>(std::stoul(root_.substr(root_.rfind('/') + 1))); }

    // The sign-in answer for the root object, handled before this returns; a
    // success carries a whole profile but for the key left out.
    void Answer(std::int32_t result, const std::function<void(ctl::XMLDocument&)>& fill = {},
                const std::string& leftOut = {})
    {
        // Made on the heap because NotifyLogIn is handed the document, and it is not deleted here.
        auto* answer = new ctl::XMLDocument;
        // The two ids tell the shell which root object and which of its connections the answer is
        // for. The connection id is read afresh each time, as several sign-ins may follow one
        // another in a test.
        answer->SetValue("CX.ID", RootId());
        answer->SetValue("CON.ID", ConnectionId());
        answer->SetValue("RET.VAL", result);
        answer->SetValue("RET.DESC", result == 0 ? "" : "Refused.");
        if (result == 0) {
            // The values are written as text and converted when read: "-5" for USER.TZ comes back
            // from the TimeZone property as the number -5.
            std::vector<std::pair<std::string, std::string>> profile = {
                {"GK.CAPT", "Gatekeeper One"},
                {"SITE.NAME", "velmora"},
                {"USER.ID", "0000000A-0000-0000-0000-000000000001"},
                {"USER.TZ", "-5"},
                {"USER.NAT", "3"},
                {"APP.UPAV", "0"},
                {"CONT.MEMBER", "0"},
                {"COMM.MEMBER", "0"},
                {"USER.CHPWD", "0"},
            };
            // Each of these gets its own name without the "USER." prefix as its value, so
            // "USER.LNAME" holds "LNAME". A mix-up between two fields then shows in the value that
            // is read.
            for (const char* key : {"USER.FNAME", "USER.LNAME", "USER.ADDR", "USER.CITY", "USER.STATE", "USER.ZIP",
                                    "USER.COUNTRY", "USER.HPH", "USER.CPH", "USER.BPH", "USER.FAX", "USER.EML",
                                    "USER.BMSG", "USER.NAMSG"})
                profile.emplace_back(key, std::string(key).substr(5));
            // An empty leftOut equals no key, so by default the whole profile goes in. Only keys
            // of this list can be left out; the ids and RET values are set above regardless.
            for (const auto& [key, value] : profile)
                if (key != leftOut)
                    answer->SetValue(key.c_str(), value.c_str());
        }
        // Runs after the profile is in place, so it can replace defaults such as CONT.MEMBER "0"
        // as well as add keys.
        if (fill)
            fill(*answer);
        module_.Adapter().NotifyLogIn(answer);
        // The empty task waits its turn behind the notice. When it has run, the answer has been
        // handled, and the caller can check the outcome without polling.
        RunOnEngine([] {});
    }
    // An available member of the group "Support".
    static void ContactCenterMember(ctl::XMLDocument& answer)
    {
        // Replaces the "0" of the default profile. The function has the signature of Answer's
        // fill, so it can be passed as it stands or called from a larger one.
        answer.SetValue("CONT.MEMBER", true);
        answer.SetValue("CONT.AVAIL", true);
        answer.SetValue("CONT.AUTO", false);
        answer.SetValue("GR.CAPT", "Support");
        answer.SetValue("GR.DESC", "First line");
    }
    // Signs the client in with the options.
    void SignIn(const std::string& options)
    {
        // Taking the routes at the end discards the lookup and the LogIn entry, so that a test's
        // own count starts at zero.
        LogIn(options);
        Answer(0);
        routes_.Take();
    }

    ctl::String InstallationUserId()
    {
        ctl::String id;
        RunOnEngine([&] { id = SecuredOptions::InstallationUserId(); });
        return id;
    }
    // Gives the digest as text so that it can be compared with Secret1Digest, or "none" when
    // nothing is stored for the installation's user id.
    std::string StoredDigest()
    {
        std::string text = "none";
        RunOnEngine([&] {
            ctl::MemoryBuffer digest;
            if (module_.GetCache().ReadStoredPassword(SecuredOptions::InstallationUserId(), digest)) {
                ctl::XMLDocument document;
                // Setting the value as a buffer and reading it back as a string makes the document
                // do the conversion to text, the same form in which a digest travels as PWD.
                document.SetValue("D", digest);
                ctl::String value;
                document.GetValue("D", value);
                text = value;
            }
        });
        return text;
    }
    // Writes to the cache directly, without a sign-in, so that a test can begin with an older
    // credential. Its digest has to differ from that of the password used next, or a change could
    // not be seen.
    void StoreCredential(const char* password)
    {
        RunOnEngine([&] {
            module_.GetCache().StoreCredential(SecuredOptions::InstallationUserId(), "oldsite", "olduser",
                                               SecuredOptions::Digest(password));
        });
    }

    // Members are destroyed in reverse order, so routes_ outlives the directory that refers to it,
    // and manager_ outlives the reference in sharing_.
    Routes routes_;
    std::unique_ptr<FakeDirectory> directory_;
    std::unique_ptr<FakeManager> manager_;
    Counted<ApplicationSharing> sharing_;
    BusClient client_;
    std::string root_;
    std::string home_;
};

// Repeated reads must give the same object, and each read must be counted for the client.
TEST_F(SignInObjects, TheRootHandsOutOneOfEachConnection)
{
    OpenRoot();
    EXPECT_EQ(client_.Get(root_, "HomeConnection"), home_);
    const std::string outgoing = client_.Get(root_, "OutgoingConnection");
    EXPECT_EQ(client_.Get(root_, "OutgoingConnection"), outgoing);
    // Only the last path segment is compared, so the two connections must differ in their ids and
    // not just in the rest of the path.
    EXPECT_NE(outgoing.substr(outgoing.rfind('/')), home_.substr(home_.rfind('/')));
    // Each read gave the client one reference to give back.
    for (const std::string& path : {home_, home_, outgoing, outgoing})
        EXPECT_EQ(ErrorOf([&] { client_.Release(path); }), "") << path;
    // The outgoing connection was read twice and has been released twice, so this third release is
    // for a reference the client does not have.
    EXPECT_EQ(ErrorOf([&] { client_.Release(outgoing); }), EngineError("E_ACCESSDENIED"));
    // The root object still has them.
    EXPECT_EQ(client_.Get(root_, "HomeConnection"), home_);
}

TEST_F(SignInObjects, LogInSendsTheUserNameTheDigestAndTheSite)
{
    OpenRoot();
    LogIn(NewOptions("anna", "velmora", "secret1", false));
    const auto sent = routes_.Take();
    // One lookup and one sign-in: the fake directory answers at once, so both are there as soon as
    // LogIn returns.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].what, "FindGatekeeper");
    EXPECT_EQ(sent[0].Value("CX.ID"), std::to_string(RootId()));
    EXPECT_EQ(sent[0].Value("CON.ID"), std::to_string(ConnectionId()));
    EXPECT_EQ(sent[0].Value("RID"), "1");
    EXPECT_EQ(sent[0].Value("UID"), "anna");
    EXPECT_EQ(sent[0].Value("PWD"), Secret1Digest);
    EXPECT_EQ(sent[0].Value("SITE.NAME"), "velmora");
    // The shell made the home connection of the sign-in with the document.
    EXPECT_EQ(sent[1].what, "LogIn");
    EXPECT_EQ(sent[1].Value("PWD"), Secret1Digest);
}

TEST_F(SignInObjects, AnAcceptedSignInRemembersTheCredentialForTheNextStart)
{
    OpenRoot();
    // The credential is kept under this id, so without it the checks below would have nothing to
    // find.
    ASSERT_FALSE(InstallationUserId().empty());
    LogIn(NewOptions("anna", "velmora", "secret1", true));
    // Nothing is written before the server has accepted the password.
    EXPECT_EQ(StoredDigest(), "none");
    Answer(0);
    // The stored bytes are the same digest that was sent as PWD; the password itself does not
    // appear.
    EXPECT_EQ(StoredDigest(), Secret1Digest);
    routes_.Take();

    // New options find the remembered names and use the stored password.
    const std::string next = client_.CreateInstance("CorvexAPI.SecuredOptions");
    EXPECT_EQ(Read<std::string>(next, OptionsInterface, "UserName"), "anna");
    EXPECT_EQ(Read<std::string>(next, OptionsInterface, "Site"), "velmora");
    EXPECT_TRUE(Read<bool>(next, OptionsInterface, "StorePassword"));
    // Neither UsePassword nor UseStoredPassword has been called on these options, so the digest
    // sent can only come from the remembered credential.
    LogIn(next);
    const auto sent = routes_.Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].Value("PWD"), Secret1Digest);
}

TEST_F(SignInObjects, ARefusedSignInLeavesTheStoredCredentialAlone)
{
    OpenRoot();
    StoreCredential("oldpass");
    const std::string before = StoredDigest();
    // Makes sure there is something to lose: if both reads gave "none", the comparison at the end
    // would hold without proving anything.
    ASSERT_NE(before, "none");
    LogIn(NewOptions("anna", "velmora", "wrong12", true));
    // A nonzero result, so Answer adds no profile. Although the options ask for the password to be
    // stored, the refused one must not replace the old one.
    Answer(6);
    EXPECT_EQ(StoredDigest(), before);
}

TEST_F(SignInObjects, NotRememberingDeletesTheStoredCredentialAtOnce)
{
    OpenRoot();
    StoreCredential("oldpass");
    // No Answer follows on purpose: forgetting does not wait for the server's verdict, while
    // remembering does.
    LogIn(NewOptions("anna", "velmora", "secret1", false));
    EXPECT_EQ(StoredDigest(), "none");
}

TEST_F(SignInObjects, AnEmptyDigestIsNeverStored)
{
    OpenRoot();
    // The stored password is asked for, and there is none.
    const std::string options = NewOptions("anna", "velmora", "", true);
    // Asking for a stored password where none exists is no error; it leads to a sign-in with an
    // empty PWD.
    Call(options, OptionsInterface, "UseStoredPassword");
    LogIn(options);
    const auto sent = routes_.Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].Value("PWD"), "");
    // The server accepts and the options ask for storing, which would normally write the
    // credential. The empty digest has to be held back, or it would later pass for a remembered
    // password.
    Answer(0);
    EXPECT_EQ(StoredDigest(), "none");
}

TEST_F(SignInObjects, TheStoredPasswordWithoutAnInstallationUserIdIsEmpty)
{
    OpenRoot();
    StoreCredential("oldpass");
    // Kept before the registry value is deleted, because the credential has to be looked up under
    // this id at the end.
    const ctl::String userId = InstallationUserId();
    RunOnEngine([] {
        ctl::Win32Registry(platform::registry::Root::CurrentUser).DeleteValue(Cache::UserIdKey, Cache::UserIdValue);
    });
    const std::string options = NewOptions("anna", "velmora", "", true);
    Call(options, OptionsInterface, "UseStoredPassword");
    LogIn(options);
    const auto sent = routes_.Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].Value("PWD"), "");
    Answer(0);
    // The credential of the installation's user id is untouched.
    RunOnEngine([&] {
        ctl::MemoryBuffer digest;
        // Uses the id kept from before; StoredDigest would ask for the installation's id again,
        // which has just been deleted.
        EXPECT_TRUE(module_.GetCache().ReadStoredPassword(userId, digest));
        // A digest is 16 bytes of MD5 followed by 20 bytes of SHA-1, 36 in all.
        EXPECT_EQ(digest.size, 36u);
    });
}

TEST_F(SignInObjects, VerifyNewPasswordChecksLengthAndMatch)
{
    struct Case {
        std::string next;
        std::string confirmed;
        std::int32_t code;
        std::string message;
    };
    const std::string invalid = "Password length must be between 6 and 30.";
    const std::string mismatch = "New password and confirmed password does not match.";
    // Lengths 5, 6, 30 and 31 show that both limits are inclusive. The last case differs in length
    // and in text, and expects the length error: the length check comes before the comparison and
    // covers the confirmed password too.
    const Case cases[] = {
        {"abcde", "abcde", VCInvalidLength, invalid},
        {"abcdef", "abcdef", VCSuccess, ""},
        {std::string(30, 'x'), std::string(30, 'x'), VCSuccess, ""},
        {std::string(31, 'x'), std::string(31, 'x'), VCInvalidLength, invalid},
        {"abcdef", "abcdeg", VCDoesntMatch, mismatch},
        {"abcdef", "abcde", VCInvalidLength, invalid},
    };
    // No root object and no sign-in are needed; the check is made by the options object alone.
    const std::string options = client_.CreateInstance("CorvexAPI.SecuredOptions");
    auto object = sdbus::createProxy(client_.Connection(), engine_server::BusName, options);
    for (const Case& test : cases) {
        // The same options object serves all the cases, so each put has to replace the text left
        // by the case before.
        SetText(options, "NewPassword", test.next);
        SetText(options, "ConfirmedPassword", test.confirmed);
        std::string message;
        std::int32_t code = -1;
        // The message comes first in the reply and the code second; storeResultsTo reads them in
        // that order.
        object->callMethod("VerifyNewPassword").onInterface(OptionsInterface).storeResultsTo(message, code);
        EXPECT_EQ(code, test.code) << test.next << " / " << test.confirmed;
        EXPECT_EQ(message, test.message) << test.next << " / " << test.confirmed;
    }
}

TEST_F(SignInObjects, ChangePasswordSendsTheNewDigestAndWhetherItWasVerified)
{
    OpenRoot();
    // Signing in with storing on leaves the digest of "secret1" in the cache, which matters for
    // the check on storing further down.
    SignIn(NewOptions("anna", "velmora", "secret1", true));
    const std::string options = client_.CreateInstance("CorvexAPI.SecuredOptions");
    // Set on the options passed to ChangePassword, since it is these that decide whether the new
    // password is remembered.
    Write(client_, options, OptionsInterface, "StorePassword", true);
    // The new password is the same as the current one, which lets Secret1Digest serve for NPWD as
    // well.
    SetText(options, "NewPassword", "secret1");
    SetText(options, "ConfirmedPassword", "secret1");
    auto object = sdbus::createProxy(client_.Connection(), engine_server::BusName, options);
    std::string message;
    std::int32_t code = -1;
    object->callMethod("VerifyNewPassword").onInterface(OptionsInterface).storeResultsTo(message, code);
    ASSERT_EQ(code, VCSuccess);

    auto home = sdbus::createProxy(client_.Connection(), engine_server::BusName, home_);
    home->callMethod("ChangePassword").onInterface(HomeInterface).withArguments(sdbus::ObjectPath(options));
    // A put after the verification makes the next request unverified.
    SetText(options, "NewPassword", "secret1");
    home->callMethod("ChangePassword").onInterface(HomeInterface).withArguments(sdbus::ObjectPath(options));
    const auto sent = routes_.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].what, "ChangePassword");
    EXPECT_EQ(sent[0].Value("RID"), "14");
    EXPECT_EQ(sent[0].Value("NPWD"), Secret1Digest);
    // The first request follows a successful VerifyNewPassword and says "1". Putting the same text
    // again is enough to undo that, so the second says "0".
    EXPECT_EQ(sent[0].Value("PWDV"), "1");
    EXPECT_EQ(sent[1].Value("PWDV"), "0");

    // The answer that reports the change stores the new password, and the
    // client hears of both.
    StoreCredential("oldpass");
    // Created before the answer is given, so that neither of its events can be lost.
    bustest::EventListener listener;
    // The outcome of the change arrives in a sign-in answer: USER.CHPWD, "0" in the default
    // profile, is replaced to report a change, and USER.PWDCS goes with it.
    Answer(0, [](ctl::XMLDocument& answer) {
        answer.SetValue("USER.CHPWD", true);
        answer.SetValue("USER.PWDCS", true);
    });
    // The cache was set back to "oldpass" just before, because the first sign-in had already
    // stored this digest. The value can thus only come from the answer.
    EXPECT_EQ(StoredDigest(), Secret1Digest);
    const auto events = listener.WaitFor(2);
    ASSERT_EQ(events.size(), 2u);
    // The order counts: the sign-in result is announced first, the password result second.
    EXPECT_EQ(events[0].member, "OnLogIn");
    EXPECT_EQ(events[1].member, "ChangePasswordResult");
}

TEST_F(SignInObjects, TheSignInAnswerFillsTheStatusAndItsCenters)
{
    OpenRoot();
    LogIn(NewOptions("anna", "velmora", "secret1", false));
    Answer(0, [](ctl::XMLDocument& answer) {
        ContactCenterMember(answer);
        answer.SetValue("COMM.MEMBER", true);
        answer.SetValue("COMM.AVAIL", false);
        // Departments are numbered from 1 and their number is part of the key, so a count of 2
        // goes with "1.DEP." and "2.DEP.".
        answer.SetValue("DEP.COUNT", std::int32_t{2});
        answer.SetValue("1.DEP.CAPT", "Sales");
        answer.SetValue("1.DEP.DESC", "Sells");
        answer.SetValue("2.DEP.CAPT", "Labs");
        answer.SetValue("2.DEP.DESC", "Builds");
    });
    const std::string status = GetObject(home_, HomeInterface, "Status");
    EXPECT_EQ(Read<std::string>(status, StatusInterface, "Gatekeeper"), "Gatekeeper One");
    EXPECT_EQ(Read<std::string>(status, StatusInterface, "SiteName"), "velmora");
    EXPECT_TRUE(Read<bool>(status, StatusInterface, "LoggedIn"));
    const std::string contact = GetObject(status, StatusInterface, "ContactCenter");
    EXPECT_TRUE(Read<bool>(contact, ContactInterface, "Member"));
    EXPECT_TRUE(Read<bool>(contact, ContactInterface, "Available"));
    EXPECT_EQ(Read<std::string>(contact, ContactInterface, "GroupName"), "Support");
    const std::string communication = GetObject(status, StatusInterface, "CommunicationCenter");
    EXPECT_EQ(Read<std::int32_t>(communication, CommunicationInterface, "DepartmentCount"), 2);
    auto center = sdbus::createProxy(client_.Connection(), engine_server::BusName, communication);
    std::string name;
    std::string description;
    center->callMethod("GetDepartment").onInterface(CommunicationInterface).withArguments(2).storeResultsTo(name,
                                                                                                        description);
    EXPECT_EQ(name, "Labs");
    EXPECT_EQ(description, "Builds");
    // The first index below and the first above the valid range of 1 to 2.
    for (std::int32_t index : {0, 3})
        EXPECT_EQ(ErrorOf([&] {
                      center->callMethod("GetDepartment").onInterface(CommunicationInterface).withArguments(index);
                  }),
                  EngineError("E_FAIL"))
            << index;
    const std::string user = GetObject(status, StatusInterface, "User");
    EXPECT_EQ(Read<std::string>(user, UserInterface, "UserID"), "0000000A-0000-0000-0000-000000000001");
    // "LNAME" is the text Answer derives from the key USER.LNAME.
    EXPECT_EQ(Read<std::string>(user, UserInterface, "LastName"), "LNAME");
    EXPECT_EQ(Read<std::int32_t>(user, UserInterface, "TimeZone"), -5);
    // The signed-in user's own data can be written, unlike a directory entry, which is made
    // read-only.
    EXPECT_FALSE(Read<bool>(user, UserInterface, "ReadOnly"));
}

TEST_F(SignInObjects, ASuccessWhoseProfileLacksAKeyFailsTheSignIn)
{
    EventListener events;
    // The listener's events add up over the loop, so round n waits for n events and looks at the
    // last. An extra event in some round would break the size check.
    std::size_t seen = 0;
    OpenRoot();
    // Taken once, before any sign-in; the same object has to follow the outcome of every round.
    const std::string status = GetObject(home_, HomeInterface, "Status");
    // The failed sign-in is not kept: the next one is not refused as a second
    // sign-in. The last answer is whole.
    for (const char* key : {"GK.CAPT", "USER.ID", "USER.CITY", "USER.NAT", "COMM.MEMBER", ""}) {
        LogIn(NewOptions("anna", "velmora", "secret1", false));
        Answer(0, {}, key);
        const auto got = events.WaitFor(++seen);
        ASSERT_EQ(got.size(), seen) << key;
        EXPECT_EQ(got.back().member, "OnLogIn") << key;
        const bool whole = *key == 0;
        EXPECT_EQ(got.back().succeeded, whole) << key;
        // The server said 0 in each round. The shell itself turns an incomplete success into a
        // failure, with its own code and description.
        EXPECT_EQ(got.back().code, whole ? 0 : 3) << key;
        EXPECT_EQ(got.back().description,
                  whole ? "" : "Internal API error. Please report to Velmora on https://www.velmora.com/support")
            << key;
        EXPECT_EQ(Read<bool>(status, StatusInterface, "LoggedIn"), whole) << key;
    }
}

TEST_F(SignInObjects, AvailabilityRequestsCarryTheOtherCentersState)
{
    OpenRoot();
    LogIn(NewOptions("anna", "velmora", "secret1", false));
    // A contact-center member that is not in the communication center.
    Answer(0, ContactCenterMember);
    routes_.Take();
    const std::string status = GetObject(home_, HomeInterface, "Status");
    auto contact = sdbus::createProxy(client_.Connection(), engine_server::BusName,
                                      GetObject(status, StatusInterface, "ContactCenter"));
    auto communication = sdbus::createProxy(client_.Connection(), engine_server::BusName,
                                            GetObject(status, StatusInterface, "CommunicationCenter"));
    // Each request carries both flags: the new value for the center that was called and the
    // present one for the other. Here that gives CONT.AVAIL "0" for the change and COMM.AVAIL "0"
    // for the other center.
    contact->callMethod("ChangeAvailableStatus").onInterface(ContactInterface).withArguments(false);
    communication->callMethod("ChangeAvailableStatus").onInterface(CommunicationInterface).withArguments(true);
    const auto sent = routes_.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].what, "SendStatus");
    EXPECT_EQ(sent[0].Value("RID"), "3");
    EXPECT_EQ(sent[0].Value("CONT.AVAIL"), "0");
    EXPECT_EQ(sent[0].Value("COMM.AVAIL"), "0");
    // Still "1", although the first request asked for false: no answer has come yet, so the
    // contact center counts as available. COMM.AVAIL is the value asked for and goes as given.
    EXPECT_EQ(sent[1].Value("CONT.AVAIL"), "1");
    EXPECT_EQ(sent[1].Value("COMM.AVAIL"), "1");
    // The flags change only with the server's answer.
    EXPECT_TRUE(contact->getProperty("Available").onInterface(ContactInterface).get<bool>());
    // Plays the server's reply to both requests at once. As with the sign-in answer, the document
    // is handed over and the empty task waits until it has been handled.
    auto* answer = new ctl::XMLDocument;
    answer->SetValue("CX.ID", RootId());
    answer->SetValue("CON.ID", ConnectionId());
    answer->SetValue("RET.VAL", std::int32_t{0});
    answer->SetValue("CONT.AVAIL", false);
    answer->SetValue("COMM.AVAIL", true);
    module_.Adapter().NotifyChangeAvailableStatus(answer);
    RunOnEngine([] {});
    EXPECT_FALSE(contact->getProperty("Available").onInterface(ContactInterface).get<bool>());
    EXPECT_TRUE(communication->getProperty("Available").onInterface(CommunicationInterface).get<bool>());
    // Not a member of the communication center: its availability goes as false.
    contact->callMethod("ChangeAvailableStatus").onInterface(ContactInterface).withArguments(true);
    const auto again = routes_.Take();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Value("CONT.AVAIL"), "1");
    // The Available property read true just above, so this "0" comes from the membership and not
    // from the flag.
    EXPECT_EQ(again[0].Value("COMM.AVAIL"), "0");
}

TEST_F(SignInObjects, GlimraBandwidthIsStoredAndSentOnceForEachNewValue)
{
    OpenRoot();
    SignIn(NewOptions("anna", "velmora", "secret1", false));
    const std::string status = GetObject(home_, HomeInterface, "Status");
    Write(client_, status, StatusInterface, "GlimraBandwidth", std::int32_t{64000});
    // Equal to the value already stored, so it must not produce a second request.
    Write(client_, status, StatusInterface, "GlimraBandwidth", std::int32_t{64000});
    const auto sent = routes_.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, "ChangeGlimraParams");
    EXPECT_EQ(sent[0].Value("GLM.BNDW"), "64000");
    EXPECT_EQ(sent[0].Value("GLM.CTRL"), "0");
    EXPECT_EQ(Read<std::int32_t>(status, StatusInterface, "GlimraBandwidth"), 64000);
    // Writing the wanted bandwidth leaves the estimated one as it was.
    EXPECT_EQ(Read<std::int32_t>(status, StatusInterface, "EstimatedBandwidth"), 0);
}

TEST_F(SignInObjects, UserDataChangesTravelAsOneUpdateRequest)
{
    OpenRoot();
    SignIn(NewOptions("anna", "velmora", "secret1", false));
    const std::string user = GetObject(GetObject(home_, HomeInterface, "Status"), StatusInterface, "User");
    // EMail2 is never sent, but its put marks the profile changed.
    Write(client_, user, UserInterface, "EMail2", std::string("second@example.org"));
    Write(client_, user, UserInterface, "City", std::string("Lyon"));
    const auto update = [&] {
        // The update is started from inside the engine under the module's lock, as FindCorvex
        // needs in ConnectionId too.
        RunOnEngine([&] {
            ctl::ScopedLock guard(module_.Lock());
            module_.FindCorvex(RootId())->RequestUserDataUpdate();
        });
    };
    update();
    // The first call has sent the changes and cleared the mark, so this one finds nothing to send.
    update();
    const auto sent = routes_.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, "SendRequest");
    EXPECT_EQ(sent[0].Value("RID"), "16");
    EXPECT_EQ(sent[0].Value("USER.ID"), "0000000A-0000-0000-0000-000000000001");
    EXPECT_EQ(sent[0].Value("USER.CITY"), "Lyon");
    // Only the city was changed among the fields sent, yet the untouched ones travel too: "EML",
    // "-5" and "3" are the values from the sign-in answer.
    EXPECT_EQ(sent[0].Value("USER.EML"), "EML");
    EXPECT_EQ(sent[0].Value("USER.TZ"), "-5");
    EXPECT_EQ(sent[0].Value("USER.NAT"), "3");
    EXPECT_FALSE(sent[0].Has("USER.EMAIL2"));
}

TEST_F(SignInObjects, ADirectoryEntryIsReadOnly)
{
    std::string path;
    RunOnEngine([&] {
        Recordset none;
        // The recordset is empty, so the fields keep their defaults: a zero id and empty texts.
        // The last argument makes the entry read-only.
        UserData* user = UserData::FromRow(*server_.load(), none, true);
        // Makes the client a holder of the object. The refusals below are then due to the entry
        // being read-only, not to the caller.
        server_.load()->HandOut(*user, client_.UniqueName());
        path = user->Path();
    });
    EXPECT_TRUE(Read<bool>(path, UserInterface, "ReadOnly"));
    EXPECT_EQ(Read<std::string>(path, UserInterface, "UserID"), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(ErrorOf([&] { Write(client_, path, UserInterface, "TimeZone", std::int32_t{1}); }),
              EngineError("E_ACCESSDENIED"));
    EXPECT_EQ(ErrorOf([&] { Write(client_, path, UserInterface, "FirstName", std::string("x")); }),
              EngineError("E_ACCESSDENIED"));
    // The refused put left the field unchanged.
    EXPECT_EQ(Read<std::string>(path, UserInterface, "FirstName"), "");
}

TEST_F(SignInObjects, CallsOfAClientThatDoesNotHoldTheObjectAreRefused)
{
    OpenRoot();
    const std::string options = NewOptions("anna", "velmora", "secret1", false);
    SignIn(options);
    const std::string status = GetObject(home_, HomeInterface, "Status");
    const std::string user = GetObject(status, StatusInterface, "User");
    // A second connection to the bus with its own unique name, which has been handed none of the
    // objects made so far.
    BusClient other;
    const std::string denied = EngineError("E_ACCESSDENIED");
    auto home = sdbus::createProxy(other.Connection(), engine_server::BusName, home_);
    EXPECT_EQ(ErrorOf([&] { home->callMethod("LogOut").onInterface(HomeInterface); }), denied);
    EXPECT_EQ(ErrorOf([&] { home->callMethod("Status").onInterface(HomeInterface); }), denied);
    EXPECT_EQ(ErrorOf([&] { Write(other, home_, HomeInterface, "Busy", true); }), denied);
    EXPECT_EQ(ErrorOf([&] { Write(other, status, StatusInterface, "GlimraBandwidth", std::int32_t{1}); }), denied);
    EXPECT_EQ(ErrorOf([&] { Write(other, user, UserInterface, "City", std::string("x")); }), denied);
    EXPECT_EQ(ErrorOf([&] { Write(other, options, OptionsInterface, "UserName", std::string("x")); }), denied);
    // Another client's options cannot sign anybody in.
    const std::string otherRoot = other.CreateInstance("CorvexAPI.Corvex");
    auto otherHome = sdbus::createProxy(other.Connection(), engine_server::BusName, other.Get(otherRoot, "HomeConnection"));
    // This client holds the home connection it calls, so the call itself is let in. It fails on
    // the options argument, which belongs to client_, and that gives E_FAIL where the calls above
    // give E_ACCESSDENIED.
    EXPECT_EQ(ErrorOf([&] {
                  otherHome->callMethod("LogIn").onInterface(HomeInterface).withArguments(sdbus::ObjectPath(options));
              }),
              EngineError("E_FAIL"));
    // Shows that the refusals came before any effect: not even a directory lookup was made for the
    // foreign options.
    EXPECT_TRUE(routes_.Take().empty());

    // The holder's own calls go through.
    Write(client_, home_, HomeInterface, "Busy", true);
    Call(home_, HomeInterface, "LogOut");
    const auto sent = routes_.Take();
    ASSERT_EQ(sent.size(), 2u);
    // Only the name can be checked, as a Busy entry has no document.
    EXPECT_EQ(sent[0].what, "Busy 1");
    EXPECT_EQ(sent[1].what, "CenterRequest");
    EXPECT_EQ(sent[1].Value("RID"), "2");
}

TEST_F(SignInObjects, AHomeConnectionOutlivesItsRootObject)
{
    OpenRoot();
    SignIn(NewOptions("anna", "velmora", "secret1", false));
    const std::string status = GetObject(home_, HomeInterface, "Status");
    // Has to be read now, since ConnectionId finds the connection through the root object, which
    // is released next.
    const std::uint32_t connectionId = ConnectionId();
    client_.Release(root_);
    // Gives the engine a turn, so that what the release set off is done before the calls below.
    RunOnEngine([] {});
    // The sign-in went with the root object; the objects still answer.
    Call(home_, HomeInterface, "LogOut");
    EXPECT_EQ(Read<std::string>(status, StatusInterface, "SiteName"), "velmora");
    const auto sent = routes_.Take();
    EXPECT_TRUE(sent.empty()) << sent.size();
    // The client's reference to the home connection is its own and was not given up with the
    // root's.
    EXPECT_EQ(ErrorOf([&] { client_.Release(home_); }), "");
    EXPECT_NE(connectionId, 0u);
}

// The sharing state machine: (status, call) -> (status, route sent, result).
TEST_F(SignInObjects, SharingMovesThroughItsStates)
{
    OpenRoot();
    SignIn(NewOptions("anna", "velmora", "secret1", false));
    std::string path;
    // ConnectionId runs an engine task of its own, so it is called before the task below and not
    // inside it.
    const std::uint32_t connectionId = ConnectionId();
    RunOnEngine([&] {
        manager_ = std::make_unique<FakeManager>();
        manager_->clientId = RootId();
        manager_->connectionId = connectionId;
        // The test makes the object directly and keeps a reference, so that it can set the status
        // from the engine side; HandOut then lets the client call it.
        sharing_.Reset(new ApplicationSharing(*server_.load(), module_, manager_.get()));
        server_.load()->HandOut(*sharing_, client_.UniqueName());
        path = sharing_->Path();
    });
    EXPECT_EQ(Read<std::int32_t>(path, SharingInterface, "Status"), ASNotActive);

    struct Case {
        std::int32_t before;
        const char* call;
        bool allow;
        std::int32_t after;
        const char* route;  // "" when nothing is sent
        bool result;
    };
    // Start, Stop and Invite only send a request and leave the status alone, while Join moves to
    // displaying at once. AllowControl switches between the two capturing statuses; from any other
    // status listed it sends nothing and returns false. The allow column is read only for
    // AllowControl.
    const Case cases[] = {
        {ASNotActive, "Start", false, ASNotActive, "StartGlimra", false},
        {ASCapturing, "Stop", false, ASCapturing, "GlimraStopRequest", false},
        {ASCapturing, "Invite", false, ASCapturing, "MediaRequest", false},
        {ASNotActive, "Join", false, ASDisplaying, "JoinGlimra", false},
        {ASCapturing, "AllowControl", true, ASCapturingAllowControl, "ChangeGlimraParams", true},
        {ASCapturingAllowControl, "AllowControl", false, ASCapturing, "ChangeGlimraParams", true},
        {ASDisplaying, "AllowControl", true, ASDisplaying, "", false},
        {ASNotActive, "AllowControl", true, ASNotActive, "", false},
    };
    auto sharing = sdbus::createProxy(client_.Connection(), engine_server::BusName, path);
    for (const Case& test : cases) {
        // Each row sets its own starting status, so the rows do not depend on their order.
        RunOnEngine([&] { sharing_->SetGlimraStatus(test.before); });
        // Stays false for the calls that return nothing, which is why the table has false for
        // them.
        bool result = false;
        if (std::string(test.call) == "AllowControl")
            sharing->callMethod("AllowControl").onInterface(SharingInterface).withArguments(test.allow).storeResultsTo(
                result);
        else
            sharing->callMethod(test.call).onInterface(SharingInterface);
        // Takes the routes in every row, also when none is expected, so that no entry is carried
        // over to the next.
        const auto sent = routes_.Take();
        const std::string label = std::to_string(test.before) + " " + test.call;
        EXPECT_EQ(Read<std::int32_t>(path, SharingInterface, "Status"), test.after) << label;
        EXPECT_EQ(result, test.result) << label;
        if (*test.route) {
            ASSERT_EQ(sent.size(), 1u) << label;
            EXPECT_EQ(sent[0].what, test.route) << label;
            EXPECT_EQ(sent[0].Value("CON.ID"), std::to_string(connectionId)) << label;
            if (std::string(test.call) == "AllowControl") {
                EXPECT_EQ(sent[0].Value("GLM.CTRL"), test.allow ? "1" : "0") << label;
            }
        } else {
            EXPECT_TRUE(sent.empty()) << label;
        }
    }

    // A parameter notice moves only a displaying status; bandwidth and screen
    // name follow it in every status.
    RunOnEngine([&] {
        // Control is allowed in the notice, but there is no display to control, so the status
        // stays while 32000 and "bob" are taken over.
        sharing_->SetGlimraStatus(ASNotActive);
        sharing_->SetGlimraDisplayParams(true, 32000, "bob");
    });
    EXPECT_EQ(Read<std::int32_t>(path, SharingInterface, "Status"), ASNotActive);
    EXPECT_EQ(Read<std::int32_t>(path, SharingInterface, "Bandwidth"), 32000);
    EXPECT_EQ(Read<std::string>(path, SharingInterface, "ScreenName"), "bob");
    RunOnEngine([&] {
        // The same kind of notice on a displaying status: allowing control now moves it to
        // ASDisplayingAllowControl.
        sharing_->SetGlimraStatus(ASDisplaying);
        sharing_->SetGlimraDisplayParams(true, 16000, "carl");
    });
    EXPECT_EQ(Read<std::int32_t>(path, SharingInterface, "Status"), ASDisplayingAllowControl);
}

}  // namespace

}  // namespace corvex
