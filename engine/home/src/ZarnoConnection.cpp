#include "corvex/home/ZarnoConnection.h"

#include "ctl/XMLDocument.h"
#include "corvex/media/ConferenceManager.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/shell/CorvexShell.h"

ZarnoConnection::ZarnoConnection(std::uint32_t cxId, std::uint32_t conId, corvex::CorvexShell& shell)
    : shell_(shell), cxId_(cxId), conId_(conId), mediaCenter_(*this), queueCenter_(*this)
{
    controlCenter_.SetOwner(this);
}

ZarnoConnection::~ZarnoConnection()
{
    mediaCenter_.Detach();
    // The channels hold pointers to their centres: they end before the
    // centres go, whoever deletes the connection.
    controlCenter_.Disconnect();
    queueCenter_.Disconnect();
}

void ZarnoConnection::LogIn(const ctl::String& gatekeeper, std::uint16_t port, std::uint16_t tunnel,
                            std::int32_t siteId, ctl::XMLDocument* request)
{
    gatekeeperHost_ = gatekeeper;
    gatekeeperPort_ = port;
    gatekeeperTunnel_ = tunnel;
    siteId_ = siteId;
    {
        ctl::ScopedLock guard(documentLock_);
        properties_.reset(request);
    }
    LogIn();
}

void ZarnoConnection::LogIn()
{
    ctl::XMLDocument* properties = GetPropertyDocument();
    if (!properties) {
        EndSignIn(NoDocument);
        return;
    }
    const State state = state_;
    if (state != Created && state != Stopped) {
        EndSignIn(AlreadySigningIn);
        return;
    }
    try {
        properties->GetValue("SITE.NAME", siteName_);
    } catch (const ctl::XMLException&) {
        EndSignIn(NoDocument);
        return;
    }
    state_ = Registering;
    controlCenter_.Connect(gatekeeperHost_, gatekeeperTunnel_, gatekeeperPort_);
}

void ZarnoConnection::Stop()
{
    state_ = Stopped;
    controlCenter_.Disconnect();
    queueCenter_.Disconnect();
}

void ZarnoConnection::SetUIReady(bool ready)
{
    uiReady_ = ready;
}

ctl::XMLDocument* ZarnoConnection::GetPropertyDocument()
{
    ctl::ScopedLock guard(documentLock_);
    return properties_.get();
}

std::unique_ptr<ctl::XMLDocument> ZarnoConnection::TakePropertyDocument()
{
    ctl::ScopedLock guard(documentLock_);
    return std::move(properties_);
}

void ZarnoConnection::SetQueueServer(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port,
                                     std::uint16_t tunnelPort)
{
    queueHost_ = host;
    queueTunnel_ = tunnel;
    queuePort_ = port;
    queueTunnelPort_ = tunnelPort;
}

void ZarnoConnection::ConnectQueueServer()
{
    state_ = SigningIn;
    queueCenter_.Connect(queueHost_, queueTunnel_, queuePort_, queueTunnelPort_);
}

bool ZarnoConnection::CarriesMedia(std::uint16_t applicationType)
{
    return applicationType == 1 || applicationType == 2;
}

bool ZarnoConnection::ConnectMedia(const qsp::JoinConference& join)
{
    // No line's media take a conference of another application.
    if (!CarriesMedia(join.ApplicationType))
        return false;
    const LineMedia* line = join.ApplicationType == 1 ? &line1_ : &line2_;
    MediaCenter::MediaServer server;
    server.conferenceId = join.ConferenceID;
    server.host = join.MediaHostIPAddress;
    server.controlPort = join.MediaControlChannelPort;
    server.controlPortTunnel = join.MediaControlChannelPortTunnel;
    server.tunnelPort = join.TunnelPort;
    {
        ctl::ScopedLock guard(mediaLock_);
        mediaConference_ = join.ConferenceID;
    }
    // The engine names no conferencing host of its own: the call goes to this
    // computer.
    mediaCenter_.Connect(server, ctl::String(), join.TunnelPort != 0, line->voice, line->video, line->data);
    return true;
}

void ZarnoConnection::OnMediaResult(bool failed, const ctl::GlobalUniqueId& conferenceId)
{
    // The user of a conference whose media failed hears why before the
    // refusal goes out: a server may end the conference on the refusal, and
    // its leave, handled on the queue channel's thread, can come before the
    // lines below, which would then find nothing left to tell of.
    const bool told = failed && cxa::ConferenceManager::Instance().Contains(conferenceId);
    if (told)
        queueCenter_.TellMediaLost();
    if (!queueCenter_.AnswerJoin(failed, conferenceId)) {
        CloseMedia(conferenceId, false);
        return;
    }
    // The server hears the join refused, but nothing makes it end the
    // conference for this user: the user leaves it as by a hang-up, as when
    // the media are lost mid-call.
    if (failed)
        queueCenter_.LeaveLostConference(conferenceId, told);
}

void ZarnoConnection::OnMediaLost(const ctl::GlobalUniqueId& conferenceId)
{
    queueCenter_.LeaveLostConference(conferenceId);
}

void ZarnoConnection::CloseMedia(const ctl::GlobalUniqueId& conferenceId, bool detach)
{
    {
        // The lock is not held while the media centre works: its connections
        // call back into this object under their own locks.
        ctl::ScopedLock guard(mediaLock_);
        if (mediaConference_ != conferenceId)
            return;
        mediaConference_.reset();
    }
    mediaCenter_.Disconnect(conferenceId, detach);
}
