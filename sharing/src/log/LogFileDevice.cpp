#include "glimra/log/LogFileDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "GlimraLogInfo.h"
#include "ctl/FileException.h"
#include "ctl/ReportCenter.h"
#include "ctl/Time.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogGroups.h"

namespace glimra {

namespace {

struct FixedTextEntry {
    int code;
    const char* text;
};

constexpr FixedTextEntry kFixedTexts[] = {
    {LogCode::kDisplayThreadStarted, "Display thread started."},
    {LogCode::kDisplayThreadStopped, "Display thread stopped."},
    {LogCode::kCaptureThreadStarted, "Capture thread started."},
    {LogCode::kCaptureThreadStopped, "Capture thread stopped."},
    {LogCode::kSenderStarted, "Capture working thread started."},
    {LogCode::kSenderStopped, "Capture working thread stopped."},
    {LogCode::kMainDisplayThreadStarted, "Main display thread started."},
    {LogCode::kMainDisplayThreadStopped, "Main display thread stopped."},
};

// Built at load, before any library thread runs, and registered with the
// library's report centre, which frees its device list at unload.
LogFileDevice device;
ctl::ReportCenter reportCenter;

// The log names the peers and windows of a sharing: its missing folders are
// made for the user alone (0700) and the file is readable by the user alone
// (0600), also when it is there from an earlier run. Folders that exist are
// left as they are. False when the file cannot be made.
bool MakePrivateFile(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

LogFileDevice& LogFileDevice::Instance()
{
    return device;
}

LogFileDevice::~LogFileDevice()
{
    Detach();
    ctl::ScopedLock guard(lock_);
    try {
        file_.Close();
    } catch (const ctl::FileException&) {
    }
}

bool LogFileDevice::Open(const char* path)
{
    ctl::ScopedLock guard(lock_);
    if (open_) return false;
    path_ = path != nullptr ? path : "";
    if (!MakePrivateFile(path_)) {
        path_.clear();
        return false;
    }
    try {
        file_.Open(path_.c_str(), ctl::File::WriteAccess | ctl::File::Create | ctl::File::ShareRead);
    } catch (const ctl::FileException&) {
        path_.clear();
        return false;
    }
    LogGroups::Instance().Create();
    unflushed_ = 0;
    open_ = true;
    return true;
}

void LogFileDevice::Close()
{
    ctl::ScopedLock guard(lock_);
    if (!open_) return;
    try {
        file_.Close();
    } catch (const ctl::FileException&) {
    }
}

std::string LogFileDevice::FormatLine(int hour, int minute, int second, int millisecond, const char* text)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d]", hour, minute, second, millisecond);
    std::string line(stamp);
    line += "\t          \t";
    line += text;
    line += "\r\n";
    return line;
}

const char* LogFileDevice::FixedText(int code)
{
    for (const auto& entry : kFixedTexts)
        if (entry.code == code) return entry.text;
    return "DEFAULT";
}

void LogFileDevice::Write(const ctl::Report& report)
{
    if (!open_) return;
    const auto* record = dynamic_cast<const GlimraLogInfo*>(&report);
    if (record == nullptr || !IsLogCodeActive(record->Code())) return;

    ctl::SYSTEMTIME now;
    ctl::GetLocalTime(now);
    const char* text = record->Text().empty() ? FixedText(record->Code()) : record->Text().c_str();
    std::string line = FormatLine(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, text);

    try {
        ctl::ScopedLock guard(lock_);
        if (!file_.IsOpen()) return;
        file_.Write(line.data(), static_cast<std::uint32_t>(line.size()));
        unflushed_ += static_cast<std::uint32_t>(line.size());
        if (unflushed_ > kFlushThreshold) {
            unflushed_ = 0;
            file_.Flush();
        }
    } catch (const ctl::FileException& error) {
        ctl::ReportCenter::Dispatch(error);
    }
}

}  // namespace glimra
