#include "ctl/ReportCenter.h"

#include "ctl/ReportDevice.h"
#include "ctl/Vector.h"

namespace ctl {

namespace {

// A plain pointer, zero before any constructor runs, so that devices built
// during static initialisation can register in any order.
Vector<ReportDevice*>* devices = nullptr;

}  // namespace

ReportCenter::~ReportCenter()
{
    delete devices;
    devices = nullptr;
}

void ReportCenter::Dispatch(const Report& report)
{
    if (!devices)
        return;
    for (std::size_t i = 0; i < devices->Size(); ++i)
        (*devices)[i]->Write(report);
}

void ReportCenter::Register(ReportDevice* device)
{
    if (!devices)
        devices = new Vector<ReportDevice*>;
    devices->Add(device);
}

void ReportCenter::Unregister(ReportDevice* device)
{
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
    return devices ? devices->Size() : 0;
}

bool ReportCenter::HasDeviceList()
{
    return devices != nullptr;
}

}  // namespace ctl
