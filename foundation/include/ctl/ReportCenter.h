#pragma once

#include <cstddef>

#include "ctl/Report.h"

namespace ctl {

class ReportDevice;

// The hub that hands every report to the registered devices. The device list is
// process-wide and created when the first device registers; the engine keeps one
// static ReportCenter, whose destruction at exit frees the list.
//
// Registration, removal and dispatch are serialised by one process-wide lock, so
// a device may unregister while other threads report.
class ReportCenter {
public:
    ReportCenter() = default;
    ReportCenter(const ReportCenter&) = delete;
    ReportCenter& operator=(const ReportCenter&) = delete;
    virtual ~ReportCenter();

    // Calls Write of every registered device in the order of registration, on
    // the caller's thread. Nothing happens when no device is registered.
    static void Dispatch(const Report& report);

    static void Register(ReportDevice* device);
    static void Unregister(ReportDevice* device);
    // Number of registered devices; 0 while the list does not exist.
    static std::size_t DeviceCount();
    static bool HasDeviceList();
};

}  // namespace ctl
