#pragma once

#include "ctl/MemoryBuffer.h"
#include "ctl/Report.h"

namespace h323 {

// One trace text of the H.323 call stack, posted to the report centre: Type 1,
// the text's bytes (with the zero bytes its pieces were written with) as Message.
class TraceRecorderReport : public ctl::Report {
public:
    explicit TraceRecorderReport(const ctl::MemoryBuffer& message) : ctl::Report(message) {}
    ~TraceRecorderReport() override;
};

}  // namespace h323
