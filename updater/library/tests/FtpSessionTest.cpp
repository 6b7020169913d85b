/*
 * Runs ctl::FtpSession against servers on the loopback address: a vsftpd one for ordinary
 * listings, downloads and refusals, and a scripted one for faults that have to happen at a chosen
 * moment. RecordingSession answers the hooks called during a download, which lets a test count the
 * blocks and ask for a stop after one of them. The tests compare the returned code, the file left
 * in a temporary folder and the entries that List keeps in the session for GetEntry. The port is
 * handed over with each call, and one test puts it in the URL instead.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "renewick/FtpSession.h"
#include "testbed/common/Patience.h"
#include "testbed/ftp/ScriptedFtpServer.h"
#include "testbed/ftp/VsftpdServer.h"
#include "TestFiles.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using updatertest::Contents;
using updatertest::Pattern;

// Records every progress report and stops once it has seen stopAfter of them.
class RecordingSession : public ctl::FtpSession {
public:
    std::vector<std::uint32_t> progress;
    // More than a vector can hold, so by default no stop is asked for.
    std::size_t stopAfter = SIZE_MAX;
    int stopQuestions = 0;

protected:
    void OnProgress(std::uint32_t total) override { progress.push_back(total); }
    // Works from the number of reports, so each block must be reported before the question is put:
    // with stopAfter at 1, the question after the first block is already answered with true.
    bool ShouldStop() override
    {
        ++stopQuestions;
        return progress.size() >= stopAfter;
    }
};

class FtpSessionTest : public ::testing::Test {
protected:
    testbed::VsftpdServer server;
    testsupport::TempDir local;
    std::string url = "ftp://127.0.0.1";
};

TEST_F(FtpSessionTest, ListsTheArchivesOfTheLoginDirectoryWhateverThePath)
{
    server.AddFile("b.cmp", "12345");
    server.AddFile("Upgrade-A.cmp", Pattern(40000));
    server.AddFile("readme.txt", "not an archive");
    fs::create_directory(server.Root() / "sub");
    server.AddFile("sub/deeper.cmp", "x");

    ctl::FtpSession session;
    // The path /sub/ is not entered: deeper.cmp is absent from the result, and the names come back
    // directly under the host.
    ASSERT_EQ(session.List((url + "/sub/").c_str(), server.Port()), ctl::FtpSession::Success);
    ASSERT_EQ(session.GetEntryCount(), 2u);
    ctl::String name;
    std::uint32_t size = 0;
    ASSERT_TRUE(session.GetEntry(0, name, size));
    // Capitals sort before small letters in byte order, so this file comes first although b.cmp
    // was added before it.
    EXPECT_EQ(name, "ftp://127.0.0.1/Upgrade-A.cmp");
    EXPECT_EQ(size, 40000u);
    ASSERT_TRUE(session.GetEntry(1, name, size));
    EXPECT_EQ(name, "ftp://127.0.0.1/b.cmp");
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(session.GetEntry(2, name, size));
    EXPECT_EQ(name, "ftp://127.0.0.1/b.cmp");  // unchanged

    // A port in the URL wins over the one given.
    std::string withPort = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // Port 1 is not the server's, so success shows that the one in the URL was used.
    ASSERT_EQ(session.List(withPort.c_str(), 1), ctl::FtpSession::Success);
    EXPECT_EQ(session.GetEntryCount(), 2u);
}

TEST_F(FtpSessionTest, AServerWithoutArchivesListsNothing)
{
    server.AddFile("readme.txt", "not an archive");
    ctl::FtpSession session;
    // No match is a success with no entries, which callers can tell from a listing that failed.
    EXPECT_EQ(session.List(url.c_str(), server.Port()), ctl::FtpSession::Success);
    EXPECT_EQ(session.GetEntryCount(), 0u);
    ctl::String name;
    std::uint32_t size = 0;
    EXPECT_FALSE(session.GetEntry(0, name, size));
}

TEST_F(FtpSessionTest, DownloadsAMixedCaseFileByteForByteInBlocksWithProgress)
{
    const std::string content = Pattern(100000);
    server.AddFile("Upgrade-B.cmp", content);
    RecordingSession session;
    fs::path target = local / "upgrade.cmp";
    ASSERT_EQ(session.Download((url + "/Upgrade-B.cmp").c_str(), target.c_str(), server.Port()),
              ctl::FtpSession::Success);
    EXPECT_EQ(Contents(target), content);
    ASSERT_FALSE(session.progress.empty());
    // Starting from 0 makes the first report obey the same rules as the others: above the one
    // before and at most 16384 more. The 100000 bytes therefore need at least seven reports, as
    // six cover 98304.
    std::uint32_t previous = 0;
    for (std::uint32_t total : session.progress) {
        EXPECT_GT(total, previous);
        EXPECT_LE(total - previous, 16384u);
        previous = total;
    }
    EXPECT_EQ(previous, content.size());
    // Asked after each block and once after the last.
    EXPECT_EQ(session.stopQuestions, static_cast<int>(session.progress.size()) + 1);
}

TEST_F(FtpSessionTest, AStopEndsTheTransferAndLeavesThePartialFile)
{
    server.AddFile("big.cmp", Pattern(200000));
    RecordingSession session;
    session.stopAfter = 1;
    fs::path target = local / "big.cmp";
    EXPECT_EQ(session.Download((url + "/big.cmp").c_str(), target.c_str(), server.Port()), ctl::FtpSession::Stopped);
    EXPECT_EQ(session.progress.size(), 1u);
    // The block is on disk before the stop is asked for, so the size equals the one total
    // reported.
    EXPECT_EQ(fs::file_size(target), session.progress[0]);

    // A stop asked for after the last block still counts.
    server.AddFile("small.cmp", "tiny");
    RecordingSession late;
    late.stopAfter = 1;
    // Goes to the path of the partial file, whose longer content has to be gone for the comparison
    // with four bytes to hold.
    EXPECT_EQ(late.Download((url + "/small.cmp").c_str(), target.c_str(), server.Port()), ctl::FtpSession::Stopped);
    EXPECT_EQ(Contents(target), "tiny");
}

TEST_F(FtpSessionTest, ALinkAtTheLocalPathIsReplacedNeverWrittenThrough)
{
    server.AddFile("there.cmp", "content");
    const fs::path outside = local / "outside.txt";
    std::ofstream(outside) << "kept";
    const fs::path target = local / "stage" / "there.cmp";
    fs::create_directories(target.parent_path());
    fs::create_symlink(outside, target);

    ctl::FtpSession session;
    // A failure before any byte leaves the link as it was.
    EXPECT_EQ(session.Download((url + "/missing.cmp").c_str(), target.c_str(), server.Port()),
              ctl::FtpSession::RemoteFailed);
    EXPECT_TRUE(fs::is_symlink(target));
    ASSERT_EQ(session.Download((url + "/there.cmp").c_str(), target.c_str(), server.Port()),
              ctl::FtpSession::Success);
    // Contents() reads through a link, so the text alone would not show that the link was
    // replaced.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Contents(target), "content");
    EXPECT_EQ(Contents(outside), "kept");
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(FtpSessionTest, EachFailureHasItsCode)
{
    server.AddFile("there.cmp", "content");
    ctl::FtpSession session;
    fs::path target = local / "out.cmp";
    EXPECT_EQ(session.Download((url + "/missing.cmp").c_str(), target.c_str(), server.Port()),
              ctl::FtpSession::RemoteFailed);
    EXPECT_FALSE(fs::exists(target));
    // The path keeps its case, and the server is case-sensitive.
    EXPECT_EQ(session.Download((url + "/THERE.cmp").c_str(), target.c_str(), server.Port()),
              ctl::FtpSession::RemoteFailed);
    // The folder is not created for the caller; this is a local failure although the remote file
    // exists.
    EXPECT_EQ(session.Download((url + "/there.cmp").c_str(), (local / "no" / "out.cmp").c_str(), server.Port()),
              ctl::FtpSession::LocalFailed);
    // A URL that names no file fails on the remote side, not as a bad URL.
    EXPECT_EQ(session.Download((url + "/").c_str(), target.c_str(), server.Port()), ctl::FtpSession::RemoteFailed);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(session.Download("ftp://", target.c_str(), server.Port()), ctl::FtpSession::BadUrl);
    EXPECT_EQ(session.List("", server.Port()), ctl::FtpSession::BadUrl);

    // A port bound without listening refuses every connection.
    int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the kernel choose a free one at bind; getsockname then reads it
    // back. The socket stays open until both calls are done, so nothing else can take the port
    // meanwhile.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    unsigned closedPort = ntohs(address.sin_port);
    EXPECT_EQ(session.List(url.c_str(), closedPort), ctl::FtpSession::ConnectFailed);
    EXPECT_EQ(session.Download((url + "/there.cmp").c_str(), target.c_str(), closedPort),
              ctl::FtpSession::ConnectFailed);
    ::close(closed);
}

}  // namespace

namespace {

struct ScriptCase {
    const char* what;
    testbed::FtpScript::Fault fault;
    std::string greeting;
    std::string passwordReply;
    // Empty for the server's own working reply, as the plain row shows.
    std::string passiveReply;
    int listed;      // the code of List
    int downloaded;  // the code of Download
};

TEST(FtpScriptTest, EachScriptedServerFaultGivesItsCode)
{
    using testbed::FtpScript;
    const std::string hello = "220 Scripted server ready";
    const std::string welcome = "230 Login successful";
    // The codes follow how far the session got: 4 up to and including the login, 5 after it, 1 for
    // success. A fault tied to one transfer leaves the other operation at 1, as in "drop
    // mid-listing" with 5 for List and 1 for Download.
    const std::vector<ScriptCase> cases = {
        {"plain", FtpScript::None, hello, welcome, "", 1, 1},
        {"421 greeting", FtpScript::None, "421 Too many users", welcome, "", 4, 4},
        {"530 at login", FtpScript::None, hello, "530 Login incorrect.", "", 4, 4},
        {"malformed 227", FtpScript::None, hello, welcome, "227 Entering Passive Mode (nonsense)", 5, 5},
        {"drop mid-listing", FtpScript::DropDuringListing, hello, welcome, "", 5, 1},
        {"drop mid-file", FtpScript::DropDuringFile, hello, welcome, "", 1, 5},
        {"file shorter than its size", FtpScript::ShortFile, hello, welcome, "", 1, 5},
        {"stall at greeting", FtpScript::StallAtGreeting, hello, welcome, "", 4, 4},
        {"stall after login", FtpScript::StallAfterLogin, hello, welcome, "", 5, 5},
    };
    testsupport::TempDir local;
    const std::string content = Pattern(100000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpScript script;
        script.fault = c.fault;
        script.greeting = c.greeting;
        script.passwordReply = c.passwordReply;
        script.passiveReply = c.passiveReply;
        script.files = {{"first.cmp", content}, {"notes.txt", "x"}, {"second.cmp", "tiny"}};
        testbed::ScriptedFtpServer server(script);
        // SetTimeouts takes milliseconds first and seconds second, as the conversion below shows.
        ctl::FtpSession session;
        // Only a stalled server is waited out: the others' answers never meet
        // a time-out, also on a loaded machine.
        if (c.fault == FtpScript::StallAtGreeting || c.fault == FtpScript::StallAfterLogin)
            session.SetTimeouts(2000, 1);
        else
            session.SetTimeouts(testbed::PatienceMs,
                                std::chrono::duration_cast<std::chrono::seconds>(testbed::Patience).count());
        EXPECT_EQ(session.List("ftp://127.0.0.1/", server.Port()), c.listed);
        if (c.listed == ctl::FtpSession::Success) {
            ctl::String name;
            std::uint32_t size = 0;
            ASSERT_EQ(session.GetEntryCount(), 2u);
            ASSERT_TRUE(session.GetEntry(0, name, size));
            EXPECT_EQ(name, "ftp://127.0.0.1/first.cmp");
            EXPECT_EQ(size, content.size());
        }
        fs::path target = local / "first.cmp";
        // Runs on the same session also after List has failed, so a failed listing must not spoil
        // a later download.
        EXPECT_EQ(session.Download("ftp://127.0.0.1/first.cmp", target.c_str(), server.Port()), c.downloaded);
        if (c.downloaded == ctl::FtpSession::Success) {
            EXPECT_EQ(Contents(target), content);
        }
        // Clears a partial file, so that the next row starts without one.
        fs::remove(target);
    }
}

}  // namespace
