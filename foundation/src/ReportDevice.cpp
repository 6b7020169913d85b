#include "ctl/ReportDevice.h"

#include "ctl/ReportCenter.h"

namespace ctl {

ReportDevice::ReportDevice()
{
    ReportCenter::Register(this);
}

ReportDevice::~ReportDevice()
{
    ReportCenter::Unregister(this);
}

}  // namespace ctl
