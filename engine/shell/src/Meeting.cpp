/*
 * Publishes a meeting object whose participant calls first check that the caller holds it, and
 * then give the same answer whatever they are passed.
 */
#include "corvex/shell/Meeting.h"

#include "platform/automation/Server.h"

namespace corvex {

Meeting::Meeting(platform::automation::Server& server)
    : platform::automation::Object(server, server.MakePath("Meeting", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path())
{
    registerAdaptor();
}

Meeting::~Meeting()
{
    unregisterAdaptor();
}

void Meeting::CheckCaller()
{
    Owner().CheckHolder(*this, platform::automation::Server::Caller(getObject()));
}

void Meeting::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

sdbus::ObjectPath Meeting::GetParticipant(const int32_t&)
{
    CheckCaller();
    // A D-Bus object path cannot be empty, so the root path stands for "no object".
    return sdbus::ObjectPath("/");
}

bool Meeting::InsertParticipant(const sdbus::ObjectPath&)
{
    CheckCaller();
    return false;
}

}  // namespace corvex
