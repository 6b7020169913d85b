#include "ctl/ReportCenter.h"

#include <exception>
#include <mutex>

#include "ctl/ReportDevice.h"
#include "ctl/Vector.h"
#include "Guarded.h"

namespace ctl {

namespace {

// A plain pointer, zero before any constructor runs, so that devices built
// during static initialisation can register in any order.
Vector<ReportDevice*>* devices = nullptr;

// Devices may come and go while other threads report (a device that ends with its
// owner unregisters itself), so the list is guarded. The lock is recursive because
// a device may report from inside Write, and it is never destroyed so that devices
// ending during exit can still take it.
std::recursive_mutex& DeviceLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

}  // namespace

ReportCenter::~ReportCenter()
{
    std::lock_guard guard(DeviceLock());
    delete devices;
    devices = nullptr;
}

void ReportCenter::Dispatch(const Report& report)
{
    std::lock_guard guard(DeviceLock());
    if (!devices)
        return;
    for (std::size_t i = 0; i < devices->Size(); ++i)
        (*devices)[i]->Write(report);
}

void ReportCenter::Register(ReportDevice* device)
{
    std::lock_guard guard(DeviceLock());
    if (!devices)
        devices = new Vector<ReportDevice*>;
    devices->Add(device);
}

void ReportCenter::Unregister(ReportDevice* device)
{
    std::lock_guard guard(DeviceLock());
    if (!devices)
        return;
    Vector<ReportDevice*> kept;
    for (ReportDevice* registered : *devices)
        if (registered != device)
            kept.Add(registered);
    *devices = kept;
}

std::size_t ReportCenter::DeviceCount()
{
    std::lock_guard guard(DeviceLock());
    return devices ? devices->Size() : 0;
}

bool ReportCenter::HasDeviceList()
{
    return devices != nullptr;
}

namespace detail {

Report EscapedReport(const char* where) noexcept
{
    const String prefix = String(where ? where : "handler") + " ended by an exception: ";
    try {
        throw;
    } catch (const Report& report) {
        // The library's own exceptions keep their numbers, so the log tells them apart.
        return Report(Report::ErrorType, prefix + report.MessageText(), report.MessageNumber, report.SystemMessage,
                      report.SystemMessageNumber);
    } catch (const std::exception& error) {
        return Report(Report::ErrorType, prefix + error.what(), 0);
    } catch (...) {
        return Report(Report::ErrorType, prefix + "an exception of unknown type", 0);
    }
}

void Publish(const Report& report) noexcept
{
    try {
        ReportCenter::Dispatch(report);
    } catch (...) {
        // Nothing is left to tell it to.
    }
}

}  // namespace detail

}  // namespace ctl
