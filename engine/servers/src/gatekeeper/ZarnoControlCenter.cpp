#include "corvex/servers/gatekeeper/ZarnoControlCenter.h"

#include <mutex>

#include "corvex/servers/gatekeeper/GatekeeperOwner.h"
#include "corvex/servers/gatekeeper/ZarnoControlChannel.h"
#include "corvex/jobs/Job.h"

ZarnoControlCenter::~ZarnoControlCenter()
{
    Disconnect();
}

void ZarnoControlCenter::Connect(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port)
{
    // An earlier channel holds a pointer to this centre: it ends before the
    // next one starts, so none is ever left behind.
    Disconnect();
    ZarnoControlChannel* channel = nullptr;
    {
        std::lock_guard<ctl::CriticalSection> guard(lock_);
        stopping_ = false;
        channel = new ZarnoControlChannel(this);
        if (channel->HasWorker()) {
            channel_ = channel;
            noChannel_.Reset();
        }
    }
    if (!channel->HasWorker()) {
        // Nothing else knows the channel yet, and it has no socket: it goes
        // here, and the registration has failed.
        delete channel;
        Notify(Failed);
        return;
    }
    // The socket is made on the channel's own worker, so that nothing but
    // that thread ever touches the channel's socket.
    channel->Queue().Push(new corvex::EstablishConnectionJob(host, port, tunnel));
}

void ZarnoControlCenter::Disconnect()
{
    bool queued = false;
    {
        std::lock_guard<ctl::CriticalSection> guard(lock_);
        if (channel_) {
            stopping_ = true;
            channel_->Queue().Push(&corvex::DisconnectJob::Instance());
            queued = true;
        }
    }
    if (queued)
        noChannel_.Wait();
}

void ZarnoControlCenter::ResetChannel(ZarnoControlChannel* channel)
{
    std::lock_guard<ctl::CriticalSection> guard(lock_);
    if (channel_ == channel) {
        channel_ = nullptr;
        noChannel_.Set();
    }
}

bool ZarnoControlCenter::HasChannel()
{
    std::lock_guard<ctl::CriticalSection> guard(lock_);
    return channel_ != nullptr;
}

void ZarnoControlCenter::Notify(std::int32_t state)
{
    if (!owner_ || stopping_)
        return;
    if (state == Registered)
        owner_->OnRegistered();
    else
        owner_->OnResult(state);
}

ctl::XMLDocument* ZarnoControlCenter::GetPropertyDocument()
{
    return owner_ ? owner_->GetPropertyDocument() : nullptr;
}

std::int32_t ZarnoControlCenter::GetSiteId()
{
    return owner_ ? owner_->GetSiteId() : 0;
}
