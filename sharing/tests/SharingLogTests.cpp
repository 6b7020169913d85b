// The library's log file: line format, fixed texts, log groups, opening
// rules and flushing. The log device is one per process, as in the library,
// and opens once only: each case that opens it runs in a new process of its
// own.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "InterfaceDoubles.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogFileDevice.h"
#include "glimra/log/LogGroups.h"
#include "glimra/log/Logging.h"
#include "testsupport/FreshProcess.h"
#include "testsupport/TempDir.h"

namespace glimra {

namespace {

// Splits at CR LF and leaves out the line ends. Binary mode keeps the bytes as they were written.
// A last line without an end is returned as well: for "ab\r\ncd" the second search finds nothing,
// takes end = 6 and moves start to 8, past the text, which ends the loop. An empty file gives no
// lines.
std::vector<std::string> LogLines(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::vector<std::string> lines;
    const std::string text = content.str();
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The text of a line, after its time stamp and the blank column.
std::string TextOf(const std::string& line)
{
    // A line of any other form comes back marked as malformed, so a comparison fails with the
    // offending line in its message.
    static const std::regex form(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\t {10}\t(.*))");
    std::smatch match;
    return std::regex_match(line, match, form) ? match[1].str() : "malformed: " + line;
}

class SharingLog : public ::testing::Test {
protected:
    // Stops the log before reading it. As the device opens only once in a process, this has to be
    // the last logging step of a case.
    std::vector<std::string> Texts()
    {
        StopLogging();
        std::vector<std::string> texts;
        for (const auto& line : LogLines(path)) texts.push_back(TextOf(line));
        return texts;
    }

    // Must stay ahead of `path`, whose initialiser uses it: members are initialised in the order
    // of their declaration.
    testsupport::TempDir dir;
    std::filesystem::path path = dir / "glimra.log";
};

TEST(SharingLogLine, TimeTabTenBlanksTabTextAndLineEnd)
{
    // Hour, minute and second are padded to two digits and the milliseconds to three, so 3 becomes
    // 03 and 45 becomes 045.
    EXPECT_EQ(LogFileDevice::FormatLine(14, 3, 7, 45, "Capture thread started."),
              "[14:03:07.045]\t          \tCapture thread started.\r\n");
}

TEST(SharingLogLine, FixedTextsOfTheThreadCodes)
{
    // The last two entries are codes without a text of their own; they get "DEFAULT" instead of a
    // null pointer.
    const std::pair<int, const char*> cases[] = {
        {1001, "Display thread started."},         {1002, "Display thread stopped."},
        {1003, "Capture thread started."},         {1004, "Capture thread stopped."},
        {1005, "Capture working thread started."}, {1006, "Capture working thread stopped."},
        {1007, "Main display thread started."},    {1008, "Main display thread stopped."},
        {1000, "DEFAULT"},                         {1203, "DEFAULT"},
    };
    for (const auto& [code, text] : cases) EXPECT_STREQ(LogFileDevice::FixedText(code), text) << code;
}

TEST_F(SharingLog, OpensOnceAndNeverAgainAfterStop)
{
    // True in the process that merely started the new one. The rest of the body runs there, where
    // the device has not been opened yet.
    if (testsupport::RanInAFreshProcess()) return;
    EXPECT_TRUE(StartLogging(path.c_str()));
    EXPECT_FALSE(StartLogging((dir / "other.log").c_str()));
    StopLogging();
    // Even the same path is refused after the stop, so logging can't be resumed within a process.
    EXPECT_FALSE(StartLogging(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "other.log"));
}

TEST_F(SharingLog, PathThatCannotBeCreatedLeavesTheGroupsOff)
{
    if (testsupport::RanInAFreshProcess()) return;
    // An ordinary file stands where a folder is needed, so the log below it can't be created
    // whatever rights the user has.
    std::ofstream(dir / "file") << "not a folder";
    EXPECT_FALSE(StartLogging((dir / "file" / "glimra.log").c_str()));
    EXPECT_FALSE(StartLogging(nullptr));
    ActivateLoggingGroup(2, 1);
    EXPECT_FALSE(LogGroups::Instance().IsActive(2));
    // Failed attempts, the null path included, don't use up the one opening.
    EXPECT_TRUE(StartLogging(path.c_str()));
}

// Keeps the permission bits and drops the file type. A path that can't be read gives 0, which
// matches none of the modes expected here.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The modes hold whatever the process's umask lets through.
class PrivateLog : public SharingLog {
protected:
    // With a umask of 0 nothing is masked away, so the modes seen are those the library asks for.
    // The old mask is restored afterwards because it belongs to the whole process.
    void SetUp() override { previousMask = ::umask(0); }
    void TearDown() override { ::umask(previousMask); }
    mode_t previousMask = 0;
};

TEST_F(PrivateLog, NewLogIsTheUsersAloneAndSoAreTheFoldersMadeForIt)
{
    if (testsupport::RanInAFreshProcess()) return;
    // Two levels are missing here, so the check covers the folder in between as well as the last
    // one.
    const std::filesystem::path folder = dir / "state" / "log";
    ASSERT_TRUE(StartLogging((folder / "glimra.log").c_str()));
    EXPECT_EQ(ModeOf(folder / "glimra.log"), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(dir / "state"), 0700u);
}

TEST_F(PrivateLog, LogOfAnEarlierRunIsMadeTheUsersAlone)
{
    if (testsupport::RanInAFreshProcess()) return;
    std::ofstream(path) << "earlier run";
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    // This folder existed before, so its mode must stay as it was; only folders made for the log
    // are restricted.
    const mode_t folderMode = ModeOf(dir.path());
    ASSERT_TRUE(StartLogging(path.c_str()));
    EXPECT_EQ(ModeOf(path), 0600u);
    // The 11 bytes of the earlier run are gone: opening empties the file as well as tightening its
    // mode.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(ModeOf(dir.path()), folderMode);
}

TEST_F(SharingLog, RecordsOfActiveCodesWithTheirTextOrTheFixedOne)
{
    if (testsupport::RanInAFreshProcess()) return;
    ASSERT_TRUE(StartLogging(path.c_str()));
    // No text is passed, so the record gets the fixed one for its code; the next call brings its
    // own.
    PostLog(LogCode::kSenderStarted);
    PostLog(LogCode::kCaptureConnection, "WM_REGISTER_CAPTURE_CONNECTION sent. Handle = 4");
    // An unknown code is dropped even though a text comes with it.
    PostLog(1500, "not a code of the log");
    PostTrafficLog(LogCode::kBytesSent, 10);  // group 2 is off
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Capture working thread started.",
                                                 "WM_REGISTER_CAPTURE_CONNECTION sent. Handle = 4"}));
}

