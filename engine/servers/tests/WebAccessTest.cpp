/*
 * Runs the shell's web access against a local directory double and checks both ends of each
 * exchange: the HTTP request line the double received and the notification the adapter got. A
 * request document goes in with the call, the page's keys are merged into it, and it comes back in
 * the notification with its result in RET.VAL. Results seen here are 0 for success, 4 for a page
 * that could not be had or read, and 5 for an unknown site. The last tests check page parsing, URL
 * escaping and date conversion directly, without the shell.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ctl/GlobalUniqueId.h"
#include "ctl/InitializationFile.h"
#include "ctl/Time.h"
#include "ctl/XMLDocument.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/servers/web/HttpResponse.h"
#include "corvex/servers/web/ShellWebAccessCenter.h"
#include "corvex/servers/web/WebAccessCenter.h"
#include "corvex/shell/CorvexAPIAdapter.h"
#include "corvex/shell/CorvexShell.h"
#include "corvex/shell/ShellConnection.h"
#include "testbed/common/Patience.h"
#include "testbed/directory/DirectoryDouble.h"
#include "corvex/servers/testing/ShellNotifications.h"

namespace {

using servertest::ShellNotifications;
using testbed::DirectoryDouble;
using testbed::DirectoryMode;
using testbed::DirectoryWorld;

// Upper case without braces is the form in which these ids are expected in request lines, posted
// messages and answers, so the tests compare them as plain text.
constexpr const char* FirstUser = "6B29FC40-CA47-1067-B31D-00DD010662DA";
constexpr const char* SecondUser = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// A home connection that tells the adapter where the sign-in went, as a
// notification "SignedIn" carrying the request document.
class SignInRecorder : public corvex::ShellConnection {
public:
    // The adapter is held by reference and must outlive the connection. Documents passed to this
    // class are used up: Take deletes its request, and LogIn hands its request on to the adapter.
    explicit SignInRecorder(ShellNotifications& adapter) : adapter_(adapter) {}
    std::uint32_t ConnectionId() const override { return 5; }
    std::int32_t SiteId() const override { return 0; }
    ctl::GlobalUniqueId UserId() const override { return {}; }
    void Take(Route, ctl::XMLDocument* request) override { delete request; }
    void OnResult(std::int32_t) override {}
    void SetUIReady(bool) override {}
    void SetBusy(bool) override {}
    void LogIn(const ctl::String& host, std::uint16_t port, std::uint16_t tunnel, std::int32_t site,
               ctl::XMLDocument* request) override
    {
        request->SetValue("TEST.GATEKEEPER", host + ":" + std::to_string(port) + ":" + std::to_string(tunnel));
        request->SetValue("TEST.SITE", site);
        adapter_.Add("SignedIn", request);
    }
    void Stop() override {}

private:
    ShellNotifications& adapter_;
};

// Turns an absent key into a text of its own, so that a test can tell it from a key that is
// present with an empty value.
std::string Text(const ctl::XMLDocument& document, const char* key)
{
    ctl::String value;
    try {
        document.GetValue(key, value);
    } catch (const ctl::XMLException&) {
        return "<missing>";
    }
    return value;
}

// Starts from -1, a value no test here expects. Unlike Text it catches nothing, so an exception
// from GetValue fails the test.
std::int32_t Int(const ctl::XMLDocument& document, const char* key)
{
    std::int32_t value = -1;
    document.GetValue(key, value);
    return value;
}

// The document is created on the heap and given away with the call it is passed to; the tests
// never delete it. The connection id 5 matches the one SignInRecorder reports.
ctl::XMLDocument* Request(std::uint32_t cxId = 3)
{
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", cxId);
    request->SetValue("CON.ID", std::uint32_t{5});
    return request;
}

ctl::GlobalUniqueId Id(const char* text)
{
    ctl::GlobalUniqueId id;
    id.FromString(text);
    return id;
}

// Numbers the entries from 1, so the first URL becomes DirectoryURL1. Keys beyond the end of the
// list keep their earlier values, and so does the key of an empty entry: passing an empty string
// here does not clear a server.
void SetDirectoryUrls(const std::vector<std::string>& urls)
{
    ctl::InitializationFile settings("Zarno.INI");
    for (std::size_t n = 0; n < urls.size(); ++n)
        if (!urls[n].empty())
            settings.WriteString("Corvex", ("DirectoryURL" + std::to_string(n + 1)).c_str(), urls[n].c_str());
}

// The shell with the web-access centre behind it, and a directory double as
// DirectoryURL1.
class WebAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy named in the environment could otherwise catch requests meant for the double on
        // this machine.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        // Dates are checked in UTC unless a test picks a zone.
        if (const char* zone = std::getenv("TZ"))
            savedZone_ = zone;
        SetZone("UTC");
        directory.Start();
        SetDirectoryUrls({directory.BaseUrl()});
        // An answering directory is never timed out, also on a loaded
        // machine; the case of the failing ones shortens the waits.
        web.Center().SetTimeouts({testbed::PatienceMs, testbed::PatienceMs});
        // The web access and the connection factory are both in place before Start, so the first
        // sign-in already finds them. The factory returns a recorder in place of a real home
        // connection.
        shell.SetWebAccess(&web);
        shell.SetConnectionFactory(
            [this](std::uint32_t, std::uint32_t, corvex::CorvexShell&) { return new SignInRecorder(adapter); });
        ASSERT_TRUE(shell.Start(&adapter));
    }
    void TearDown() override
    {
        shell.Stop();
        SetZone(savedZone_);
    }

    static void SetZone(const std::string& zone)
    {
        // An empty name removes TZ altogether, which is how TearDown restores an environment that
        // had none. The C library picks up the change when tzset runs.
        if (zone.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }

    // Signs in to the site through the directory: "SignedIn" when the sign-in
    // went on to the gatekeeper, else the sign-in's answer.
    std::unique_ptr<ShellNotifications::Entry> LogIn(const char* site)
    {
        auto* request = Request();
        request->SetValue("SITE.NAME", site);
        request->SetValue("UID", "ada");
        request->SetValue("PWD", "secret");
        shell.LogIn(request);
        return adapter.Next();
    }

    // The order of these members matters. They are destroyed from the last to the first, so web
    // goes before the shell it was built on, and the adapter outlives the shell and the recorders
    // that refer to it.
    DirectoryDouble directory;
    ShellNotifications adapter;
    corvex::CorvexShell shell;
    ShellWebAccessCenter web{shell};

private:
    std::string savedZone_;
};

TEST_F(WebAccess, SiteLookupStartsTheSignInAtTheSitesGatekeeper)
{
    directory.Update([](DirectoryWorld& world) { world.SetGatekeeper("127.0.0.1", 4100, 12); });
    auto entry = LogIn("My Site/East");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->name, "SignedIn");
    EXPECT_EQ(Text(*entry->document, "TEST.GATEKEEPER"), "127.0.0.1:4100:12");
    // Neither the site number 8 nor the caption below is in the request, so both can only have
    // come from the directory's lookup page.
    EXPECT_EQ(Int(*entry->document, "TEST.SITE"), 8);
    EXPECT_EQ(Text(*entry->document, "GK.CAPT"), "East Gatekeeper");
    EXPECT_EQ(directory.RequestLines(),
              std::vector<std::string>{"GET /FindGatekeeper.asp?Name=My%20Site%2FEast HTTP/1.0"});
}

TEST_F(WebAccess, UnknownSiteAndFailedLookupAnswerTheSignIn)
{
    auto entry = LogIn("Nowhere");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "LogIn");
    EXPECT_EQ(Int(*entry->document, "RET.VAL"), 5);
    // The sign-in request carried a password, which must not come back in the answer.
    EXPECT_EQ(Text(*entry->document, "PWD"), "<missing>");

    // The page now cannot be read at all, so the answer is 4 and not the 5 of a readable page that
    // knows no such site.
    directory.SetMode(DirectoryMode::Garbage);
    entry = LogIn("Zarno");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "LogIn");
    EXPECT_EQ(Int(*entry->document, "RET.VAL"), 4);
}

// The first directory server that answers gives the page; an empty
// DirectoryURLn ends the list.
TEST_F(WebAccess, DirectoryServersAreTriedInTurn)
{
    DirectoryDouble second;
    second.Start();
    directory.SetMode(DirectoryMode::Fail);
    SetDirectoryUrls({directory.BaseUrl(), second.BaseUrl()});
    web.GetAgents(7, Request());
    auto entry = adapter.Next();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Int(*entry->document, "RET.VAL"), 0);
    EXPECT_EQ(Int(*entry->document, "GR.COUNT"), 1);
    // The failing server records the request too, which proves that it was asked first and that
    // the second got the same line.
    EXPECT_EQ(directory.RequestLines(), std::vector<std::string>{"GET /GetAgents.asp?SID=7 HTTP/1.0"});
    EXPECT_EQ(second.RequestLines(), std::vector<std::string>{"GET /GetAgents.asp?SID=7 HTTP/1.0"});

    // Each request walks the list again from the first server.
    directory.SetMode(DirectoryMode::NotFound);
    // A 404 page counts as no answer, just like the failure before it, so the walk goes on to the
    // second server.
    web.GetAgents(7, Request());
    ASSERT_NE(entry = adapter.Next(), nullptr);
    EXPECT_EQ(Int(*entry->document, "RET.VAL"), 0);
    EXPECT_EQ(directory.RequestLines().size(), 2u);
    EXPECT_EQ(second.RequestLines().size(), 2u);

    // Without DirectoryURL1 the second is never asked.
    ctl::InitializationFile("Zarno.INI").WriteString("Corvex", "DirectoryURL1", "");
    // The key was emptied directly, since SetDirectoryUrls skips empty strings. The running centre
    // must notice the change, so the list has to be read for each request and not once at the
    // start.
    web.GetAgents(7, Request());
    ASSERT_NE(entry = adapter.Next(), nullptr);
    EXPECT_EQ(Int(*entry->document, "RET.VAL"), 4);
    EXPECT_EQ(second.RequestLines().size(), 2u);
}

// Every reserved or non-ASCII byte of a value is percent-encoded, so the
// server reads each value exactly as typed and no value adds a parameter.
TEST_F(WebAccess, QueryValuesReachTheServerExactlyAsTyped)
{
    struct Case {
        std::string subject;
        std::string body;
        std::string query;  // of the request line, up to &DATE=
    };
    // In the first case an unescaped body would add a second FROM parameter and change the sender;
    // escaped, it stays a=b&FROM=x. In the third, the literal is split before the last e because
    // that letter is a hex digit and would be taken into the \x9F escape.
    const Case cases[] = {
        {"Tom & Jerry", "a=b&FROM=x", "SUBJECT=Tom%20%26%20Jerry&BODY=a%3Db%26FROM%3Dx"},
        {"100% sure", "#1 + #2", "SUBJECT=100%25%20sure&BODY=%231%20%2B%20%232"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "caf\xC3\xA9\r\nline two", "SUBJECT=Gr%C3%BC%C3%9Fe&BODY=caf%C3%A9%0D%0Aline%20two"},
        {"a/b?c", "<b>&amp;</b>", "SUBJECT=a%2Fb%3Fc&BODY=%3Cb%3E%26amp%3B%3C%2Fb%3E"},
        {"", "-._~", "SUBJECT=&BODY=-._~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        directory.ClearRequests();
        web.PostMessage(Id(SecondUser), Id(FirstUser), c.subject, c.body, Request());
        auto entry = adapter.Next();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, "SendMessage");
        EXPECT_EQ(Int(*entry->document, "RET.VAL"), 0);
        const auto lines = directory.RequestLines();
        ASSERT_EQ(lines.size(), 1u);
        // The first id passed to PostMessage is the recipient and becomes ID; the second is the
        // sender and becomes FROM.
        const std::string start = std::string("GET /PostMessage.asp?ID=") + SecondUser + "&FROM=" + FirstUser + "&" +
                                  c.query + "&DATE=";
        EXPECT_EQ(lines[0].substr(0, start.size()), start);
        // The slashes and the blank of the date are escaped but the colons are not, and numbers
        // below ten may have a single digit.
        EXPECT_TRUE(std::regex_match(lines[0].substr(start.size()),
                                     std::regex(R"(\d{1,2}%2F\d{1,2}%2F\d{4}%20\d{1,2}:\d{1,2}:\d{1,2} HTTP/1\.0)")))
            << lines[0];
        // ClearRequests leaves one request line for each case, while the newest posted message is
        // taken from the end of the list.
        const auto posted = directory.PostedMessages().back();
        EXPECT_EQ(posted.subject, c.subject);
        EXPECT_EQ(posted.body, c.body);
        EXPECT_EQ(posted.to, SecondUser);
        EXPECT_EQ(posted.from, FirstUser);
    }
    // The date is the current UTC time (the double refuses a date it cannot read).
    ctl::SYSTEMTIME now;
    ctl::GetSystemTime(now);
    // The clock moves on between sending and checking, so only the year is compared.
    EXPECT_NE(directory.PostedMessages().back().date.find("/" + std::to_string(now.wYear) + " "), std::string::npos);
}

// None of these sites exists: each lookup answers the sign-in with result 5.
TEST_F(WebAccess, SiteNamesAreEscapedWhetherOrNotTheyHoldABlank)
{
    // The second and third names hold no blank and must still be escaped. In the third, a bare &
    // would end the name after A and pass a SID of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"Our Site/West", "GET /FindGatekeeper.asp?Name=Our%20Site%2FWest HTTP/1.0"},
        {"MySite/East", "GET /FindGatekeeper.asp?Name=MySite%2FEast HTTP/1.0"},
        {"A&SID=9", "GET /FindGatekeeper.asp?Name=A%26SID%3D9 HTTP/1.0"},
    };
    for (const auto& [site, line] : cases) {
        directory.ClearRequests();
        auto entry = LogIn(site);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Int(*entry->document, "RET.VAL"), 5) << site;
        EXPECT_EQ(directory.RequestLines(), std::vector<std::string>{line});
    }
}

// The inbox is asked from the last refresh on, moved from local time to UTC.
// The first user's inbox of these tests: a message and a missed call, received
// on 7 March 2004 at 12:00 and 13:30 UTC.
void FixedInbox(testbed::DirectoryWorld& world)
{
    // Replaces whatever inbox the double had. RECV is a count of days whose fraction is the time:
    // .5 is 12:00, and .5625 times 24 hours is 13.5, thus 13:30.
    world.messages = {
        {{"TO", FirstUser}, {"ID", "1"}, {"FROMID", SecondUser}, {"FROMNAME", "Bruno Okafor"}, {"TYPE", "11"},
         {"RECV", "38053.5"}, {"SUB", "Welcome"}, {"NOTE", "Hello Ada"}, {"CDUR", "0"}, {"CTIME", "0"}},
        {{"TO", FirstUser}, {"ID", "2"}, {"FROMID", SecondUser}, {"FROMNAME", "Bruno Okafor"}, {"TYPE", "5"},
         {"RECV", "38053.5625"}, {"SUB", "Missed call"}, {"NOTE", ""}, {"CDUR", "0"}, {"CTIME", "38053.5625"}},
    };
}

TEST_F(WebAccess, InboxIsAskedSinceTheLastRefreshInUtc)
{
    directory.Update(FixedInbox);
    // POSIX writes the offset with the sign reversed, so -5:30 means five and a half hours ahead
    // of UTC.
    SetZone("<+0530>-5:30");
    struct Case {
        // The third value is the day of the week. It is 0 in all cases, although 1 January 2010
        // was a Friday, so the conversion must not depend on it.
        ctl::SYSTEMTIME local;
        // A format for ctl::String: %s takes the user id, and each %% becomes one percent sign, so
        // %%2F gives %2F.
        const char* line;
        std::int32_t count;
    };
    // Local 7 March 2004 17:35:09 is 12:05:09 UTC, after the first message (12:00) only.
    const Case cases[] = {
        {{2004, 3, 0, 7, 17, 35, 9, 0}, "GET /GetInboxMessages.asp?ID=%s&DATE=3%%2F7%%2F2004%%2012:5:9 HTTP/1.0", 1},
        {{2004, 3, 0, 7, 5, 0, 0, 0}, "GET /GetInboxMessages.asp?ID=%s&DATE=3%%2F6%%2F2004%%2023:30:0 HTTP/1.0", 2},
        {{2010, 1, 0, 1, 0, 0, 0, 0}, "GET /GetInboxMessages.asp?ID=%s&DATE=12%%2F31%%2F2009%%2018:30:0 HTTP/1.0", 0},
    };
    // The second case crosses midnight: 05:00 on 7 March becomes 23:30 on 6 March, before both
    // messages. The third crosses the year, from 1 January 2010 to 18:30 on 31 December 2009, and
    // finds none.
    for (const Case& c : cases) {
        directory.ClearRequests();
        double local = 0;
        ASSERT_TRUE(ctl::SystemTimeToVariantTime(c.local, local));
        auto* request = Request();
        request->SetValue("RTIME", local);
        web.GetInboxMessages(Id(FirstUser), local, request);
        auto entry = adapter.Next();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, "RefreshInbox");
        EXPECT_EQ(Int(*entry->document, "RET.VAL"), 0);
        EXPECT_EQ(Int(*entry->document, "COUNT"), c.count);
        ctl::String line;
        line.Format(c.line, FirstUser);
        EXPECT_EQ(directory.RequestLines(), std::vector<std::string>{line});
    }
}

// The answer's keys join the request document, whose own keys stay.
TEST_F(WebAccess, AnswersAreMergedIntoTheRequest)
{
    web.GetPublicAddressBook(7, Request(9));
    auto entry = adapter.Next();
    ASSERT_NE(entry, nullptr);
    const ctl::XMLDocument& book = *entry->document;
    EXPECT_EQ(entry->name, "RefreshPublicAddressBook");
    // The request was made with 9 in place of the default 3, so this value shows that the merge
    // kept the request's own key.
    EXPECT_EQ(Int(book, "CX.ID"), 9);
    EXPECT_EQ(Int(book, "RET.VAL"), 0);
    EXPECT_EQ(Int(book, "USER.COUNT"), 3);
    EXPECT_EQ(Text(book, "USER.ID.1"), FirstUser);
    EXPECT_EQ(Text(book, "USER.FNAME.2"), "Bruno");
    EXPECT_EQ(Text(book, "USER.EML.3"), "chen@zarno.test");
    EXPECT_EQ(Int(book, "DEP.COUNT"), 2);
    EXPECT_EQ(Text(book, "DEP.DESC.1"), "Sales & Marketing");
    EXPECT_EQ(Int(book, "LINK.COUNT"), 3);
    EXPECT_EQ(Text(book, "LINK.UID.3"), "9A7E3C1D-2B4F-4E6A-8D0C-1F2E3D4C5B6A");

    web.GetAgents(7, Request());
    ASSERT_NE(entry = adapter.Next(), nullptr);
    EXPECT_EQ(entry->name, "RefreshContactCenterGroups");
    EXPECT_EQ(Int(*entry->document, "USER.COUNT"), 2);
    EXPECT_EQ(Text(*entry->document, "USER.ID.1"), SecondUser);
    EXPECT_EQ(Text(*entry->document, "GR.CAPT.1"), "Hotline");
    EXPECT_EQ(Int(*entry->document, "LINK.GRID.2"), 10);

    // A message posted is in the recipient's next inbox.
    directory.Update(FixedInbox);
    web.PostMessage(Id(FirstUser), Id(SecondUser), "Lunch?", "At noon & later", Request());
    ASSERT_NE(entry = adapter.Next(), nullptr);
    EXPECT_EQ(Int(*entry->document, "RET.VAL"), 0);
    EXPECT_EQ(Text(*entry->document, "MSG.BODY"), "<missing>");
    // The fraction .55 is 13:12, which leaves out the message of 12:00 and keeps the missed call
    // of 13:30. The message just posted follows as number 2, hence a count of 2.
    web.GetInboxMessages(Id(FirstUser), 38053.55, Request());
    ASSERT_NE(entry = adapter.Next(), nullptr);
    EXPECT_EQ(Int(*entry->document, "COUNT"), 2);
    EXPECT_EQ(Text(*entry->document, "SUB.2"), "Lunch?");
    EXPECT_EQ(Text(*entry->document, "NOTE.2"), "At noon & later");
    // The post sent only ids, so the double found this name from the sender's id.
    EXPECT_EQ(Text(*entry->document, "FROMNAME.2"), "Bruno Okafor");
}

// Pages that are no document fail every request with the shell's result 4.
TEST_F(WebAccess, BadPagesFailCleanly)
{
    const std::pair<DirectoryMode, const char*> modes[] = {
        {DirectoryMode::NotFound, "404"},   {DirectoryMode::Fail, "no answer"},
        {DirectoryMode::Garbage, "garbage"}, {DirectoryMode::NoMarkup, "no '<'"},
        {DirectoryMode::Empty, "empty"},    {DirectoryMode::Slow, "slow"},
    };
    using Ask = void (*)(ShellWebAccessCenter&, ctl::XMLDocument*);
    // None of these lambdas captures anything, which lets them convert to the plain function
    // pointer Ask.
    const std::pair<Ask, const char*> pages[] = {
        {[](ShellWebAccessCenter& w, ctl::XMLDocument* r) { w.GetPublicAddressBook(7, r); }, "RefreshPublicAddressBook"},
        {[](ShellWebAccessCenter& w, ctl::XMLDocument* r) { w.GetAgents(7, r); }, "RefreshContactCenterGroups"},
        {[](ShellWebAccessCenter& w, ctl::XMLDocument* r) { w.GetInboxMessages(Id(FirstUser), 0, r); },
         "RefreshInbox"},
        {[](ShellWebAccessCenter& w, ctl::XMLDocument* r) { w.PostMessage(Id(FirstUser), Id(SecondUser), "s", "b", r); },
         "SendMessage"},
    };
    // All four requests are made in each mode, the slow one included, so the long waits set in
    // SetUp would add up here.
    web.Center().SetTimeouts({1000, 300});
    for (const auto& [mode, modeName] : modes) {
        directory.SetMode(mode);
        for (const auto& [ask, notification] : pages) {
            SCOPED_TRACE(std::string(modeName) + " " + notification);
            ask(web, Request());
            auto entry = adapter.Next();
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->name, notification);
            EXPECT_EQ(Int(*entry->document, "RET.VAL"), 4);
            EXPECT_EQ(Text(*entry->document, "RET.DESC"), corvex::name_of(4));
            // Nothing from a bad page may be left in the document, even where the request itself
            // is returned.
            EXPECT_EQ(Text(*entry->document, "USER.COUNT"), "<missing>");
        }
    }
}

TEST_F(WebAccess, RequestsAfterStopFailWithoutNetworkAccess)
{
    web.Stop();
    EXPECT_FALSE(web.Center().IsRunning());
    web.GetAgents(7, Request());
    web.PostMessage(Id(FirstUser), Id(SecondUser), "s", "b", Request());
    // The double is still running, so an empty list means that the stopped centre sent nothing.
    EXPECT_TRUE(directory.RequestLines().empty());
    // The centre starts again for the same shell.
    ASSERT_TRUE(web.Start());
    // A second Start while the centre is running is refused.
    EXPECT_FALSE(web.Start());
    web.GetAgents(7, Request());
    auto entry = adapter.Next();
    ASSERT_NE(entry, nullptr);
    // The next notification has to be the success of this request, not an answer to one of the two
    // made while the centre was stopped.
    EXPECT_EQ(Int(*entry->document, "RET.VAL"), 0);
}

// The directory double's sample data file reads whole; a bad line is named.
TEST(DirectoryDataFile, ReadsTheSampleAndRefusesBadLines)
{
    const DirectoryWorld world = DirectoryWorld::Load(DIRECTORY_SAMPLE_DATA);
    ASSERT_EQ(world.sites.size(), 1u);
    EXPECT_EQ(world.sites[0].at("GK.CAPT"), "Harbour Gatekeeper");
    EXPECT_EQ(world.departments.at(0).at("DESC"), "Loading & unloading");
    // A key with nothing after its equals sign is kept with an empty value and is not an error.
    EXPECT_EQ(world.users.at(0).at("HPH"), "");
    EXPECT_EQ(world.messages.at(0).at("NOTE"), "High water at 14:05");
    EXPECT_EQ(world.members.size() + world.groups.size() + world.agents.size(), 3u);

    // The four inputs are a key before any section, an unknown section, a line without an equals
    // sign and a section name whose bracket is not closed.
    for (const char* bad : {"ID = 1\n", "[nothing]\n", "[site]\nno equals sign\n", "[site\n"}) {
        std::istringstream in(bad);
        EXPECT_THROW(DirectoryWorld::Parse(in), std::runtime_error) << bad;
    }
}

TEST(HttpResponse, TakesTheTextFromTheFirstMarkup)
{
    // The byte order mark, the line breaks and the junk line are dropped, because the text is
    // taken from the first < onwards.
    const HttpResponse prefixed("\xEF\xBB\xBF\r\nHTTP junk\r\n<?xml version=\"1.0\" ?><VMXML><A>1</A></VMXML>");
    EXPECT_TRUE(prefixed.IsDocument());
    EXPECT_EQ(Text(prefixed, "A"), "1");
    ctl::String text;
    prefixed.GetText(text);
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?><VMXML><A>1</A></VMXML>");

    const HttpResponse bare("no markup at all");
    // Without any < nothing is kept, so reading a key finds an empty document instead of stray
    // text.
    EXPECT_EQ(bare.size, 0u);
    EXPECT_FALSE(bare.IsDocument());
    EXPECT_EQ(Text(bare, "A"), "<missing>");

    // Starting with markup is not enough: a page counts as a document only with both the XML
    // header and the closed VMXML root. A root without keys is accepted, and so are blanks in
    // front.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"<html><body>error</body></html>", false},
        {"<?xml version=\"1.0\" ?><VMXML><A>1</A>", false},  // cut off
        {"<VMXML><A>1</A></VMXML>", false},                    // no header
        {"  <?xml version=\"1.0\" ?><VMXML></VMXML>", true},
    };
    for (const auto& [body, document] : cases)
        EXPECT_EQ(HttpResponse(body).IsDocument(), document) << body;
}

TEST(WebAccessCenter, EscapesAndDates)
{
    // Letters, digits and the four marks -._~ pass unchanged. A blank becomes %20 and a typed plus
    // %2B, so the two cannot be confused; bytes outside ASCII and control characters are escaped
    // one by one.
    const std::pair<const char*, const char*> escapes[] = {
        {"My Site/East", "My%20Site%2FEast"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b=c&d#e%f?g", "a%2Bb%3Dc%26d%23e%25f%3Fg"},
        {"\xC3\xA9\x7F\x01", "%C3%A9%7F%01"},
    };
    for (const auto& [text, escaped] : escapes) {
        ctl::String value = text;
        // The value is rewritten in place, so the test works on a copy of the literal.
        WebAccessCenter::EscapeUrl(value);
        EXPECT_EQ(value, escaped);
    }

    ctl::String date;
    double ole = 0;
    ASSERT_TRUE(ctl::SystemTimeToVariantTime({2004, 3, 0, 7, 14, 5, 9, 0}, ole));
    ASSERT_TRUE(WebAccessCenter::FormatQueryDate(ole, date));
    EXPECT_EQ(date, "3%2F7%2F2004%2014:5:9");
    // So many days lie far beyond the year 9999, the last one such a date can express, so the call
    // reports failure.
    EXPECT_FALSE(WebAccessCenter::FormatQueryDate(1e12, date));
    // A bias of -60 minutes (one hour east of UTC) moves 14:05:09 to 13:05:09.
    ASSERT_TRUE(WebAccessCenter::FormatQueryDate(WebAccessCenter::LocalToUtc(ole, -60), date));
    // The bias is added to the local time to get UTC, so a negative bias moves the clock back.
    EXPECT_EQ(date, "3%2F7%2F2004%2013:5:9");
}

}  // namespace
