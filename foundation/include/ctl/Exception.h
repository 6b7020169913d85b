#pragma once

#include <exception>

#include "ctl/Report.h"

namespace ctl {

// Base of everything the library and the engine throw. Thrown by value and
// caught by reference; what() gives the message text, so an error that escapes
// to the runtime still says what went wrong.
class Exception : public Report, public std::exception {
public:
    using Report::Report;
    Exception() = default;
    explicit Exception(const Report& report) : Report(report) {}

    const char* what() const noexcept override { return MessageText(); }
};

}  // namespace ctl
