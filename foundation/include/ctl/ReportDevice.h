#pragma once

#include "ctl/Report.h"

namespace ctl {

// A destination of reports (a log file, a trace file). Constructing a device
// registers it with the report centre; it receives every report dispatched from
// then on, on the dispatching thread, so a device reached from several threads
// serialises its own Write.
class ReportDevice {
public:
    ReportDevice();
    ReportDevice(const ReportDevice&) = delete;
    ReportDevice& operator=(const ReportDevice&) = delete;
    // Takes the device out of the report centre, so that no report reaches a
    // device that is gone.
    virtual ~ReportDevice();

    virtual void Write(const Report& report) = 0;

protected:
    // Takes the device out of the report centre, waiting for a report being
    // written to it on another thread. A device whose Write uses members of its
    // own class calls this first in its destructor: the base destructor runs only
    // after those members are gone. Detaching twice is harmless.
    void Detach();
};

}  // namespace ctl
