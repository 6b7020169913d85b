#include "h323trace/TraceRecorder.h"

#include "ctl/File.h"
#include "ctl/FileException.h"
#include "ctl/InitializationFile.h"
#include "ctl/ReportCenter.h"
#include "h323trace/TraceRecorderReport.h"

namespace h323 {

namespace {

constexpr const char* kSettingsFile = "Keldor.INI";
constexpr const char* kSection = "H323 Trace";
// The settings are read into an area of this size, so a longer File value
// keeps its first 399 characters.
constexpr std::uint32_t kValueArea = 400;

}  // namespace

TraceRecorder::TraceRecorder()
{
    ctl::InitializationFile settings(kSettingsFile);
    char value[kValueArea];
    settings.ReadString(kSection, "File", value, sizeof value);
    fileName_ = value;
    settings.ReadString(kSection, "Logging", value, sizeof value);
    logging_ = value[0] == '1';
    Attach();
}

TraceRecorder::~TraceRecorder()
{
    Detach();
}

TraceRecorder& TraceRecorder::Instance()
{
    static TraceRecorder recorder;
    return recorder;
}

void TraceRecorder::Write(const ctl::Report& report)
{
    if (fileName_.empty() || !logging_)
        return;
    if (!dynamic_cast<const TraceRecorderReport*>(&report) || report.Type != ctl::Report::BinaryType)
        return;

    // A trace message ends in one NUL that marks its end for the other devices;
    // the file gets the text alone.
    std::uint32_t length = report.Message.size;
    if (length > 0 && report.Message.data[length - 1] == '\0')
        --length;

    ctl::ScopedLock guard(lock_);
    try {
        ctl::File file;
        file.Open(fileName_, ctl::File::WriteAccess | ctl::File::Create | ctl::File::OpenAlways |
                                 ctl::File::ShareNone);
        file.SeekToEnd();
        file.Write(report.Message.data, length);
        file.Close();
    } catch (const ctl::FileException& error) {
        // The line is lost; the next one tries the file again. The recorder
        // ignores this report itself, since it is no trace report.
        ctl::ReportCenter::Dispatch(error);
    }
}

}  // namespace h323
