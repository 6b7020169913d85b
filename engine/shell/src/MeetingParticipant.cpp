/*
 * Publishes a meeting participant under a path with its own serial number, from construction to
 * destruction, and lets a client give up its hold through Release.
 */
#include "corvex/shell/MeetingParticipant.h"

#include "platform/automation/Server.h"

namespace corvex {

MeetingParticipant::MeetingParticipant(platform::automation::Server& server)
    : platform::automation::Object(server, server.MakePath("MeetingParticipant", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path())
{
    registerAdaptor();
}

MeetingParticipant::~MeetingParticipant()
{
    unregisterAdaptor();
}

void MeetingParticipant::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

}  // namespace corvex
