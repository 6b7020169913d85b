#include "shell/MediaControl.h"

#include <memory>

#include "ctl/XMLDocument.h"
#include "shell/CorvexShell.h"
#include "jobs/Job.h"
#include "jobs/NetworkConnection.h"

namespace corvex {

namespace {

// "You are not connected to Zarno Media Server."
constexpr std::int32_t NotConnected = 109;

}  // namespace

void MediaControl::SetConnection(NetworkConnection* connection)
{
    ctl::ScopedLock guard(lock_);
    connection_ = connection;
}

void MediaControl::SendRequest(ctl::XMLDocument* request)
{
    {
        ctl::ScopedLock guard(lock_);
        if (connection_) {
            connection_->Queue().Push(new XMLJob(request));
            return;
        }
    }
    std::unique_ptr<ctl::XMLDocument> owned(request);
    std::int32_t rid = 0;
    try {
        owned->GetValue("RID", rid);
    } catch (const ctl::XMLException&) {
        return;
    }
    // Only a start and a stop are answered; the other requests expect nothing back.
    if (rid == RidGlimraStart)
        owned->SetValue("RID", static_cast<std::int32_t>(RidGlimraStartAnswer));
    else if (rid == RidGlimraStop)
        owned->SetValue("RID", static_cast<std::int32_t>(RidGlimraStopAnswer));
    else
        return;
    CorvexShell::SetResult(*owned, NotConnected);
    owner_.OnGlimraAnswer(owned.release());
}

void MediaControl::Notify(ctl::XMLDocument* answer)
{
    owner_.OnGlimraAnswer(answer);
}

}  // namespace corvex
