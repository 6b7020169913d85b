#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <set>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/shell/Notifications.h"
#include "corvex/shell/ShellConnection.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class CorvexAPIAdapter;
class ShellWebAccess;
class ShellWorker;

// The switchboard between the COM objects and the workers. Every request
// document gets its request id (RID) here and goes on to the web-access centre
// or the signed-in home connection; a request that cannot be routed is answered
// at once with an error result through the same notification path that real
// results take. Once a route has taken a document the route owns it and answers
// its own refusals: the shell never answers a document twice.
class CorvexShell {
public:
    // Request ids.
    enum Rid : std::int32_t {
        RidLogIn = 1,
        RidLogOut = 2,
        RidChangeAvailableStatus = 3,
        RidCallUser = 4,
        RidSendMissedCallMessage = 5,
        RidAccept = 6,
        RidHangUp = 9,
        RidSendConferenceWrapup = 10,
        RidHoldOn = 11,
        RidReturnFromHold = 12,
        RidTransferToUser = 13,
        RidChangePassword = 14,
        RidRefreshOnlineStatus = 15,
        RidUpdateUserData = 16,
        RidGlimraStop = 102,
        RidGlimraInvite = 106,
    };

    // Makes the home connection of a new sign-in (the home connection's own
    // class); without one, a sign-in cannot go on past the site lookup.
    using ConnectionFactory =
        std::function<ShellConnection*(std::uint32_t cxId, std::uint32_t conId, CorvexShell& shell)>;

    CorvexShell();
    virtual ~CorvexShell();
    CorvexShell(const CorvexShell&) = delete;
    CorvexShell& operator=(const CorvexShell&) = delete;

    // The parts of the engine the shell routes to; set before Start.
    void SetWebAccess(ShellWebAccess* web) { web_ = web; }
    void SetConnectionFactory(ConnectionFactory factory) { factory_ = std::move(factory); }
    // Hands a sharing change to the local capture: true when a capture took it.
    using SharingParams = std::function<bool(bool allowControl, std::uint32_t bandwidth)>;
    void SetSharingParams(SharingParams apply) { sharingParams_ = std::move(apply); }
    // Sees each request that is handed to a route of the home connection, with
    // the route's request id (0 for a route that sets its own), before the shell
    // routes or refuses it; set before the requests come.
    using RouteObserver = std::function<void(std::int32_t rid, const ctl::XMLDocument& request)>;
    void SetRouteObserver(RouteObserver observe) { observeRoute_ = std::move(observe); }

    // Starts the shell worker and waits for it; false when an adapter is already
    // set, the web-access centre does not start or no worker thread can start.
    bool Start(CorvexAPIAdapter* adapter);
    // Stops the home connection and the worker, and waits until the worker has
    // let go of the shell (however long its connections take to end), so that
    // the shell may be destroyed afterwards.
    void Stop();
    bool IsWorkerRunning();

    // Request operations: each takes the request document.
    void LogIn(ctl::XMLDocument* request);
    void ChangePassword(ctl::XMLDocument* request);
    void RefreshOnlineStatus(ctl::XMLDocument* request);
    void LogOut(ctl::XMLDocument* request);
    void ChangeAvailableStatus(ctl::XMLDocument* request);
    void CallUser(ctl::XMLDocument* request);
    void SendMissedCallMessage(ctl::XMLDocument* request);
    void Accept(ctl::XMLDocument* request);
    void HangUp(ctl::XMLDocument* request);
    void SendConferenceWrapup(ctl::XMLDocument* request);
    void HoldOn(ctl::XMLDocument* request);
    void ReturnFromHold(ctl::XMLDocument* request);
    void TransferToUser(ctl::XMLDocument* request);
    void UpdateUserData(ctl::XMLDocument* request);
    void GlimraStart(ctl::XMLDocument* request);
    void GlimraStop(ctl::XMLDocument* request);
    void GlimraJoin(ctl::XMLDocument* request);
    void GlimraInvite(ctl::XMLDocument* request);
    // True when the change went to the server; false when it stayed local.
    bool GlimraParams(ctl::XMLDocument* request);
    void RefreshPublicAddressBook(ctl::XMLDocument* request);
    void RefreshContactCenterGroups(ctl::XMLDocument* request);
    void SendMessage(ctl::XMLDocument* request);
    void RefreshInbox(ctl::XMLDocument* request);
    // A conference that the client gave up without the server (CONF.ID):
    // the engine forgets it; nothing is answered.
    void ForgetConference(ctl::XMLDocument* request);

