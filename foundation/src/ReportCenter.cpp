#include "ctl/ReportCenter.h"

#include <mutex>

#include "ctl/ReportDevice.h"
#include "ctl/Vector.h"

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

}  // namespace ctl
