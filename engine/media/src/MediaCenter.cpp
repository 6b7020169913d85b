#include "media/MediaCenter.h"

#include "ctl/ReportCenter.h"
#include "log/LogGroups.h"
#include "log/LogInfo.h"
#include "log/MessageCatalogue.h"
#include "servers/zqk/ConferenceMessages.h"

namespace {

constexpr std::int32_t MediaServerDataLog = 6037;

}  // namespace

void MediaCenter::Connect(const qsp::JoinConference& join, const ctl::String&, bool tunnel, bool, bool, bool)
{
    if (corvex::IsLogEnabled(MediaServerDataLog)) {
        ctl::String text;
        text.Format(corvex::name_of(MediaServerDataLog), join.MediaHostIPAddress.c_str(),
                    static_cast<int>(join.MediaControlChannelPort), static_cast<int>(join.MediaControlChannelPortTunnel),
                    tunnel ? static_cast<int>(join.TunnelPort) : 0);
        ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, MediaServerDataLog, text));
    }
    owner_.OnMediaResult(true, join.ConferenceID);
}

void MediaCenter::Disconnect(const ctl::GlobalUniqueId&, bool)
{
}
