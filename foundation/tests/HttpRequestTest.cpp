/*
 * Tests the splitting of URLs, the parsing of version texts and the fetching of pages over HTTP.
 * The first two are table driven, with outputs preset so that untouched values can be seen. The
 * fetch tests route canned answers on a local server, call Get and compare its result code with
 * what happened to the caller's text. That text starts out as "kept:", which tells an append from
 * a replacement and from no change. The time-outs are long unless a test is about waiting, so that
 * a slow machine does not change a result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "PlainSocket.h"
#include "ctl/HttpRequest.h"
#include "ctl/VersionInfo.h"
#include "testbed/common/Patience.h"

namespace {

// One URL with the expected return value and both outputs. The outputs are compared for failing
// URLs too.
struct CrackCase {
    const char* url;
    bool result;
    const char* host;
    const char* path;
};

// Scheme and host are lower-cased; the path keeps its case, because servers
// may tell paths and query values apart by it.
const CrackCase CrackCases[] = {
    {"HTTP://HOST/DIR/PAGE.ASP?A=B", true, "host", "/DIR/PAGE.ASP?A=B"},
    {"host", true, "host", "/"},
    {"http://", false, "", "/"},
    {"", false, "", "/"},
    {"https://Dir.Example.com:8080/x", true, "dir.example.com:8080", "/x"},
    {"ftp://files/UpgradeList.txt", true, "files", "/UpgradeList.txt"},
    {"http:///only/path", true, "", "/only/path"},
    {"HtTpS://h", true, "h", "/"},
};

TEST(CrackUrl, SplitsHostAndPathLowerCasingOnlyTheHost)
{
    ctl::HttpRequest request;
    for (const auto& c : CrackCases) {
        ctl::String host = "stale";
        ctl::String path = "stale";
        EXPECT_EQ(request.CrackUrl(c.url, host, path), c.result) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
    ctl::String host, path;
    EXPECT_FALSE(request.CrackUrl(nullptr, host, path));
}

struct VersionCase {
    const char* text;
    bool result;
    std::uint16_t parts[4];  // starting from 9.9.9.9
};

// Three parts are enough, and a fifth is ignored. Parts read before a failure stay written:
// "1.a.2.3" sets major to 1 and leaves the other 9s. Numbers are cut to 16 bits, so 70000 becomes
// 70000 - 65536 = 4464 and -1 becomes 65535. The twenty-digit number first stops at the largest
// long, whose low 16 bits are also 65535. In "1.2.3." the empty fourth part counts as 0.
const VersionCase VersionCases[] = {
    {"1.0.0043.0", true, {1, 0, 43, 0}},
    {"1.0.43", true, {1, 0, 43, 9}},
    {"1.0", false, {1, 0, 9, 9}},
    {"1.2.3.4.5", true, {1, 2, 3, 4}},
    {"1.a.2.3", false, {1, 9, 9, 9}},
    {"1.2.3.", true, {1, 2, 3, 0}},
    {"324", false, {324, 9, 9, 9}},
    {"", false, {0, 9, 9, 9}},
    {" 7.-1.+2", true, {7, 65535, 2, 9}},
    {"99999999999999999999.1.1", true, {65535, 1, 1, 9}},
    {"1.2\xC3\xA9.3.4", false, {1, 9, 9, 9}},
    {"70000.1.2.3", true, {4464, 1, 2, 3}},
};

TEST(VersionInfo, ParsesDottedPartsAsTheCLibraryReadsNumbers)
{
    for (const auto& c : VersionCases) {
        ctl::VersionInfo version;
        // The 9s mark parts that Parse did not write; "1.0.43" succeeds and still leaves revision
        // at 9.
        version.major = version.minor = version.build = version.revision = 9;
        EXPECT_EQ(version.Parse(c.text), c.result) << c.text;
        EXPECT_EQ(version.major, c.parts[0]) << c.text;
        EXPECT_EQ(version.minor, c.parts[1]) << c.text;
        EXPECT_EQ(version.build, c.parts[2]) << c.text;
        EXPECT_EQ(version.revision, c.parts[3]) << c.text;
    }
}

TEST(VersionInfo, SetClearsAllPartsForTooFewParts)
{
    ctl::VersionInfo version;
    version.Set("1.0.0040.0");
    // Leading zeros do not make the number octal: "0040" is 40, not 32.
    EXPECT_EQ(version.build, 40);
    // Parse would leave 324 in major for this text. Set clears it, so a caller never sees a
    // half-read version.
    version.Set("324");
    EXPECT_EQ(version.major, 0);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.build, 0);
    EXPECT_EQ(version.revision, 0);
}

// The waits of an exchange that is answered: the tests' patience, so that a
// loaded machine never turns an answer into a time-out.
constexpr ctl::HttpRequest::Timeouts Patient{testbed::PatienceMs, testbed::PatienceMs};

class HttpGet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loopback server must be reached directly.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        // The cases of a stalled or silent server shorten the wait they are
        // about.
        request.SetTimeouts(Patient);
    }

    int Get(const std::string& path)
    {
        // The 80 is the port for a URL that names none.
        return request.Get(server.Url(path).c_str(), body, 80);
    }

    LocalHttpServer server;
    ctl::HttpRequest request;
    // Get appends to this text. The prefix shows whether earlier content survived and whether a
    // failed request added anything.
    ctl::String body = "kept:";
};

TEST_F(HttpGet, AppendsTheWholeBodyOfAnOkPage)
{
    const std::string page(10000, 'x');
    server.Route("/Page.asp?Name=My%20Site", LocalHttpServer::Page(200, page));
    EXPECT_EQ(Get("/Page.asp?Name=My%20Site"), ctl::HttpRequest::Succeeded);
    EXPECT_EQ(body, "kept:" + page);

    // HTTP/1.0 with the fixed head, and the path exactly as written.
    const std::string head = server.LastRequest();
    // rfind limited to position 0 finds a match at the very start or not at all. The path must
    // appear with its %20 as given, not encoded a second time to %2520.
    EXPECT_EQ(head.rfind("GET /Page.asp?Name=My%20Site HTTP/1.0\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nAccept: text/*\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Test_Internet_Agent\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("User-Agent:"), head.rfind("User-Agent:")) << "one agent line";
}

TEST_F(HttpGet, ABodyWithoutLengthEndsAtClose)
{
    server.Route("/p", LocalHttpServer::Page(200, "<VMXML></VMXML>", false));
    // With no Content-Length the closing of the connection marks the end of the body, so here it
    // counts as success.
    EXPECT_EQ(Get("/p"), ctl::HttpRequest::Succeeded);
    EXPECT_EQ(body, "kept:<VMXML></VMXML>");
}

TEST_F(HttpGet, OtherStatusesLeaveTheBodyUntouched)
{
    server.Route("/error", LocalHttpServer::Page(500, "server trouble"));
    server.Route("/moved", {"HTTP/1.0 302 Found\r\nLocation: /p\r\n\r\n", false});
    server.Route("/p", LocalHttpServer::Page(200, "followed"));
    // "/missing" has no route of its own. "/moved" points to a page that would answer 200, so
    // StatusNotOk shows that the redirect is not followed.
    for (const char* path : {"/missing", "/error", "/moved"}) {
        EXPECT_EQ(Get(path), ctl::HttpRequest::StatusNotOk) << path;
        EXPECT_EQ(body, "kept:") << path;
    }
}

TEST_F(HttpGet, NulBytesInTheBodyAreDroppedAndTheTextAroundThemKept)
{
    // The length must be given, or the string would end at the first NUL. The 20 bytes are the 19
    // written characters and the literal's own closing NUL; dropping all four NULs leaves 16
    // characters.
    server.Route("/nul", LocalHttpServer::Page(200, std::string("<A>1\0\0</A>\0<B>2</B>", 20)));
    EXPECT_EQ(Get("/nul"), ctl::HttpRequest::Succeeded);
    EXPECT_EQ(body, "kept:<A>1</A><B>2</B>");
}

TEST_F(HttpGet, AServerThatClosesEarlyIsAFailure)
{
    server.Route("/silent", {"", false});
    server.Route("/garbage", {"hello there\r\n\r\n", false});
    server.Route("/short", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this", false});
    // The code tells how far the exchange got: no answer at all, an answer without a usable status
    // line, or a body that broke off.
    EXPECT_EQ(Get("/silent"), ctl::HttpRequest::SendFailed);
    EXPECT_EQ(Get("/garbage"), ctl::HttpRequest::QueryStatusFailed);
    EXPECT_EQ(body, "kept:");
    EXPECT_EQ(Get("/short"), ctl::HttpRequest::ReadFailed);
    // Only 9 of the announced 100 bytes came, and they were appended all the same. After
    // ReadFailed the text may hold part of a page, so callers must go by the result code.
    EXPECT_EQ(body, "kept:only this");
}

TEST_F(HttpGet, AStalledServerEndsInTheTimeOut)
{
    server.Route("/stall", {"", true});
    server.Route("/stallbody", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst", true});
    // Only the limit for the whole exchange is short. The connect wait stays long, so the failure
    // has to come from the server's silence.
    request.SetTimeouts({Patient.connectMs, 200});
    EXPECT_EQ(Get("/stall"), ctl::HttpRequest::SendFailed);
    // The time out counts from the start of the exchange: the head and the
    // first bytes must come before it, also on a busy machine.
    request.SetTimeouts({Patient.connectMs, 2000});
    EXPECT_EQ(Get("/stallbody"), ctl::HttpRequest::ReadFailed);
    EXPECT_EQ(body, "kept:first");
}

TEST_F(HttpGet, ThePortWrittenInTheUrlWinsOverTheGivenOne)
{
    server.Route("/p", LocalHttpServer::Page(200, "here"));
    const std::string url = "HTTP://LOCALHOST:" + std::to_string(server.port()) + "/p";
    // Port 1 is passed to show that it loses to the one in the URL. The upper-case scheme and host
    // must work as well.
    EXPECT_EQ(request.Get(url.c_str(), body, 1), ctl::HttpRequest::Succeeded);
    EXPECT_EQ(body, "kept:here");

    // Without a port in the URL, the given one is used.
    const std::string bare = "http://127.0.0.1/p";
    EXPECT_EQ(request.Get(bare.c_str(), body, server.port()), ctl::HttpRequest::Succeeded);
}

TEST_F(HttpGet, AServerThatTakesNoConnectionEndsInTheConnectTimeOut)
{
    // A listener whose queue is full lets new connections hang unanswered.
    PlainSocket full(false);
    // A backlog of 0 leaves hardly any room, and the four connections below fill it, so the one
    // made by Get hangs without being refused.
    ASSERT_EQ(::listen(full.fd, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because those connects that find the queue full would otherwise stop the
        // test itself.
        queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(queued.back(), reinterpret_cast<const sockaddr*>(&full.address), sizeof full.address);
    }
    // The short wait is now the one for connecting, while the whole exchange has plenty of time.
    request.SetTimeouts({200, Patient.totalMs});
    const std::string url = "http://127.0.0.1:" + std::to_string(full.port) + "/p";
    EXPECT_EQ(request.Get(url.c_str(), body, 80), ctl::HttpRequest::ConnectFailed);
    for (int fd : queued)
        ::close(fd);
}

TEST_F(HttpGet, UnreachableOrMalformedTargetsFailWithTheirCodes)
{
    // A port held without listening refuses connections.
    PlainSocket closed(false);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port) + "/p";
    EXPECT_EQ(request.Get(refused.c_str(), body, 80), ctl::HttpRequest::ConnectFailed);

    // Ports just outside 1 to 65535, ports that are empty or not numbers, a missing host, a user
    // part, broken brackets and a line break in the host. They are turned down as BadUrl, apart
    // from the refused connection above, which is a valid URL.
    for (const char* url : {"http://", "", "http:///p", "http://host:0/", "http://host:65536/", "http://host:x/",
                            "http://host:/", "http://us er@host/", "http://user@host/", "http://a:1:2/",
                            "http://[::1/", "http://[zz]/", "http://h\r\nX: y/"}) {
        EXPECT_EQ(request.Get(url, body, 80), ctl::HttpRequest::BadUrl) << url;
    }
    EXPECT_EQ(body, "kept:");
}

TEST_F(HttpGet, AnHttpsUrlIsNeverFetchedInTheClear)
{
    server.Route("/p", LocalHttpServer::Page(200, "plain"));
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/p";
    // The plain server never answers the TLS greeting.
    request.SetTimeouts({300, 1000});
    EXPECT_EQ(request.Get(url.c_str(), body, 80), ctl::HttpRequest::ConnectFailed);
    // The server may have recorded bytes of the TLS greeting, but no request line may be among
    // them: a failed handshake must not lead to a retry in plain HTTP.
    EXPECT_EQ(server.LastRequest().find("GET"), std::string::npos);
    EXPECT_EQ(body, "kept:");
}

TEST_F(HttpGet, UnsafeBytesInThePathAreEncodedOnTheRequestLine)
{
    // What the raw path below must become: the space turns into %20, CR and LF into %0D%0A, # into
    // %23, and the two bytes of the accented letter into %C3%A9, while the colon stays. Sent raw,
    // the line break would end the request line and turn the rest into a header of its own.
    server.Route("/a%20b%0D%0AX:%20y%23z%C3%A9", LocalHttpServer::Page(200, "ok"));
    EXPECT_EQ(request.Get((server.Url("/a b\r\nX: y#z") + "\xC3\xA9").c_str(), body, 80),
              ctl::HttpRequest::Succeeded);
    EXPECT_EQ(body, "kept:ok");
}

// A body longer than the limit fails the request and leaves the caller's text
// as it was, whether its length is announced or not.
TEST_F(HttpGet, ABodyLongerThanTheLimitIsRefused)
{
    // One byte over the default limit, the smallest body that must be refused.
    const std::string big(ctl::HttpRequest::DefaultBodyLimit + 1, 'b');
    server.Route("/big", LocalHttpServer::Page(200, big));
    server.Route("/bigstream", LocalHttpServer::Page(200, big, false));
    server.Route("/bigmissing", LocalHttpServer::Page(404, big));
    EXPECT_EQ(Get("/big"), ctl::HttpRequest::BodyTooLarge);
    EXPECT_EQ(Get("/bigstream"), ctl::HttpRequest::BodyTooLarge);
    EXPECT_EQ(body, "kept:");
    // The status is judged before the size, so an oversized error page still reports StatusNotOk.
    EXPECT_EQ(Get("/bigmissing"), ctl::HttpRequest::StatusNotOk);

    // The limit is the request's own, or the default of requests made later;
    // NUL bytes count, as they arrive.
    const struct {
        // Exactly 100 bytes pass and 101 do not. The last case would leave just "y" once its NULs
        // are dropped, yet its 101 received bytes are over the limit.
        std::string page;
        bool withLength;
        int result;
    } cases[] = {
        {std::string(100, 'x'), true, ctl::HttpRequest::Succeeded},
        {std::string(101, 'x'), true, ctl::HttpRequest::BodyTooLarge},
        {std::string(101, 'x'), false, ctl::HttpRequest::BodyTooLarge},
        {std::string(100, '\0') + "y", false, ctl::HttpRequest::BodyTooLarge},
    };
    for (const auto& c : cases) {
        server.Route("/limited", LocalHttpServer::Page(200, c.page, c.withLength));
        request.SetBodyLimit(100);
        // Reset in each round, since a successful one appends to it.
        body = "kept:";
        EXPECT_EQ(Get("/limited"), c.result) << c.page.size() << " " << c.withLength;
        // 105 is the five characters of "kept:" and the whole page; after a refusal just those
        // five remain, with no part of the body.
        EXPECT_EQ(body.size(), c.result == ctl::HttpRequest::Succeeded ? 105u : 5u);

        // A request takes the default when it is constructed. The default can therefore be put
        // back right after later is made: later keeps its 100, and other tests see the usual
        // limit.
        ctl::HttpRequest::SetDefaultBodyLimit(100);
        ctl::HttpRequest later;
        ctl::HttpRequest::SetDefaultBodyLimit(ctl::HttpRequest::DefaultBodyLimit);
        later.SetTimeouts(Patient);
        ctl::String text;
        EXPECT_EQ(later.Get(server.Url("/limited").c_str(), text, 80), c.result);
    }
}

}  // namespace
