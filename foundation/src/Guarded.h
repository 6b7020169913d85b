#pragma once

#include <optional>

#include "ctl/Report.h"

// Thread bodies and socket handlers run code of the library's users; whatever
// that code throws ends there, as a report, and never reaches the runtime.
namespace ctl::detail {

// The error report about the exception being handled: `where` it escaped, its
// text and, for the library's own exceptions, their numbers. Call it only
// inside a catch block.
Report EscapedReport(const char* where) noexcept;

// Hands the report to the report centre; a device that fails is ignored.
void Publish(const Report& report) noexcept;

// Runs the body; when it throws, gives the report about it instead.
template <typename Body>
std::optional<Report> Attempt(const char* where, Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
        return EscapedReport(where);
    }
    return std::nullopt;
}

}  // namespace ctl::detail
