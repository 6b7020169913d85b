#pragma once

#include <atomic>
#include <cstdint>

#include "ctl/CriticalSection.h"
#include "corvex/home/ZarnoConnection.h"

// The home connection the shell holds for a signed-in user: the sign-in's
// results, the request forwarders the shell's routes reach, and the answer
// forwarders that stamp each document with the client's ids and hand it to the
// shell's notifier.
//
// A result the shell reports while a sign-in step runs on another thread (a
// password change that came at the wrong time) is kept and ends the sign-in
// when that step ends, on the step's own thread, so that the property document
// never changes hands while a step still uses it.
class HomeConnection : public ZarnoConnection {
public:
    HomeConnection(std::uint32_t cxId, std::uint32_t conId, corvex::CorvexShell& shell);
    ~HomeConnection() override;

    // ShellConnection
    void Take(Route route, ctl::XMLDocument* request) override;
    void OnResult(std::int32_t type) override;
    void SetUIReady(bool ready) override;
    void SetBusy(bool busy) override;

    // GatekeeperOwner
    void OnRegistered() override;

    // MediaCenter::Owner
    void OnGlimraAnswer(ctl::XMLDocument* answer) override;

    // ZarnoConnection
    bool IsBusy() override;
    bool ContactCenterCallsOffered() const override { return contactCenterCallsOffered_; }
    void SetMembership(bool contactCenter, bool communicationCenter, bool acceptsContactCenterCalls) override;
    void EndSignIn(std::int32_t type) override;
    void OnSessionLost() override;
    void OnStatusAnswer(ctl::XMLDocument* document) override;
    void OnCallUserAnswer(ctl::XMLDocument* document) override;
    void OnTransferAnswer(ctl::XMLDocument* document) override;
    void OnCallOffered(ctl::XMLDocument* document) override;
    void OnWrapupRequest(ctl::XMLDocument* document) override;
    void OnUserDataAnswer(ctl::XMLDocument* document) override;
    void OnLogOutAnswer(ctl::XMLDocument* document) override;
    void OnConferenceData(ctl::XMLDocument* document) override;
    void OnAPIMessage(ctl::XMLDocument* document) override;
    void OnRosterChanged(ctl::XMLDocument* document) override;
    void OnOnlineStatusChanged(ctl::XMLDocument* document) override;
    void OnLineState(ctl::XMLDocument* document) override;

    // The catalogue code a result type answers the sign-in with.
    static std::int32_t ResultCode(std::int32_t type);

private:
    void ChangePassword(ctl::XMLDocument* request);
    void Dispatch(Route route, ctl::XMLDocument* request);
    // Stamps the client's ids and hands the document to a shell notifier.
    void Forward(ctl::XMLDocument* document, void (corvex::CorvexShell::*notify)(ctl::XMLDocument*));
    void OnGlimraStarted(ctl::XMLDocument* document);
    void OnGlimraStopped(ctl::XMLDocument* document);
    void OnGlimraInvited(ctl::XMLDocument* document);
    void OnGlimraParamsChanged(ctl::XMLDocument* document);

    ctl::CriticalSection lock_;
    bool busy_ = false;
    std::atomic<bool> contactCenterMember_ = false;
    std::atomic<bool> communicationCenterMember_ = false;
    std::atomic<bool> contactCenterCallsOffered_ = true;
    std::atomic<bool> reportStatusAnswers_ = true;
    // The client was told it signed in and not yet that it signed out.
    std::atomic<bool> signedIn_ = false;
    // A bad request came while a sign-in step was running.
    std::atomic<bool> faultPending_ = false;
};
