/*
 * Runs a real LogFileDevice against a temporary folder and compares the bytes it leaves on disk. A
 * case writes the settings file, constructs a device, sends reports through ctl::ReportCenter and
 * reads the file back by the device's path. The device is never handed a report directly, so it
 * has to exist before the dispatch. Settings likewise have to be written before the device is
 * constructed. Time stamps are masked before comparing, which lets most cases check the whole
 * file, so a missing, extra or misplaced line fails them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "ctl/FileException.h"
#include "ctl/NetworkException.h"
#include "ctl/ReportCenter.h"
#include "h323trace/TraceRecorderReport.h"
#include "platform/places/Places.h"
#include "corvex/log/LogFileDevice.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "testsupport/TempDir.h"

namespace corvex {

namespace {

// Replaces the whole settings file, so keys from an earlier call are gone. moreLines lands in the
// same section and has to bring its own line ends.
void SetLogFilePath(const std::string& path, const std::string& moreLines = {})
{
    auto dir = platform::places::WindowsDirectory();
    std::filesystem::create_directories(dir);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // device can read the file.
    std::ofstream(dir / "Zarno.INI") << "[Corvex]\nLogFilePath=" << path << "\n" << moreLines;
}

// The permission bits of the path itself; lstat does not follow a symbolic link. A path that
// cannot be read gives 0, which matches none of the expected modes.
mode_t Mode(const std::filesystem::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Binary mode keeps each \r\n as written. A file that is missing or empty gives an empty string.
// The cases call this while the device is still open, so they also rely on a line being readable
// before Unflushed() drops to 0.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log text with every time stamp replaced by [T].
std::string Masked(const std::string& text)
{
    // A stamp such as [12:34:56.789] becomes [T]; anything of another shape stays and fails the
    // comparison.
    return std::regex_replace(text, std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\])"), "[T]");
}

// Counts up from 0, so Bytes(3) is 00 01 02; past 255 the cast wraps to 0 again.
ctl::MemoryBuffer Bytes(std::uint32_t count)
{
    ctl::MemoryBuffer buffer;
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char b = static_cast<unsigned char>(i);
        buffer.Append(&b, 1);
    }
    return buffer;
}

class LogFileDeviceTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Initialised from dir, so it has to stay declared after it. The closing slash lets cases
    // append a file name directly.
    std::string folder = (dir / "logs").string() + "/";

    // The log switches are the process's: each case starts with all of them
    // off, as a fresh process has them.
    void SetUp() override
    {
        for (int group = 0; group < 32; ++group)
            LogGroups::Set(group, false);
        SetLogFilePath(folder);
    }
};

}  // namespace

// Eight reports go out and six are expected in the file: the plain binary report and the file
// exception leave no trace.
TEST_F(LogFileDeviceTest, EachKindOfReportHasItsLine)
{
    // The 6003, 6100 and 6101 reports and the trace need these groups; text 5101 and network
    // exceptions are written without any.
    for (int group : {7, 8, 9})
        LogGroups::Set(group, true);
    LogFileDevice device;
    ASSERT_TRUE(device.IsOpen());
    // rfind with position 0 can only match at the start, so this checks that the path begins with
    // the folder.
    EXPECT_EQ(device.Path().rfind(folder, 0), 0u);

    const auto three = Bytes(3);
    ctl::MemoryBuffer trace;
    trace << "H225\tH225CallThread::Run - started call thread\r\n";
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, ctl::String("Help file path: /h")));
    // A null text makes the line use the code's own text. The value 0x1234 fills the second column
    // as eight hex digits; in the line before, which has no value, that column is ten blanks.
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 6003, nullptr, 0x1234));
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::DumpKind, 6100, nullptr, 7, &three));
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::DumpKind, 6101, nullptr, 0, &three));
    ctl::ReportCenter::Dispatch(ctl::NetworkException::Make(ctl::NetworkException::CannotBind, 10048));
    // The trace already ends in \r\n and the expected line has just that one line end. Its code
    // appears as 5900 padded with zeros to eight digits.
    ctl::ReportCenter::Dispatch(h323::TraceRecorderReport(trace));
    ctl::ReportCenter::Dispatch(ctl::Report(trace));  // a binary report of no known class
    ctl::ReportCenter::Dispatch(ctl::FileException::Make(ctl::FileException::CannotOpen, "x", 2));

    // The expected dump comes from HexDump itself, so this case fixes where the dump stands in the
    // file, not how it is laid out.
    std::string hex;
    {
        ctl::String dump;
        three.HexDump(dump);
        hex = dump;
    }
    EXPECT_EQ(Masked(Contents(device.Path())),
              "[T]\t          \tHelp file path: /h\r\n"
              "[T]  0x00001234\tConnection with Queue Server established.\r\n" +
                  std::string("[T]\t T120 \tMS=>NM, Packet Number: 7, Packet Size: 3\r\n") + hex + "\r\n" +
                  "[T]\t T120 \tNM=>MS, Packet Size: 3\r\n" + hex + "\r\n" +
                  "[T]  NetworkException\tType:4, MessageNumber:2, SystemMessageNumber:10048, "
                  "Message:Can not associate network channel to network address., SystemMessage:\r\n"
                  "[T]  H323\t00005900\tH225\tH225CallThread::Run - started call thread\r\n");
}

// Of four reports two are written. Code 6003 and the trace are dropped with their groups off,
// while 5101 and the network exception hang on no switch. With a null text, 5101 prints its own
// text with the %s left in place.
TEST_F(LogFileDeviceTest, SwitchedOffGroupsWriteNothingButNetworkExceptions)
{
    LogFileDevice device;
    ctl::MemoryBuffer trace;
    trace << "H323\tx\r\n";
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 6003, nullptr, 0));
    ctl::ReportCenter::Dispatch(h323::TraceRecorderReport(trace));
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, nullptr, 0));
    ctl::ReportCenter::Dispatch(ctl::NetworkException::Make(ctl::NetworkException::SendTimeout));
    EXPECT_EQ(Masked(Contents(device.Path())),
              "[T]\t          \tHelp file path: %s\r\n"
              "[T]  NetworkException\tType:4, MessageNumber:4, SystemMessageNumber:0, "
              "Message:Send timeout expired., SystemMessage:\r\n");
}

// Uses 64 bytes, exactly two full lines, to cover the boundary: the second line is complete and
// still gets its line end before the ones that close the dump.
TEST_F(LogFileDeviceTest, DebugDataIsDumpedInLinesOf32)
{
    LogFileDevice device;
    const auto bytes = Bytes(64);
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::DumpKind, 5100, ctl::String("Debug Data: frame"), &bytes));

    std::string line32a, line32b;
    for (int i = 0; i < 32; ++i) {
        // Room for two digits, a blank and the terminator. The values stay below 64, so two digits
        // are enough.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", i);
        line32a += hex;
        std::snprintf(hex, sizeof hex, "%02X ", i + 32);
        line32b += hex;
    }
    EXPECT_EQ(Masked(Contents(device.Path())),
              "[T]\tDebug Data: frame\r\n\r\n" + line32a + "\r\n" + line32b + "\r\n\r\n\r\n");
    // A line that is not full ends after its last byte without padding, and an empty buffer still
    // gives two line ends.
    EXPECT_EQ(std::string(LogFileDevice::FormatDump(Bytes(2))), "\r\n00 01 \r\n");
    EXPECT_EQ(std::string(LogFileDevice::FormatDump(Bytes(0))), "\r\n\r\n");
}

TEST_F(LogFileDeviceTest, TheFileIsFlushedOnceMoreThan10000BytesAreWritten)
{
    LogFileDevice device;
    // Each line is 14 + 12 + the text + 2 bytes: 100 bytes with a text of 72.
    const ctl::String text(72, 'x');
    // Mirrors the device's own count, which has to grow by the full line, stamp and line end
    // included.
    std::uint32_t total = 0;
    // With a threshold of 10000 the loop writes 100 lines and stops at exactly 10000 unflushed
    // bytes. That must not flush yet; only going above the threshold does.
    while (total + 100 <= LogFileDevice::FlushThreshold) {
        ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, text));
        total += 100;
        ASSERT_EQ(device.Unflushed(), total);
    }
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, ctl::String("y")));  // 10029 bytes
    EXPECT_EQ(device.Unflushed(), 0u);
    // 14 + 12 + 1 + 2 = 29: the count starts again from zero after a flush, without carrying over
    // the excess.
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, ctl::String("y")));
    EXPECT_EQ(device.Unflushed(), 29u);
}

// The file is named after the current second, so a stale file has to be waiting under that name.
TEST_F(LogFileDeviceTest, AnExistingFileOfTheSameNameStartsEmpty)
{
    std::filesystem::create_directories(folder);
    auto now = std::time(nullptr);
    // Covers this second and the next two, so the device still meets a stale file when the clock
    // ticks on before it is constructed.
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder + std::to_string(now + i) + ".log") << "a stale tail from an earlier run\r\n";
    LogFileDevice device;
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, ctl::String("new")));
    EXPECT_EQ(Masked(Contents(device.Path())), "[T]\t          \tnew\r\n");
}

// The setting has no closing slash here, unlike the fixture's. Without an added separator the file
// would land beside the folder, under a name starting with Logs, and both checks would fail.
TEST(LogFileDevice, FolderAndFileNameAreJoinedWithASeparator)
{
    testsupport::TempDir dir;
    SetLogFilePath((dir / "Logs").string());
    LogFileDevice device;
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(std::filesystem::path(device.Path().c_str()).parent_path(), dir / "Logs");
    EXPECT_TRUE(std::regex_match(std::filesystem::path(device.Path().c_str()).filename().string(),
                                 std::regex(R"(\d+\.log)")));
}

// Needs settings without a LogFilePath, so it uses neither the fixture nor SetLogFilePath, which
// both write one.
TEST(LogFileDevice, WithoutASettingTheFileGoesToTheStateFolder)
{
    LogFileDevice device;
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(std::filesystem::path(device.Path().c_str()).parent_path(), platform::places::LogDirectory());
}

// The folder is asked for beneath a regular file, so creating it fails for every user, root
// included, which a mere permission bit would not ensure. Dispatching to the closed device must do
// no harm and count no bytes.
TEST(LogFileDevice, AnUnwritableFolderLeavesTheDeviceClosed)
{
    testsupport::TempDir dir;
    std::ofstream(dir / "plain-file") << "x";
    SetLogFilePath((dir / "plain-file" / "logs").string());
    LogFileDevice device;
    EXPECT_FALSE(device.IsOpen());
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, ctl::String("lost")));
    ctl::ReportCenter::Dispatch(ctl::NetworkException::Make(ctl::NetworkException::SendTimeout));
    EXPECT_EQ(device.Unflushed(), 0u);
}

// Each thread repeats its own letter at its own length: 50 a, 90 b, 130 c or 170 d. A torn or
// mixed line therefore fits none of the shapes. The run writes 165600 bytes, so it also crosses
// the flush threshold many times.
TEST_F(LogFileDeviceTest, LinesOfSeveralThreadsNeverInterleave)
{
    LogFileDevice device;
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                ctl::ReportCenter::Dispatch(
                    LogInfo(LogInfo::TextKind, 5101, ctl::String(std::string(50 + t * 40, char('a' + t)))));
        });
    // All writers have to be done before the file is read, or the count would fall short.
    for (auto& thread : threads)
        thread.join();

    std::istringstream lines(Masked(Contents(device.Path())));
    std::string line;
    int count = 0;
    // getline takes the \n away and leaves the \r, hence the \r at the end of the pattern.
    const std::regex shape(R"(\[T\]\t {10}\t(a{50}|b{90}|c{130}|d{170})\r)");
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    // The shape check finds damaged lines; only the count, 4 * 300 = 1200, finds lost ones.
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogFileDeviceTest, TheFolderAndTheFileAreTheUsersAlone)
{
    // With the mask at 0 nothing is narrowed by the process, so the modes seen are those the
    // device itself brings about.
    const mode_t previous = ::umask(0);
    {
        // The scope ends the first device before its folder is removed below.
        LogFileDevice device;
        ASSERT_TRUE(device.IsOpen());
        EXPECT_EQ(Mode(folder), 0700u);
        EXPECT_EQ(Mode(device.Path().c_str()), 0600u);
    }
    // A folder and a same-named file left wide open by someone are narrowed.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    // As the name depends on the second, three seconds' worth of wide-open files are laid out for
    // the device to meet.
    for (long long second = std::time(nullptr), last = second + 3; second < last; ++second) {
        const std::string stale = folder + std::to_string(second) + ".log";
        std::ofstream(stale) << "stale";
        ::chmod(stale.c_str(), 0666);
    }
    // Constructed while the mask is still 0, so the narrowing cannot come from the mask.
    LogFileDevice device;
    ::umask(previous);
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(device.Path().c_str()), 0600u);
}

// Construction alone does the clearing: the checks follow it with no report sent. Only regular
// files named with digits and .log count as log files; everything else in the folder must survive
// untouched.
TEST_F(LogFileDeviceTest, OnlyTheNewestOfOurOwnLogFilesStay)
{
    // The new file counts towards the limit and is never removed, so a setting of 0 behaves as 1.
    const struct {
        const char* setting;
        std::size_t kept;  // the new file included
    } cases[] = {
        {"", LogFileDevice::DefaultFilesKept},
        {"LogFilesKept=3\n", 3},
        {"LogFilesKept=0\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "999.log");  // a folder, not a file of ours
        // Near misses of the name pattern: a further ending, a leading letter, no digits, and
        // capitals.
        const std::string others[] = {"notes.txt", "100.log.bak", "x100.log", ".log", "100.LOG"};
        for (const auto& name : others)
            std::ofstream(folder + name) << "keep";
        std::ofstream(dir / "outside") << "keep";
        // Numbered lowest, so the link would be the first to go if it counted. Neither it nor the
        // file it points to may be touched.
        std::filesystem::create_symlink(dir / "outside", folder + "1.log");
        // Twelve earlier files, numbered so that text order and time order differ.
        std::vector<std::string> earlier;
        // The numbers run 90, 95, 100 up to 145. Sorted as text, 90 and 95 would come last and
        // pass for the newest.
        for (int i = 0; i < 12; ++i) {
            earlier.push_back(std::to_string(90 + i * 5) + ".log");
            std::ofstream(folder + earlier.back()) << "old";
        }
        SetLogFilePath(folder, c.setting);
        LogFileDevice device;
        ASSERT_TRUE(device.IsOpen());

        EXPECT_TRUE(std::filesystem::exists(device.Path().c_str()));
        // With 3 kept, only i = 10 and 11 satisfy i + 3 > 12, so 140.log and 145.log stay beside
        // the new file. With 1 kept, none of the twelve does.
        for (std::size_t i = 0; i < earlier.size(); ++i)
            EXPECT_EQ(std::filesystem::exists(folder + earlier[i]), i + c.kept > earlier.size()) << earlier[i];
        for (const auto& name : others)
            EXPECT_EQ(Contents(folder + name), "keep") << name;
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "1.log"));
        EXPECT_TRUE(std::filesystem::is_directory(folder + "999.log"));
        EXPECT_EQ(Contents((dir / "outside").string()), "keep");
    }
}

// Every masked value becomes a single *, so its length is hidden too, while the field's name stays
// readable. An element never closed is masked to the end of the text, and an empty value in the
// text form stays empty.
TEST_F(LogFileDeviceTest, MessageLinesHideSecretsAlwaysAndPersonalFieldsUnlessAsked)
{
    const struct {
        std::string message;
        std::string byDefault;   // what the line holds with the personal-data switch off
        std::string personalOn;  // ... and on
    } cases[] = {
        // Secrets at the start, in the middle, at the end and twice over.
        {"<VMXML><S.TID>T1</S.TID><CID>c</CID><PWD>p</PWD><S.TID>T2</S.TID><APP.SK>k</APP.SK></VMXML>",
         "<VMXML><S.TID>*</S.TID><CID>c</CID><PWD>*</PWD><S.TID>*</S.TID><APP.SK>*</APP.SK></VMXML>",
         "<VMXML><S.TID>*</S.TID><CID>c</CID><PWD>*</PWD><S.TID>*</S.TID><APP.SK>*</APP.SK></VMXML>"},
        {"<MID>SessionRS</MID><SID>s</SID><NAME>Ann</NAME><VOICE.IN.SK>v</VOICE.IN.SK><DATA.SK>d</DATA.SK>"
         "<CRYPT>1</CRYPT>",
         "<MID>SessionRS</MID><SID>*</SID><NAME>*</NAME><VOICE.IN.SK>*</VOICE.IN.SK><DATA.SK>*</DATA.SK>"
         "<CRYPT>1</CRYPT>",
         "<MID>SessionRS</MID><SID>*</SID><NAME>Ann</NAME><VOICE.IN.SK>*</VOICE.IN.SK><DATA.SK>*</DATA.SK>"
         "<CRYPT>1</CRYPT>"},
        // The profile of a RegisterRS.
        {"<USER.FNAME>Ann</USER.FNAME><USER.LNAME>Lee</USER.LNAME><USER.ADDR>1 Main St</USER.ADDR>"
         "<USER.HPH>555-1</USER.HPH><USER.EML>ann@example.com</USER.EML><USER.TZ>5</USER.TZ><APP.SD>x</APP.SD>",
         "<USER.FNAME>*</USER.FNAME><USER.LNAME>*</USER.LNAME><USER.ADDR>*</USER.ADDR>"
         "<USER.HPH>*</USER.HPH><USER.EML>*</USER.EML><USER.TZ>5</USER.TZ><APP.SD>*</APP.SD>",
         "<USER.FNAME>Ann</USER.FNAME><USER.LNAME>Lee</USER.LNAME><USER.ADDR>1 Main St</USER.ADDR>"
         "<USER.HPH>555-1</USER.HPH><USER.EML>ann@example.com</USER.EML><USER.TZ>5</USER.TZ><APP.SD>*</APP.SD>"},
        // Another case of the name, and an element never closed.
        {"<pwd>p</pwd><UID>ann</UID><PWD>the rest", "<pwd>*</pwd><UID>*</UID><PWD>*",
         "<pwd>*</pwd><UID>ann</UID><PWD>*"},
        // The text form of a queue-server message.
        {"AgentLoginRequest\r\n  UserName = ann\r\n  TicketID = {T}\r\n  Version = 1.0\r\n  EMail = \r\n",
         "AgentLoginRequest\r\n  UserName = *\r\n  TicketID = *\r\n  Version = 1.0\r\n  EMail = \r\n",
         "AgentLoginRequest\r\n  UserName = ann\r\n  TicketID = *\r\n  Version = 1.0\r\n  EMail = \r\n"},
    };
    for (const bool personal : {false, true}) {
        LogGroups::Set(LogGroups::PersonalData, personal);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            // A new device for each message. Rounds within one second reuse the file name, which
            // works because an existing file starts empty.
            LogFileDevice device;
            // Code 5101 is not masked by the device, so the masking seen here is the work of
            // LoggedMessageText. Its temporary result lives until the dispatch returns, which
            // keeps the c_str() pointer valid.
            ctl::ReportCenter::Dispatch(
                LogInfo(LogInfo::TextKind, 5101, LoggedMessageText(ctl::String(c.message)).c_str(), 0));
            EXPECT_EQ(Masked(Contents(device.Path())),
                      "[T]\t          \t" + (personal ? c.personalOn : c.byDefault) + "\r\n");
        }
    }
    // The switch outlives the case, so it is put back for those that follow.
    LogGroups::Set(LogGroups::PersonalData, false);
}

// Here the raw text goes straight into the report: for these four message codes the device masks
// by itself. Text under 5101 passes unchanged even when it looks like a message.
TEST_F(LogFileDeviceTest, MessageLinesAreMaskedWhoeverLogsThem)
{
    for (int group : {2, 3, 5, 6})
        LogGroups::Set(group, true);
    LogFileDevice device;
    // One code for each of the groups 2, 3, 5 and 6; with its group off a code would write no
    // line.
    for (std::int32_t code : {5500, 5600, 5700, 5800})
        ctl::ReportCenter::Dispatch(
            LogInfo(LogInfo::TextKind, code, ctl::String("<PWD>p</PWD><USER.EML>a@b.c</USER.EML>")));
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, ctl::String("<PWD>not a message</PWD>")));
    for (int group : {2, 3, 5, 6})
        LogGroups::Set(group, false);
    std::string line = "[T]\t          \t<PWD>*</PWD><USER.EML>*</USER.EML>\r\n";
    EXPECT_EQ(Masked(Contents(device.Path())),
              line + line + line + line + "[T]\t          \t<PWD>not a message</PWD>\r\n");
}

TEST(LogGroups, PersonalDataIsOffUntilTheSettingsSwitchItOn)
{
    // Set by hand first, because an earlier case in the process may have left the switch on.
    LogGroups::Set(LogGroups::PersonalData, false);
    // No device is constructed here, so this folder is never opened or created.
    SetLogFilePath("/unused/");
    LogGroups::Load();
    EXPECT_FALSE(LogGroups::IsOn(LogGroups::PersonalData));
    SetLogFilePath("/unused/", "eGroupPersonalData=1\n");
    LogGroups::Load();
    EXPECT_TRUE(LogGroups::IsOn(LogGroups::PersonalData));
    LogGroups::Set(LogGroups::PersonalData, false);
}

}  // namespace corvex
