#include "media/MediaCenter.h"

#include "ctl/ReportCenter.h"
#include "log/LogGroups.h"
#include "log/LogInfo.h"
#include "log/MessageCatalogue.h"

namespace {

constexpr std::int32_t MediaServerDataLog = 6037;

}  // namespace

void MediaCenter::Connect(const MediaServer& server, const ctl::String&, bool tunnel, bool, bool, bool)
{
    if (corvex::IsLogEnabled(MediaServerDataLog)) {
        ctl::String text;
        text.Format(corvex::name_of(MediaServerDataLog), server.host.c_str(),
                    static_cast<int>(server.controlPort), static_cast<int>(server.controlPortTunnel),
                    tunnel ? static_cast<int>(server.tunnelPort) : 0);
        ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, MediaServerDataLog, text));
    }
    owner_.OnMediaResult(true, server.conferenceId);
}

void MediaCenter::Disconnect(const ctl::GlobalUniqueId&, bool)
{
}
