/*
 * Builds a log record and stamps it with its report type.
 */
#include "log/GlimraLogInfo.h"

#include <utility>

GlimraLogInfo::GlimraLogInfo(int code, std::string text) : code_(code), text_(std::move(text))
{
    Type = kReportType;
}
