/*
 * Takes over the values of one ring tone and publishes them as an object of their own until it is
 * destroyed; Release gives up the calling client's hold.
 */
#include "corvex/shell/RingToneData.h"

#include "platform/automation/Server.h"

namespace corvex {

RingToneData::RingToneData(platform::automation::Server& server, Values values)
    : platform::automation::Object(server, server.MakePath("RingToneData", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path()),
      values_(std::move(values))
{
    registerAdaptor();
}

RingToneData::~RingToneData()
{
    unregisterAdaptor();
}

void RingToneData::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

}  // namespace corvex
