/*
 * Publishes one set of conferencing device values as an automation object, reachable from the end
 * of construction until destruction begins.
 */
#include "corvex/shell/ConferencingDevice.h"

#include "platform/automation/Server.h"

namespace corvex {

// FlagCount fixes the size: a tenth name needs a larger count, and a count above the names leaves
// null pointers at the end.
const char* const ConferencingDevice::FlagColumns[FlagCount] = {
    "H323", "SIP", "T120", "G711", "G723", "H261", "H263", "Hardware", "Software",
};

ConferencingDevice::ConferencingDevice(platform::automation::Server& server, Values values)
    : platform::automation::Object(server, server.MakePath("ConferencingDevice", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path()),
      values_(std::move(values))
{
    registerAdaptor();
}

ConferencingDevice::~ConferencingDevice()
{
    unregisterAdaptor();
}

void ConferencingDevice::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

}  // namespace corvex
