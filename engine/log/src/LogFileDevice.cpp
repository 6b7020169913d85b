#include "corvex/log/LogFileDevice.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/FileException.h"
#include "ctl/InitializationFile.h"
#include "ctl/NetworkException.h"
#include "ctl/ReportCenter.h"
#include "ctl/SynchronizationObject.h"
#include "h323trace/TraceRecorderReport.h"
#include "platform/places/Places.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"

namespace corvex {

namespace {

constexpr std::int32_t kT120ToConferencing = 6100;
constexpr std::int32_t kDebugData = 5100;
constexpr std::int32_t kH323Trace = 5900;

// The codes whose lines carry whole protocol messages: incoming and outgoing
// queue-server and JX messages.
bool CarriesMessages(std::int32_t code)
{
    return code == 5500 || code == 5600 || code == 5700 || code == 5800;
}

// The folder of the log files: LogFilePath, else the default log folder; always
// ending with a separator so that the file name joins it.
ctl::String LogFolder()
{
    char area[400];
    ctl::InitializationFile("Zarno.INI").ReadString("Corvex", "LogFilePath", area, sizeof area);
    ctl::String folder(area);
    if (folder.empty())
        folder = platform::places::LogDirectory().string();
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// LogFilesKept of Zarno.INI: how many log files, the new one included, stay in
// the folder; a missing or empty value keeps the default, a number below 1
// keeps the new file only.
std::size_t LogFilesKept()
{
    char area[20] = {};
    ctl::InitializationFile("Zarno.INI").ReadString("Corvex", "LogFilesKept", area, sizeof area);
    ctl::String value(area);
    value.Trim();
    if (value.empty())
        return LogFileDevice::DefaultFilesKept;
    const long kept = std::strtol(value.c_str(), nullptr, 10);
    return kept < 1 ? 1 : static_cast<std::size_t>(kept);
}

// Makes the folder private to the user before a line is written into it:
// missing folders on the way are created 0700, and an existing folder of ours
// that others may enter is narrowed to 0700. A folder another user owns, or a
// path that is no folder, is refused (false): the log would not be ours alone.
bool MakePrivateFolder(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    return (status.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// A log file of ours: digits (the start time) and ".log", nothing else.
bool IsLogFileName(const std::string& name)
{
    constexpr std::string_view suffix = ".log";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the oldest of our log files beyond the number kept; the current file
// always stays, and nothing else in the folder is touched.
void RemoveOldLogFiles(const std::filesystem::path& folder, const std::filesystem::path& current, std::size_t kept)
{
    // Runs while the program starts: every step reports through an error code,
    // none throws, and a folder that cannot be read whole is left as it is.
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code ignored;
        if (IsLogFileName(name) && name != current.filename() && !entry->is_symlink(ignored) &&
            entry->is_regular_file(ignored))
            names.push_back(name);
    }
    if (error)
        return;
    // Newest first: a longer number is a later time, equal lengths compare as text.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a > b;
    });
    for (std::size_t i = kept - 1; i < names.size(); ++i)
        std::filesystem::remove(folder / names[i], error);
}

// "[hh:mm:ss.mmm]" in local time.
ctl::String TimeStamp()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    ctl::String stamp;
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
    } else {
        // Whoever logs a message, the file never holds its secrets.
        const ctl::String text = CarriesMessages(info.code) ? LoggedMessageText(info.text) : info.text;
        if (info.data != 0) {
            // Addresses wider than 32 bits are written whole.
            line.Format("%s  0x%08" PRIXPTR "\t%s\r\n", time.c_str(), info.data, text.c_str());
        } else {
            line.Format("%s\t          \t%s\r\n", time.c_str(), text.c_str());
        }
    }
    return line;
}

}  // namespace

LogFileDevice::LogFileDevice()
{
    ctl::String folder = LogFolder();
    path_.Format("%s%lld.log", folder.c_str(), static_cast<long long>(std::time(nullptr)));
    if (!MakePrivateFolder(folder.c_str())) {
        Attach();
        return;
    }
    try {
        // Created afresh: a file of the same name from an earlier run must not
        // keep its tail behind the new lines, nor a wider mode.
        file_.Open(path_, ctl::File::WriteAccess | ctl::File::Create | ctl::File::ShareRead);
        open_ = ::chmod(path_.c_str(), 0600) == 0;
        if (!open_)
            file_.Close();
    } catch (const ctl::FileException&) {
        open_ = false;
    }
    if (open_)
        RemoveOldLogFiles(folder.c_str(), path_.c_str(), LogFilesKept());
    Attach();
}

LogFileDevice::~LogFileDevice()
{
    Detach();
    try {
        file_.Close();
    } catch (const ctl::FileException&) {
    }
}

ctl::String LogFileDevice::FormatDump(const ctl::MemoryBuffer& bytes)
{
    ctl::String dump = "\r\n";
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

}  // namespace corvex
