/*
 * Enters a device in the report list and removes it at the latest on destruction.
 */
#include "ctl/ReportDevice.h"

#include "ctl/ReportCenter.h"

namespace ctl {

void ReportDevice::Attach()
{
    ReportCenter::Register(this);
}

ReportDevice::~ReportDevice()
{
    Detach();
}

void ReportDevice::Detach()
{
    ReportCenter::Unregister(this);
}

}  // namespace ctl
