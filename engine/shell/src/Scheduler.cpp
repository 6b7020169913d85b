/*
 * Publishes a scheduler object that only its holders may query; for them GetMeeting answers any
 * index with the root path, which stands for "no object" because a D-Bus path cannot be empty.
 */
#include "corvex/shell/Scheduler.h"

#include "platform/automation/Server.h"

namespace corvex {

Scheduler::Scheduler(platform::automation::Server& server)
    : platform::automation::Object(server, server.MakePath("Scheduler", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path())
{
    registerAdaptor();
}

Scheduler::~Scheduler()
{
    unregisterAdaptor();
}

void Scheduler::CheckCaller()
{
    Owner().CheckHolder(*this, platform::automation::Server::Caller(getObject()));
}

void Scheduler::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

sdbus::ObjectPath Scheduler::GetMeeting(const int32_t&)
{
    CheckCaller();
    return sdbus::ObjectPath("/");
}

}  // namespace corvex
