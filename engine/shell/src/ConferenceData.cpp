/*
 * Presents one conference to clients: its participants and its traffic. Participants are kept as
 * records and become objects only when a client asks for one. Traffic, stream states and the start
 * time are not stored here but asked of the installed StreamStatistics at each call, keyed by the
 * conference id.
 */
#include "corvex/shell/ConferenceData.h"

#include "platform/automation/Server.h"
#include "corvex/shell/StreamStatistics.h"

namespace corvex {

namespace {

// Total and Rate share one signature, so AskTraffic can run either over the six counters.
std::int32_t Total(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received)
{
    return StreamStatistics::Instance().GetTotal(stream, conference, received);
}

std::int32_t Rate(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received)
{
    return StreamStatistics::Instance().GetRate(stream, conference, received);
}

}  // namespace

ConferenceData::ConferenceData(platform::automation::Server& server, std::int32_t line,
                               const ctl::GlobalUniqueId& conference, std::int32_t siteType, std::int32_t type,
                               std::int32_t role)
    : platform::automation::Object(server, server.MakePath("ConferenceData", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path()),
      line_(line),
      type_(type),
      role_(role),
      siteType_(siteType),
      conference_(conference)
{
    registerAdaptor();
}

ConferenceData::~ConferenceData()
{
    // Done in this destructor, while the object is still whole, so that no bus call reaches a
    // partly destroyed one.
    unregisterAdaptor();
}

void ConferenceData::CheckCaller()
{
    Owner().CheckHolder(*this, platform::automation::Server::Caller(getObject()));
}

void ConferenceData::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

// Indices start at 1; one out of range yields the path "/" instead of an error. Each valid call
// makes a new object from the record, so asking twice for index 1 gives two paths, each held by
// the caller through HandOut.
sdbus::ObjectPath ConferenceData::GetParticipant(const int32_t& vIndex)
{
    CheckCaller();
    if (vIndex < 1 || vIndex > ParticipantCount())
        return sdbus::ObjectPath("/");
    auto* participant = new ConferenceParticipant(Owner(), participants_[static_cast<std::size_t>(vIndex - 1)]);
    Owner().HandOut(*participant, platform::automation::Server::Caller(getObject()));
    return participant->Path();
}

bool ConferenceData::Connected(std::int32_t stream) const
{
    return StreamStatistics::Instance().IsStreamConnected(stream, conference_);
}

bool ConferenceData::Secured(std::int32_t stream) const
{
    return StreamStatistics::Instance().IsStreamSecured(stream, conference_);
}

ConferenceData::Traffic ConferenceData::AskTraffic(Query query) const
{
    // Asked one after the other in this order: a rate query moves its stream's
    // sample window on.
    const std::int32_t voiceIn = query(VoiceIn, conference_, true);
    const std::int32_t voiceOut = query(VoiceOut, conference_, false);
    const std::int32_t videoIn = query(VideoIn, conference_, true);
    const std::int32_t videoOut = query(VideoOut, conference_, false);
    const std::int32_t dataIn = query(Data, conference_, true);
    const std::int32_t dataOut = query(Data, conference_, false);
    return {voiceIn, voiceOut, videoIn, videoOut, dataIn, dataOut};
}

ConferenceData::Traffic ConferenceData::GetTrafficTotal()
{
    CheckCaller();
    return AskTraffic(&Total);
}

// Reading has a side effect: it closes the current sample of each counter. The query does not say
// who asks, so clients polling the same conference share those samples.
ConferenceData::Traffic ConferenceData::GetTrafficDifferential()
{
    CheckCaller();
    return AskTraffic(&Rate);
}

double ConferenceData::StartTime()
{
    return StreamStatistics::Instance().GetStartTime(conference_);
}

}  // namespace corvex
