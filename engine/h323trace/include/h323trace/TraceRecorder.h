#pragma once

#include "ctl/CriticalSection.h"
#include "ctl/ReportDevice.h"
#include "ctl/String.h"

namespace h323 {

// The call stack's own report device: appends every trace line to the file that
// File of section "H323 Trace" in Keldor.INI names, when Logging there begins
// with "1". Both settings are read once, when the recorder is built. The file is
// opened and closed for each line, so other programs may read it between lines.
class TraceRecorder : public ctl::ReportDevice {
public:
    TraceRecorder();
    ~TraceRecorder() override;

    // The process's one recorder, built (and registered with the report centre)
    // on first use; PostTrace makes sure it exists.
    static TraceRecorder& Instance();

    // Appends the text of a trace report (without the NUL that ends it) to the
    // file. A file error goes to the report centre and loses this line only.
    void Write(const ctl::Report& report) override;

    const ctl::String& FileName() const { return fileName_; }
    bool Logging() const { return logging_; }

private:
    ctl::String fileName_;
    ctl::CriticalSection lock_;
    bool logging_ = false;
};

}  // namespace h323
