/*
 * Builds a log record and stamps it with the report type.
 */
#include "GlimraLogInfo.h"

#include <utility>

namespace glimra {

GlimraLogInfo::GlimraLogInfo(int code, std::string text) : code_(code), text_(std::move(text))
{
    Type = kReportType;
}

}  // namespace glimra
