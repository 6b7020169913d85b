/*
 * Starts and ends the media side of a conference for its Owner. Connect passes the server's data
 * on to the MediaControl held in control_, which runs the session. What comes of it returns
 * through ReportJoinResult and Notify, which hand it to the Owner.
 */
#include "corvex/media/MediaCenter.h"

#include "ctl/ReportCenter.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"

namespace {

constexpr std::int32_t MediaServerDataLog = 6037;

}  // namespace

MediaCenter::MediaCenter(Owner& owner, MediaExchange* exchange) : owner_(owner), control_(this, exchange) {}

MediaCenter::~MediaCenter()
{
    // Detached before anything else goes: from then on the control drops reports and deletes
    // answers instead of calling back into this object.
    control_.Detach();
}

void MediaCenter::Connect(const MediaServer& server, const ctl::String& host, bool tunnel, bool voice, bool video,
                          bool data)
{
    if (corvex::IsLogEnabled(MediaServerDataLog)) {
        ctl::String text;
        text.Format(corvex::name_of(MediaServerDataLog), server.host.c_str(), static_cast<int>(server.controlPort),
                    static_cast<int>(server.controlPortTunnel), static_cast<int>(server.tunnelPort));
        ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, MediaServerDataLog, text));
    }
    // The message's TunnelPort is the tunnel channel; the tunnel itself runs
    // on the control port for tunnels.
    control_.Connect(host, server.host, server.tunnelPort != 0, server.tunnelPort, server.controlPort,
                     server.controlPortTunnel, server.conferenceId, voice, video, data, tunnel);
}

// With detach true the streams close but the call to the conferencing application is kept for a
// later Connect.
void MediaCenter::Disconnect(const ctl::GlobalUniqueId&, bool detach)
{
    control_.Disconnect(detach);
}

void MediaCenter::ReportJoinResult(std::int32_t code, const ctl::GlobalUniqueId& conferenceId)
{
    // The flag is true for a failure: code 0, the join that came up, arrives as false.
    owner_.OnMediaResult(code != 0, conferenceId);
}

void MediaCenter::Notify(ctl::XMLDocument* answer)
{
    owner_.OnGlimraAnswer(answer);
}
