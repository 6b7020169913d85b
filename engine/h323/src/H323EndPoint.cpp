#include "h323/H323EndPoint.h"

#include "ctl/Network.h"

namespace h323 {

H323EndPoint::H323EndPoint()
{
    ctl::StartupNetwork(2);
    aliasNames.Add(ctl::String("Local User"));
}

H323EndPoint::~H323EndPoint()
{
    ctl::CleanupNetwork();
}

void H323EndPoint::AdjustLocalAddress(ctl::MemoryBuffer&, const ctl::MemoryBuffer&) {}

}  // namespace h323
