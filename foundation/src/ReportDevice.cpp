#include "ctl/ReportDevice.h"

#include "ctl/ReportCenter.h"

namespace ctl {

ReportDevice::ReportDevice()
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
