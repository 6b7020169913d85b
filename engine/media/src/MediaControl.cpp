#include "corvex/media/MediaControl.h"

#include "ctl/XMLDocument.h"
#include "ctl/XMLException.h"
#include "corvex/jobs/Job.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/MediaCenter.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/MediaServerControlConnection.h"
#include "corvex/shell/CorvexShell.h"

namespace {

// "You are not connected to Zarno Media Server."
constexpr std::int32_t NotConnected = 109;

}  // namespace

MediaControl::MediaControl(MediaCenter* owner, MediaExchange* exchange)
    : exchange_(exchange ? exchange : &MediaExchange::Instance()), home_(exchange_), owner_(owner)
{
    exchange_.load()->SetOwner(this);
}

MediaControl::~MediaControl()
{
    Detach();
}

void MediaControl::Connect(const ctl::String& conferencingHost, const ctl::String& host, bool throughTunnel,
                           std::uint32_t tunnel, std::uint32_t port, std::uint32_t tunnelPort,
                           const ctl::GlobalUniqueId& conference, bool voice, bool video, bool data,
                           bool streamTunnel)
{
    if (detached_)
        return;
    // A connection of an earlier join may still be open: it is let go of, so
    // that nothing it still says concerns this join.
    ReleaseConnection();
    // Detached by a hold or a transfer (its call to the conferencing
    // application kept): this join's session uses that call again. A Detach
    // that came meanwhile has the last word.
    MediaExchange* none = nullptr;
    if (exchange_.compare_exchange_strong(none, home_)) {
        home_->SetOwner(this);
        if (detached_) {
            home_->ReleaseOwner(this);
            exchange_ = nullptr;
            return;
        }
    }
    MediaServerControlConnection* connection = nullptr;
    {
        ctl::ScopedLock guard(lock_);
        conferencingHost_ = conferencingHost;
        session_ = MediaSession{};
        session_.host = host;
        session_.throughTunnel = throughTunnel;
        session_.tunnel = tunnel;
        session_.port = port;
        session_.tunnelPort = tunnelPort;
        session_.conferenceId = conference;
        session_.voice = voice;
        session_.video = video;
        session_.dataEnabled = data;
        session_.streamTunnel = streamTunnel;
        joinPending_ = true;
        joined_ = false;

        auto link = std::make_shared<ControlLink>();
        link->owner = this;
        connection = new MediaServerControlConnection(link);
        if (connection->HasWorker()) {
            connection_ = connection;
            link_ = std::move(link);
            // The socket is made on the connection's own worker, so that
            // nothing but that thread ever touches it.
            const auto target = static_cast<std::uint16_t>(throughTunnel ? tunnelPort : port);
            const auto channel = static_cast<std::uint16_t>(throughTunnel ? tunnel : 0);
            connection->Queue().Push(new corvex::EstablishConnectionJob(host, target, channel));
            return;
        }
    }
    // Nothing else knows the connection, and it has no socket: it goes here,
    // and the join has failed.
    delete connection;
    ReportJoinResult(Unreachable, conference);
}

void MediaControl::SendRequest(ctl::XMLDocument* request)
{
    {
        ctl::ScopedLock guard(lock_);
        if (connection_) {
            connection_->Queue().Push(new corvex::XMLJob(request));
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
    corvex::CorvexShell::SetResult(*owned, NotConnected);
    Notify(owned.release());
}

void MediaControl::Notify(ctl::XMLDocument* answer)
{
    if (owner_ && !detached_)
        owner_->Notify(answer);
    else
        delete answer;
}

void MediaControl::ReleaseConnection()
{
    MediaServerControlConnection* connection = nullptr;
    std::shared_ptr<ControlLink> link;
    {
        ctl::ScopedLock guard(lock_);
        connection = connection_;
        link = std::move(link_);
        connection_ = nullptr;
    }
    if (!link)
        return;
    ctl::ScopedLock guard(link->lock);
    link->owner = nullptr;
    // Not closed: the connection stands at least until it has taken this lock
    // again, so its queue is still there. One that said it closed (while it
    // still closes, the pointer is gone and the link stays) is left alone.
    if (!link->closed && connection)
        connection->Queue().Push(&corvex::DisconnectJob::Instance());
}

void MediaControl::Close(std::int32_t)
{
    cxa::ApplicationSharing::Instance().StopAll();
    ReleaseConnection();
    // The call to the conferencing application ended by itself (the
    // application's call cleared, or its process gone): a conference that
    // was up has lost its media, and its user must hear of it as when the
    // media server's connection is lost.
    if (!joined_.exchange(false) || !owner_ || detached_)
        return;
    ctl::GlobalUniqueId conference;
    {
        ctl::ScopedLock guard(lock_);
        conference = session_.conferenceId;
    }
    owner_->ReportLost(conference);
}

void MediaControl::ConnectionClosed(MediaServerControlConnection* connection)
{
    ctl::GlobalUniqueId conference;
    {
        ctl::ScopedLock guard(lock_);
        if (connection_ != connection)
            return;
        connection_ = nullptr;
        // The link stays: this runs on the connection's worker under the
        // link's lock, and a release of the connection (the destructor's
        // among them) takes that lock, so it waits until this has returned
        // before this control can go.
        conference = session_.conferenceId;
    }
    cxa::ApplicationSharing::Instance().StopAll();
    // A join not answered yet fails, at whatever stage its set-up stood:
    // before the session was granted, or after it while the call to the
    // conferencing application and the streams still come up. Dropped when
    // the join was answered already.
    ReportJoinResult(Unreachable, conference);
    if (joined_.exchange(false) && owner_ && !detached_)
        owner_->ReportLost(conference);
}

void MediaControl::ReportJoinResult(std::int32_t code, const ctl::GlobalUniqueId& conference)
{
    if (detached_ || !owner_ || !joinPending_.exchange(false))
        return;
    joined_ = code == 0;
    if (code != 0)
        cxa::ApplicationSharing::Instance().StopAll();
    else
        cxa::ApplicationSharing::Instance().SetRequestingControl(this);
    owner_->ReportJoinResult(code, conference);
}

void MediaControl::Disconnect(bool detach)
{
    // The conference is left on purpose: what ends with it is no loss.
    joined_ = false;
    cxa::ApplicationSharing::Instance().StopAll();
    ReleaseConnection();
    MediaExchange* exchange = exchange_;
    if (!exchange)
        return;
    // The exchange's call and streams are this control's only while it
    // serves this one: a later control's are left alone.
    if (!detach) {
        exchange->Reset(false, this);
        return;
    }
    if (exchange->ReleaseOwner(this))
        exchange->Reset(true);
    exchange_ = nullptr;
}

void MediaControl::Detach()
{
    detached_ = true;
    cxa::ApplicationSharing::Instance().ReleaseRequestingControl(this);
    ReleaseConnection();
    // The exchange's call is this control's only while it serves this one.
    if (MediaExchange* exchange = exchange_.exchange(nullptr); exchange && exchange->ReleaseOwner(this))
        exchange->Reset(false);
}
