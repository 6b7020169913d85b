#pragma once

#include "ctl/Report.h"

namespace ctl {

// A destination of reports (a log file, a trace file). A device joins the
// report centre once its own constructor calls Attach; it receives every report
// dispatched from then on, on the dispatching thread, so a device reached from
// several threads serialises its own Write.
class ReportDevice {
public:
    ReportDevice() = default;
    ReportDevice(const ReportDevice&) = delete;
    ReportDevice& operator=(const ReportDevice&) = delete;
    // Takes the device out of the report centre, so that no report reaches a
    // device that is gone.
    virtual ~ReportDevice();

    virtual void Write(const Report& report) = 0;

protected:
    // Registers the device with the report centre. The most derived class calls
    // it last in its constructor: another thread may call Write as soon as the
    // device is registered, so the device must be fully built by then.
    void Attach();
    // Takes the device out of the report centre, waiting for a report being
    // written to it on another thread. A device whose Write uses members of its
    // own class calls this first in its destructor: the base destructor runs only
    // after those members are gone. Detaching twice is harmless.
    void Detach();
};

}  // namespace ctl
