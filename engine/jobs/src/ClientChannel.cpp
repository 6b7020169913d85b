#include "corvex/jobs/ClientChannel.h"

#include "ctl/ReportCenter.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/jobs/NetworkConnection.h"

namespace corvex {

ClientChannel::~ClientChannel()
{
    Close();
}

void ClientChannel::OnReceive(std::int32_t)
{
    if (NetworkConnection* connection = Connection())
        connection->NotifyReceive();
}

void ClientChannel::OnSend(std::int32_t) {}

void ClientChannel::OnAccept(std::int32_t) {}

void ClientChannel::OnConnect(std::int32_t error)
{
    if (NetworkConnection* connection = Connection())
        connection->NotifyConnected(error);
}

void ClientChannel::OnClose(std::int32_t)
{
    // The socket stays open (and idle) until the connection's worker lets the
    // channel go; telling the connection is the last thing done here.
    NetworkConnection* connection = Connection();
    if (!connection)
        return;
    if (IsLogEnabled(6038))
        ctl::ReportCenter::Dispatch(
            LogInfo(LogInfo::TextKind, 6038, nullptr, reinterpret_cast<std::uintptr_t>(connection)));
    connection->NotifyDisconnected();
}

}  // namespace corvex
