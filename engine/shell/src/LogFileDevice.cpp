/*
 * Turns reports into text lines and writes them to one log file, created when the device is
 * constructed. Write asks Format for a line, and Format picks the layout by the report's dynamic
 * type; an empty line means that the report is not logged. Write touches the file and the count of
 * unflushed bytes under its lock, while formatting runs before the lock is taken. If the file
 * cannot be opened, the device lives on and drops what it is given.
 */
#include "shell/LogFileDevice.h"

#include <sys/time.h>

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ctl/FileException.h"
#include "ctl/InitializationFile.h"
#include "ctl/NetworkException.h"
#include "ctl/ReportCenter.h"
#include "ctl/SynchronizationObject.h"
#include "h323/TraceRecorderReport.h"
#include "platform/places/Places.h"
#include "shell/LogGroups.h"
#include "shell/LogInfo.h"

namespace {

constexpr std::int32_t kT120ToConferencing = 6100;
constexpr std::int32_t kDebugData = 5100;
// Serves twice: as the group that must be enabled for trace reports and as the number in their
// lines, padded to 00005900.
constexpr std::int32_t kH323Trace = 5900;

// The folder of the log files: LogFilePath, else the default log folder; always
// ending with a separator so that the file name joins it.
ctl::String LogFolder()
{
    char area[400];
    ctl::InitializationFile("Zarno.INI").ReadString("Corvex", "LogFilePath", area, sizeof area);
    ctl::String folder(area);
    if (folder.empty())
        folder = platform::places::LogDirectory().string();
    // The default is filled in first because back() must not be called on an empty string.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// "[hh:mm:ss.mmm]" in local time.
ctl::String TimeStamp()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // Format runs outside Write's lock, so the conversion uses a local buffer instead of the
    // static one that localtime shares between threads.
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    ctl::String stamp;
    // Microseconds are cut, not rounded: 45999 prints as 045.
    stamp.Format("[%02d:%02d:%02d.%03d]", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(now.tv_usec / 1000));
    return stamp;
}

ctl::String HexDump(const ctl::MemoryBuffer& bytes)
{
    ctl::String dump;
    bytes.HexDump(dump);
    return dump;
}

// The Message bytes up to the first zero byte, never past the buffer.
ctl::String MessageUpToNul(const ctl::Report& report)
{
    const char* text = reinterpret_cast<const char*>(report.Message.data);
    return text ? ctl::String(text, ::strnlen(text, report.Message.size)) : ctl::String();
}

// The order of the tests matters: the two dump codes come before the general dump case, which
// would take them as well. In the first case data is printed as a packet number, in a report that
// is not a dump as an address.
ctl::String LogInfoLine(const LogInfo& info, const ctl::String& time)
{
    ctl::String line;
    const auto size = static_cast<int>(info.Message.size);
    if (info.Type == LogInfo::DumpKind && info.code == kT120ToConferencing) {
        line.Format("%s\t T120 \tMS=>NM, Packet Number: %" PRIdPTR ", Packet Size: %d\r\n%s\r\n", time.c_str(),
                    static_cast<std::intptr_t>(info.data), size, HexDump(info.Message).c_str());
    } else if (info.Type == LogInfo::DumpKind && info.code == kDebugData) {
        line.Format("%s\t%s\r\n%s\r\n", time.c_str(), info.text.c_str(),
                    LogFileDevice::FormatDump(info.Message).c_str());
    } else if (info.Type == LogInfo::DumpKind) {
        line.Format("%s\t T120 \tNM=>MS, Packet Size: %d\r\n%s\r\n", time.c_str(), size,
                    HexDump(info.Message).c_str());
    } else if (info.data != 0) {
        // Addresses wider than 32 bits are written whole.
        line.Format("%s  0x%08" PRIXPTR "\t%s\r\n", time.c_str(), info.data, info.text.c_str());
    } else {
        line.Format("%s\t          \t%s\r\n", time.c_str(), info.text.c_str());
    }
    return line;
}

}  // namespace

LogFileDevice::LogFileDevice()
{
    ctl::String folder = LogFolder();
    path_.Format("%s%lld.log", folder.c_str(), static_cast<long long>(std::time(nullptr)));
    // With an error code the call does not throw; a folder that could not be made shows up as a
    // failed Open below.
    std::error_code ignored;
    std::filesystem::create_directories(folder.c_str(), ignored);
    try {
        // Created afresh: a file of the same name from an earlier run must not
        // keep its tail behind the new lines.
        file_.Open(path_, ctl::File::WriteAccess | ctl::File::Create | ctl::File::ShareRead);
        open_ = true;
    } catch (const ctl::FileException&) {
        open_ = false;
    }
}

LogFileDevice::~LogFileDevice()
{
    // An exception must not leave a destructor, so a failed close is dropped.
    try {
        file_.Close();
    } catch (const ctl::FileException&) {
    }
}

ctl::String LogFileDevice::FormatDump(const ctl::MemoryBuffer& bytes)
{
    ctl::String dump = "\r\n";
    // Exact size: 33 bytes need 2 + 99 + 2 + 2 = 105 characters, for the leading break, three per
    // byte, the break after a full row of 32 and the closing break.
    dump.reserve(2 + bytes.size * 3 + bytes.size / 32 * 2 + 2);
    for (std::uint32_t i = 0; i < bytes.size; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", bytes.data[i]);
        dump += hex;
        if (i % 32 == 31)
            dump += "\r\n";
    }
    dump += "\r\n";
    return dump;
}

ctl::String LogFileDevice::Format(const ctl::Report& report)
{
    if (const auto* info = dynamic_cast<const LogInfo*>(&report)) {
        return IsLogEnabled(info->code) ? LogInfoLine(*info, TimeStamp()) : ctl::String();
    }
    ctl::String line;
    if (dynamic_cast<const ctl::NetworkException*>(&report)) {
        line.Format("%s  NetworkException\tType:%d, MessageNumber:%d, SystemMessageNumber:%d, Message:%s, "
                    "SystemMessage:%s\r\n",
                    TimeStamp().c_str(), report.Type, report.MessageNumber, report.SystemMessageNumber,
                    MessageUpToNul(report).c_str(), report.SystemMessage.c_str());
    } else if (dynamic_cast<const h323::TraceRecorderReport*>(&report) && IsLogEnabled(kH323Trace) &&
               report.Type == ctl::Report::BinaryType) {
        // The trace text brings its own line ends.
        line.Format("%s  H323\t%08d\t%s", TimeStamp().c_str(), kH323Trace, MessageUpToNul(report).c_str());
    }
    return line;
}

void LogFileDevice::Write(const ctl::Report& report)
{
    if (!open_)
        return;
    ctl::String line = Format(report);
    if (line.empty())
        return;
    ctl::ScopedLock guard(lock_);
    try {
        unflushed_ += file_.Write(line.data(), static_cast<std::uint32_t>(line.size()));
        // The count is reset only after Flush returns, so a flush that throws is tried again with
        // the next line written.
        if (unflushed_ > FlushThreshold) {
            file_.Flush();
            unflushed_ = 0;
        }
    } catch (const ctl::FileException& e) {
        // Every device hears of it (this one writes nothing for it); the line is
        // lost and the next one is tried again.
        ctl::ReportCenter::Dispatch(e);
    }
}
