/*
 * Turns log records into timestamped lines of one file, through a single device object. Open
 * creates the file and the log groups; Write then filters each report, formats it outside the lock
 * and appends it under the lock. The device opens at most one file in its life, because open_
 * stays set after Close.
 */
#include "log/LogFileDevice.h"

#include <cstdio>

#include "ctl/FileException.h"
#include "ctl/ReportCenter.h"
#include "ctl/Time.h"
#include "log/GlimraLogInfo.h"
#include "log/LogCodes.h"
#include "log/LogGroups.h"

namespace {

struct FixedTextEntry {
    int code;
    const char* text;
};

// Texts for records that carry none of their own.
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
// Defined after the device, so it is destroyed before it: statics of one file go in reverse order.
ctl::ReportCenter reportCenter;

}  // namespace

LogFileDevice& LogFileDevice::Instance()
{
    return device;
}

LogFileDevice::~LogFileDevice()
{
    ctl::ScopedLock guard(lock_);
    // An exception leaving a destructor would end the process, so a failing close is swallowed.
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
    try {
        file_.Open(path_.c_str(), ctl::File::WriteAccess | ctl::File::Create | ctl::File::ShareRead);
    } catch (const ctl::FileException&) {
        // open_ is still false here, so a later Open may try again.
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
    // For example, 9, 5, 3 and 7 give "[09:05:03.007]".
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
    // Reports of other types, and records whose code is not active, are dropped before any
    // formatting.
    if (record == nullptr || !IsLogCodeActive(record->Code())) return;

    ctl::SYSTEMTIME now;
    ctl::GetLocalTime(now);
    const char* text = record->Text().empty() ? FixedText(record->Code()) : record->Text().c_str();
    std::string line = FormatLine(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, text);

    try {
        ctl::ScopedLock guard(lock_);
        // Turns away writes that come after Close, which open_ alone would let through.
        if (!file_.IsOpen()) return;
        file_.Write(line.data(), static_cast<std::uint32_t>(line.size()));
        unflushed_ += static_cast<std::uint32_t>(line.size());
        if (unflushed_ > kFlushThreshold) {
            // Zeroed before the flush: if Flush throws, the next attempt waits until more than
            // kFlushThreshold further bytes are written.
            unflushed_ = 0;
            file_.Flush();
        }
    } catch (const ctl::FileException& error) {
        // Unwinding has already released the guard, so the error is dispatched without lock_ held.
        ctl::ReportCenter::Dispatch(error);
    }
}
