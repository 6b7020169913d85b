#pragma once

#include <string>

#include "ctl/Report.h"

namespace glimra {

// One record of the library's log: a report of type 2 with the library's code
// and, for most codes, a text of its own.
class GlimraLogInfo : public ctl::Report {
public:
    static constexpr int kReportType = 2;

    explicit GlimraLogInfo(int code, std::string text = std::string());

    int Code() const { return code_; }
    const std::string& Text() const { return text_; }

private:
    int code_;
    std::string text_;
};

}  // namespace glimra