TEST_F(SharingLog, GroupSwitchesCountOnlyOnceTheFileIsOpen)
{
    if (testsupport::RanInAFreshProcess()) return;
    // A switch made before the file is open is ignored, not remembered: the group is still off
    // after opening.
    ActivateLoggingGroup(2, 1);
    ASSERT_TRUE(StartLogging(path.c_str()));
    EXPECT_FALSE(LogGroups::Instance().IsActive(2));
    // Numbers outside the range of groups, on either side, must be ignored without touching
    // another group.
    ActivateLoggingGroup(40, 1);
    ActivateLoggingGroup(-1, 1);
    EXPECT_FALSE(LogGroups::Instance().IsActive(40));
    // 257 is 0x101, whose low byte is 1, and it switches the group on. The value 2 below is
    // non-zero as well, yet it switches the group off.
    ActivateLoggingGroup(2, 257);
    EXPECT_TRUE(LogGroups::Instance().IsActive(2));
    ActivateLoggingGroup(2, 2);
    EXPECT_FALSE(LogGroups::Instance().IsActive(2));
}

TEST_F(SharingLog, ReceivedBytesAreLoggedWhileTheTrafficGroupIsOn)
{
    if (testsupport::RanInAFreshProcess()) return;
    ASSERT_TRUE(StartLogging(path.c_str()));
    TestDisplay display;
    ASSERT_TRUE(RegisterDisplayInterface(&display));
    std::uint8_t bytes[20000] = {};
    // Arrives while the group is off and so leaves no record; the log begins with the 7 bytes that
    // follow.
    display.ProcessMessage(1, bytes, 5);
    ActivateLoggingGroup(kTrafficLogGroup, 1);
    display.ProcessMessage(1, bytes, 7);
    // Sent in two pieces, 16384 + 3616, and each piece gets a record of its own.
    display.Send(1, bytes, 20000);
    UnregisterDisplayInterface(&display);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Bytes received: 7", "Bytes sent: 16384", "Bytes sent: 3616"}));
}

TEST_F(SharingLog, FileIsFlushedOnlyAfterMoreThan10000Bytes)
{
    if (testsupport::RanInAFreshProcess()) return;
    ASSERT_TRUE(StartLogging(path.c_str()));
    const std::string text(84, 'x');
    const std::uint32_t lineLength = static_cast<std::uint32_t>(LogFileDevice::FormatLine(0, 0, 0, 0, text.c_str()).size());
    std::uint32_t expected = 0;
    bool flushed = false;
    for (int i = 0; i < 120; ++i) {
        PostLog(LogCode::kCaptureConnection, text.c_str());
        expected += lineLength;
        if (expected > LogFileDevice::kFlushThreshold) {
            expected = 0;
            flushed = true;
        }
        ASSERT_EQ(LogFileDevice::Instance().UnflushedBytes(), expected) << i;
    }
    EXPECT_TRUE(flushed);
    // Read without stopping the log: all 120 lines can be seen in the file although the last 30,
    // 3360 bytes, still count as unflushed.
    EXPECT_EQ(LogLines(path).size(), 120u);
}

TEST_F(SharingLog, ThreadsOfASharingRunLogTheirStartAndStop)
{
    if (testsupport::RanInAFreshProcess()) return;
    ASSERT_TRUE(StartLogging(path.c_str()));
    {
        SharingFixture fixture;
        TestCapture capture;
        capture.Start();
        // Both threads must have started before Stop, or a start line might be missing from the
        // four.
        ASSERT_TRUE(TestCapture::WaitForSender());
        ASSERT_TRUE(capture.events.WaitFor("started"));
        capture.Stop();
    }
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 4u);
    // The two start lines come from different threads and may fall in either order, so only they
    // are sorted. The order of the stop lines is fixed: the working thread ends before the capture
    // thread.
    std::sort(texts.begin(), texts.begin() + 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"Capture thread started.", "Capture working thread started.",
                                               "Capture working thread stopped.", "Capture thread stopped."}));
}

TEST_F(SharingLog, ViewerThreadLogsItsStartAndStop)
{
    if (testsupport::RanInAFreshProcess()) return;
    ASSERT_TRUE(StartLogging(path.c_str()));
    {
        SharingFixture fixture;
        TestDisplay display;
        display.Start();
        // Stop must come after the viewer's thread has begun its work, so that both lines are
        // written.
        ASSERT_TRUE(fixture.orders.WaitFor("viewer 1"));
        display.Stop();
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Display thread started.", "Display thread stopped."}));
}

}  // namespace

}  // namespace glimra