    void SetUIReady(std::uint32_t connectionId, bool ready);
    void SetBusy(std::uint32_t connectionId, bool busy);

    // Connection management. A connection is stopped and deleted once, on the
    // shell worker (or at once when there is none); asking again while that is
    // pending does nothing.
    void DeleteConnection(ShellConnection* connection);
    void RemoveCorvex(std::uint32_t connectionId);

    // Web answers, on the web worker: (found, answer, request); the request
    // document is taken, the answer stays the caller's.
    void OnSiteData(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request);
    void OnPublicAddressBook(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request);
    void OnContactCenterGroups(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request);
    void OnInboxMessages(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request);
    void OnMessagePosted(bool found, ctl::XMLDocument* request);

    // The forwarders back to the client side; each takes the document.
#define CORVEX_SHELL_NOTIFY(name, n, kind) void Notify##name(ctl::XMLDocument* document);
    CORVEX_NOTIFICATIONS(CORVEX_SHELL_NOTIFY)
#undef CORVEX_SHELL_NOTIFY

    // The conferencing device's address (empty unless the device is a network one).
    void SetConferencingDeviceAddress(const ctl::String& address);
    ctl::String ConferencingDeviceAddress();

    // Called by the shell worker from its own thread: when it runs, when it
    // takes no more work, and when it no longer touches the shell.
    void RegisterWorker(ShellWorker* worker);
    void DeregisterWorker(ShellWorker* worker);
    void WorkerEnded();
    // Stops and deletes a connection handed over by DeleteConnection.
    void EndConnection(ShellConnection* connection);

    // The error answer: RET.VAL and RET.DESC set in the document itself.
    static void SetResult(ctl::XMLDocument& document, std::int32_t code);

    // One row of the table of requests that go to the home connection.
    struct HomeRoute;

private:
    void RouteToHome(const HomeRoute& route, ctl::XMLDocument* request);
    void Answer(const HomeRoute& route, std::int32_t code, ctl::XMLDocument* request);
    // The matching home connection's site id, 0 when none matches.
    std::int32_t SiteIdOf(std::uint32_t connectionId);
    bool Matches(std::uint32_t connectionId) const;
    bool UserIdOf(std::uint32_t connectionId, ctl::GlobalUniqueId& userId);
    using WebAsk = void (ShellWebAccess::*)(std::int32_t, ctl::XMLDocument*);
    using WebAnswer = void (CorvexShell::*)(bool, const ctl::XMLDocument*, ctl::XMLDocument*);
    void RefreshFromWeb(ctl::XMLDocument* request, WebAsk ask, WebAnswer answer,
                        void (CorvexShell::*notify)(ctl::XMLDocument*));
    void AnswerWeb(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request,
                   void (CorvexShell::*notify)(ctl::XMLDocument*));
    void AnswerError(ctl::XMLDocument* request, std::int32_t code);

    std::atomic<CorvexAPIAdapter*> adapter_ = nullptr;
    ctl::CriticalSection lock_;
    ShellConnection* home_ = nullptr;
    ShellWebAccess* web_ = nullptr;
    ShellWorker* worker_ = nullptr;
    // Set once the worker runs; set again once it has ended (or when none ran).
    ctl::Event workerRunning_{false, true};
    ctl::Event workerEnded_{true, true};
    // Connections handed over for deletion and not yet deleted.
    std::set<ShellConnection*> ending_;
    ctl::String deviceAddress_;
    ConnectionFactory factory_;
    SharingParams sharingParams_;
    RouteObserver observeRoute_;
};

}  // namespace corvex
