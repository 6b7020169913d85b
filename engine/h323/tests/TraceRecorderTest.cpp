/*
 * Follows trace lines from Trace and PostTrace through the report centre to the trace file, and in
 * some tests to the engine log or a sink. A test writes the settings first and builds its
 * TraceRecorder afterwards, because the recorder reads them only while it is built. The texts are
 * then compared byte for byte, or the test checks that no file appeared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TraceSink.h"
#include "ctl/InitializationFile.h"
#include "ctl/ReportCenter.h"
#include "h323trace/Trace.h"
#include "h323trace/TraceRecorder.h"
#include "h323trace/TraceRecorderReport.h"
#include "corvex/log/LogFileDevice.h"
#include "corvex/log/LogGroups.h"
#include "testsupport/TempDir.h"

namespace h323::testing {
namespace {

namespace fs = std::filesystem;

// A file that does not exist gives an empty string, the same as an empty file. Binary mode keeps
// CR LF as written.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // An output stream does not create folders. The temporary stream below closes at the end of
    // its statement, so the text is on disk before anything reads it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Writes Keldor.INI and Zarno.INI where the stack and the engine look for them,
// and removes them again. The process's own recorder is brought up first, while
// no Keldor.INI exists, so that it stays off and only a test's recorder writes.
class TraceFiles : public ::testing::Test {
protected:
    TraceFiles() { TraceRecorder::Instance(); }
    ~TraceFiles() override
    {
        fs::remove(Settings("Keldor.INI"));
        // Zarno.INI is written by EngineLog alone; removing a file that is not there is no error.
        fs::remove(Settings("Zarno.INI"));
    }

    static fs::path Settings(const char* name) { return ctl::InitializationFile(name).Location(); }

    void WriteTraceSettings(const std::string& lines) { WriteFile(Settings("Keldor.INI"), "[H323 Trace]\n" + lines); }
    void WriteTraceSettings(const fs::path& file, const std::string& logging)
    {
        WriteTraceSettings("File=" + file.string() + "\nLogging=" + logging + "\n");
    }

    testsupport::TempDir dir;
    fs::path traceFile = dir / "trace.txt";
};

// Where the engine log is written, and the lines it holds with their time
// stamps replaced by [T].
class EngineLog {
public:
    // The device is an optional so that it can be built in the body, after the settings naming its
    // folder are written; a plain member would be built before them.
    explicit EngineLog(const fs::path& folder)
    {
        WriteFile(ctl::InitializationFile("Zarno.INI").Location(),
                  "[Corvex]\nLogFilePath=" + folder.string() + "/\n");
        device_.emplace();
    }
    std::string Text() const
    {
        // A stamp such as [13:07:23.120] becomes [T], which lets the log be compared with a fixed
        // text.
        return std::regex_replace(Contents(device_->Path().c_str()), std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\])"),
                                  "[T]");
    }

private:
    std::optional<corvex::LogFileDevice> device_;
};

TEST_F(TraceFiles, TraceMessagesArriveWholeInTheTraceFileAndTheEngineLog)
{
    const std::string banner = "\r\n" + std::string(75, '=') + "\r\n";
    const std::string when = "Sun Dec 13 13:07:23 2026";
    const struct {
        // Lambdas without captures convert to this pointer type, so the banner and the time come
        // in as arguments.
        void (*post)(const std::string& banner, const std::string& when);
        // State of log group 7 for the row: when off, the engine log must stay empty while the
        // trace file still gets the line.
        bool logGroup;
        std::string text;
    } cases[] = {
        {[](const std::string&, const std::string&) {
             Trace("H225", "H225CallThread::Run", "started call thread");
         },
         true, "H225\tH225CallThread::Run - started call thread\r\n"},
        {[](const std::string&, const std::string&) {
             PostTrace({"H323\tH323EndPoint::MakeCall - making call to: ", "ip$127.0.0.1:1720", "\r\n"});
         },
         true, "H323\tH323EndPoint::MakeCall - making call to: ip$127.0.0.1:1720\r\n"},
        {[](const std::string& banner, const std::string& when) { PostTrace({banner, when, "\r\n\r\n"}); }, true,
         banner + when + "\r\n\r\n"},
        {[](const std::string&, const std::string&) {
             Trace("RTP", "RTP_Session::SetSsrc", "ssrc = %u, %X, %s", 32767u, 0xBEEFu, "audio");
         },
         false, "RTP\tRTP_Session::SetSsrc - ssrc = 32767, BEEF, audio\r\n"},
    };
    WriteTraceSettings(traceFile, "1");
    TraceRecorder recorder;
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The recorder appends, so without this the file would still hold the previous row's text.
        fs::remove(traceFile);
        corvex::LogGroups::Set(7, c.logGroup);
        // A folder per row keeps each log to the one message posted below.
        EngineLog log(dir / ("log" + std::to_string(folder++)));

        c.post(banner, when);

        EXPECT_EQ(Contents(traceFile), c.text);
        EXPECT_EQ(log.Text(), c.logGroup ? "[T]  H323\t00005900\t" + c.text : "");
    }
}

TEST_F(TraceFiles, LoggingSwitchesTheFileOnOnlyWhenItBeginsWithOne)
{
    // The first character decides: 10 switches the file on as 1 does, while true, a quoted value
    // with a leading blank and a missing entry leave it off.
    const struct {
        const char* settings;
        bool writes;
    } cases[] = {
        {"Logging=1\n", true},
        {"Logging=10\n", true},
        {"Logging=0\n", false},
        {"Logging=true\n", false},
        {"Logging=\" 1\"\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        fs::remove(traceFile);
        WriteTraceSettings("File=" + traceFile.string() + "\n" + c.settings);
        // Built anew for each row, since a recorder keeps the settings it was built with.
        TraceRecorder recorder;
        Trace("H323", "Test::Logging", "line");
        EXPECT_EQ(fs::exists(traceFile), c.writes);
    }
}

TEST_F(TraceFiles, LoggingWithoutAFileWritesNothing)
{
    WriteTraceSettings("Logging=1\n");
    TraceSink sink;
    TraceRecorder recorder;
    // Logging is on but there is no name to open: the line is dropped, and the sink shows that no
    // error is reported for it.
    EXPECT_TRUE(recorder.Logging());
    EXPECT_EQ(recorder.FileName(), "");
    Trace("H323", "Test::NoFile", "line");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(sink.Others().empty());
}

TEST_F(TraceFiles, AFileNameIsCutTo399Characters)
{
    const fs::path folder = dir / std::string(200, 'd');
    fs::create_directories(folder);
    // Joining with an empty name adds the trailing separator, so the f's that follow form a file
    // name inside the folder.
    const std::string name = (folder / "").string();
    const std::string full = name + std::string(420 - name.size(), 'f');
    // The cut must fall within the file name, or the shortened path would not lie in the folder
    // just created. With a 230 character prefix, 190 f's are added and 169 survive the cut.
    ASSERT_LT(name.size(), 399u);
    WriteTraceSettings(fs::path(full), "1");

    TraceRecorder recorder;
    EXPECT_EQ(recorder.FileName(), full.substr(0, 399));
    Trace("H323", "Test::LongName", "line");
    EXPECT_EQ(Contents(full.substr(0, 399)), "H323\tTest::LongName - line\r\n");
}

TEST_F(TraceFiles, AFileThatCannotBeOpenedLosesTheLineAndTheNextOneTriesAgain)
{
    // The parent folder is left out on purpose, which makes opening the file fail.
    const fs::path file = dir / "missing" / "trace.txt";
    WriteTraceSettings(file, "1");
    TraceSink sink;
    TraceRecorder recorder;

    Trace("H323", "Test::Unwritable", "lost");
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(sink.Others().size(), 1u);
    EXPECT_EQ(sink.Others()[0], "Can not open " + file.string());

    // The same recorder carries on: once the folder exists the next line opens the file, and the
    // lost line is not written later.
    fs::create_directories(file.parent_path());
    Trace("H323", "Test::Unwritable", "kept");
    EXPECT_EQ(Contents(file), "H323\tTest::Unwritable - kept\r\n");
    // Still the one report from the first attempt, so the successful write added none.
    EXPECT_EQ(sink.Others().size(), 1u);
}

TEST_F(TraceFiles, OnlyTraceReportsOfTypeOneAreWritten)
{
    WriteTraceSettings(traceFile, "1");
    TraceRecorder recorder;
    ctl::MemoryBuffer text;
    text << "H323\tplain report\r\n";
    // Two reports must be passed over: this one is not a TraceRecorderReport, and the next one is
    // but has its Type changed to 2.
    ctl::ReportCenter::Dispatch(ctl::Report(text));
    TraceRecorderReport retyped(text);
    retyped.Type = 2;
    ctl::ReportCenter::Dispatch(retyped);
    EXPECT_FALSE(fs::exists(traceFile));
}

TEST_F(TraceFiles, LinesOfSeveralThreadsNeverInterleave)
{
    WriteTraceSettings(traceFile, "1");
    TraceRecorder recorder;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Thread 0 writes 20 a's, thread 1 50 b's, then 80 c's and 110 d's. Letter and length
            // belong together, so a mixed or torn line cannot match the pattern below.
            const std::string text(20 + 30 * t, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                PostTrace({"H323\tTest::Threads - ", text, "\r\n"});
        });
    for (auto& thread : threads)
        thread.join();

    std::istringstream lines(Contents(traceFile));
    std::string line;
    int count = 0;
    const std::regex shape(R"(H323\tTest::Threads - (a{20}|b{50}|c{80}|d{110})\r)");
    // getline takes off the LF only, which is why the pattern ends in a CR.
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    // 4 threads with 200 lines each make 800; the count catches lost lines, which the pattern
    // cannot.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace h323::testing
