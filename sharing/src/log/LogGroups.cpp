/*
 * Decides which log codes are wanted and turns code and text into reports for the report centre.
 * Optional groups are bits of one atomic word; group numbers outside Size() are ignored when
 * switched and read as inactive.
 */
#include "glimra/log/LogGroups.h"

#include <cstdio>

#include "GlimraLogInfo.h"
#include "ctl/ReportCenter.h"
#include "glimra/log/LogCodes.h"

namespace glimra {

LogGroups& LogGroups::Instance()
{
    static LogGroups groups;
    return groups;
}

void LogGroups::Create()
{
    // Only the exchange from 0 clears the bits; a later call leaves the groups as they were
    // switched.
    int none = 0;
    if (size_.compare_exchange_strong(none, kGroupCount, std::memory_order_acq_rel)) bits_.store(0);
}

void LogGroups::Activate(int group, int on)
{
    if (group < 0 || group >= Size()) return;
    std::uint32_t bit = std::uint32_t{1} << group;
    // Only the low byte counts: 1 and 0x101 switch the group on, 0 and 2 switch it off.
    if ((on & 0xFF) == 1)
        bits_.fetch_or(bit, std::memory_order_acq_rel);
    else
        bits_.fetch_and(~bit, std::memory_order_acq_rel);
}

bool LogGroups::IsActive(int group) const
{
    if (group < 0 || group >= Size()) return false;
    return (bits_.load(std::memory_order_acquire) >> group) & 1U;
}

bool IsLogCodeActive(int code)
{
    if (code >= LogCode::kCaptureConnection && code <= LogCode::kMainDisplayThreadStopped) return true;
    if (code == LogCode::kBytesReceived || code == LogCode::kBytesSent)
        return LogGroups::Instance().IsActive(kTrafficLogGroup);
    return false;
}

void PostLog(int code, const char* text)
{
    ctl::ReportCenter::Dispatch(GlimraLogInfo(code, text != nullptr ? text : ""));
}

void PostTrafficLog(int code, unsigned long bytes)
{
    // Checked before formatting, so inactive traffic logging builds no text.
    if (!LogGroups::Instance().IsActive(kTrafficLogGroup)) return;
    const char* format = code == LogCode::kBytesSent ? "Bytes sent: %lu" : "Bytes received: %lu";
    char text[64];
    std::snprintf(text, sizeof text, format, bytes);
    PostLog(code, text);
}

}  // namespace glimra
