/*
 * Publishes one participant record as an automation object on the server's connection, under a
 * path built from the next serial number.
 */
#include "corvex/shell/ConferenceParticipant.h"

#include "platform/automation/Server.h"

namespace corvex {

ConferenceParticipant::ConferenceParticipant(platform::automation::Server& server, const ParticipantRecord& record)
    : platform::automation::Object(server, server.MakePath("ConferenceParticipant", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path()),
      record_(record)
{
    registerAdaptor();
}

ConferenceParticipant::~ConferenceParticipant()
{
    // Unregistering belongs in this destructor, before record_ and the bases go, so that no call
    // reaches a half-destroyed object.
    unregisterAdaptor();
}

void ConferenceParticipant::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

std::string ConferenceParticipant::UserID()
{
    ctl::String text;
    record_.UserID.ToString(text);
    return text;
}

}  // namespace corvex
