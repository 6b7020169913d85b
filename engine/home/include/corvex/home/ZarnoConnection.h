#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "ctl/CriticalSection.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/home/QueuingAndSwitchingCenter.h"
#include "corvex/media/MediaCenter.h"
#include "corvex/servers/gatekeeper/GatekeeperOwner.h"
#include "corvex/servers/gatekeeper/ZarnoControlCenter.h"
#include "corvex/shell/ShellConnection.h"

namespace corvex {
class CorvexShell;
}

// The engine's side of one signed-in user: the sign-in from the site's web
// answer through the gatekeeper to the queue server, what it learned, and the
// three centres (gatekeeper, queue server, media) that carry the user's
// requests. HomeConnection adds the results and the forwarders.
//
// The connection is reached from the web worker (LogIn), the gatekeeper's and
// the queue server's workers, the media side, the shell's worker (Stop) and
// the shell's callers (requests, UI ready, busy). The sign-in's fields are
// written in sign-in order, one step at a time, each step handing over to the
// next through a job or a call; the property document is handed over once,
// under a lock, so that a result arriving late finds none and is ignored.
class ZarnoConnection : public corvex::ShellConnection,
                        public GatekeeperOwner,
                        public MediaCenter::Owner {
public:
    // Sign-in states.
    enum State : std::int32_t {
        Created = 0,
        Stopped = 1,
        Registering = 2,
        WaitingForPassword = 3,
        SigningIn = 4,
    };
    // Result types.
    enum Result : std::int32_t {
        SignedIn = 0,
        NoDocument = 1,
        AlreadySigningIn = 2,
        AlreadyRegistered = 3,
        GatekeeperFailed = 4,
        QueueServerFailed = 5,
        NoGroup = 6,
        VersionTooOld = 7,
        BadRequest = 11,
    };

    ZarnoConnection(std::uint32_t cxId, std::uint32_t conId, corvex::CorvexShell& shell);
    ~ZarnoConnection() override;

    // ShellConnection
    std::uint32_t ConnectionId() const override { return conId_; }
    std::int32_t SiteId() const override { return siteId_; }
    ctl::GlobalUniqueId UserId() const override { return userId_; }
    void LogIn(const ctl::String& gatekeeper, std::uint16_t port, std::uint16_t tunnel, std::int32_t siteId,
               ctl::XMLDocument* request) override;
    void Stop() override;
    void SetUIReady(bool ready) override;

    // GatekeeperOwner
    ctl::XMLDocument* GetPropertyDocument() override;
    std::int32_t GetSiteId() override { return siteId_; }
    void SetQueueServer(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port,
                        std::uint16_t tunnelPort) override;
    void SetTicket(const ctl::GlobalUniqueId& ticket) override { ticket_ = ticket; }
    void SetUserId(const ctl::GlobalUniqueId& userId) override { userId_ = userId; }
    void SetUserType(std::uint16_t userType) override { userType_ = userType; }
    void SetAvailableVersion(const ctl::String& version) override { availableVersion_ = version; }

    // MediaCenter::Owner: answers the queue server's join, or closes the
    // media of a conference it cannot answer for; a failed join is also told
    // to the user, who leaves the conference.
    void OnMediaResult(bool failed, const ctl::GlobalUniqueId& conferenceId) override;
    // The media server's control connection of a joined conference was lost:
    // the user leaves the conference as by a hang-up.
    void OnMediaLost(const ctl::GlobalUniqueId& conferenceId) override;

    // Whether a line's media take conferences of the application (the
    // contact centre's line 1, the communication centre's line 2).
    static bool CarriesMedia(std::uint16_t applicationType);
    // Starts the media session of a conference the server asked to join;
    // false, with nothing started, for an application no line's media take.
    bool ConnectMedia(const qsp::JoinConference& join);
    // Ends the media session when it is the conference's: the media centre
    // carries one session, which a later join's replaced, and that one is
    // left alone.
    void CloseMedia(const ctl::GlobalUniqueId& conferenceId, bool detach);

    std::uint32_t ClientId() const { return cxId_; }
    std::uint16_t UserType() const { return userType_; }
    const ctl::String& SiteName() const { return siteName_; }
    const ctl::GlobalUniqueId& Ticket() const { return ticket_; }
    State GetState() const { return state_; }

    // What the queue-server centre asks of the home connection.
    virtual bool IsBusy() = 0;
    virtual bool ContactCenterCallsOffered() const = 0;
    virtual void SetMembership(bool contactCenter, bool communicationCenter, bool acceptsContactCenterCalls) = 0;
    // The end of the sign-in step that is running (the queue server's, or a
    // step's own failure): result 0 or a failure type.
    virtual void EndSignIn(std::int32_t type) = 0;
    // The queue server's connection of the signed-in session ended without
    // the user signing out.
    virtual void OnSessionLost() = 0;

    // The answer forwarders; each takes the document.
    virtual void OnStatusAnswer(ctl::XMLDocument* document) = 0;
    virtual void OnCallUserAnswer(ctl::XMLDocument* document) = 0;
    virtual void OnTransferAnswer(ctl::XMLDocument* document) = 0;
    virtual void OnCallOffered(ctl::XMLDocument* document) = 0;
    virtual void OnWrapupRequest(ctl::XMLDocument* document) = 0;
    virtual void OnUserDataAnswer(ctl::XMLDocument* document) = 0;
    virtual void OnLogOutAnswer(ctl::XMLDocument* document) = 0;
    virtual void OnConferenceData(ctl::XMLDocument* document) = 0;
    virtual void OnAPIMessage(ctl::XMLDocument* document) = 0;
    virtual void OnRosterChanged(ctl::XMLDocument* document) = 0;
    virtual void OnOnlineStatusChanged(ctl::XMLDocument* document) = 0;
    virtual void OnLineState(ctl::XMLDocument* document) = 0;

protected:
    // Starts the gatekeeper registration of the property document's site.
    void LogIn();
    // Takes the property document away: whoever gets it hands it on.
    std::unique_ptr<ctl::XMLDocument> TakePropertyDocument();
    void ConnectQueueServer();

    struct LineMedia {
        bool voice = false;
        bool video = false;
        bool data = false;
    };

    corvex::CorvexShell& shell_;
    std::atomic<bool> uiReady_ = false;
    const std::uint32_t cxId_;
    const std::uint32_t conId_;
    ZarnoControlCenter controlCenter_;
    MediaCenter mediaCenter_;
    QueuingAndSwitchingCenter queueCenter_;
    std::atomic<State> state_ = Created;

    ctl::CriticalSection documentLock_;
    std::unique_ptr<ctl::XMLDocument> properties_;

    ctl::String siteName_;
    ctl::String displayName_;
    std::int32_t siteId_ = 0;
    ctl::GlobalUniqueId userId_{};
    std::uint16_t userType_ = 0;
    ctl::GlobalUniqueId ticket_{};
    ctl::String gatekeeperHost_;
    std::uint16_t gatekeeperTunnel_ = 0;
    std::uint16_t gatekeeperPort_ = 0;
    ctl::String queueHost_;
    std::uint16_t queueTunnel_ = 0;
    std::uint16_t queuePort_ = 0;
    std::uint16_t queueTunnelPort_ = 0;
    // Line 1 carries contact-centre conferences, line 2 communication-centre ones.
    LineMedia line1_;
    LineMedia line2_;
    // The conference whose media session the media centre carries, until the
    // engine closes it.
    ctl::CriticalSection mediaLock_;
    std::optional<ctl::GlobalUniqueId> mediaConference_;
    ctl::String availableVersion_;
};
