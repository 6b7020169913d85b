#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/home/CallBook.h"
#include "corvex/servers/zqk/ZQKChannelOwner.h"

class ZarnoConnection;

// The queue-server side of one home connection: it opens the queue-server
// channel in the role the user's type asks for, posts the user's requests to
// it, answers those that cannot be posted, and turns the server's conference
// events into documents for the home connection. The conferences themselves
// are kept in the engine's conference registry.
//
// Requests come from the shell's callers; the channel's events come on its
// worker. The centre's lock guards only the channel pointer and is never held
// while the registry or the home connection is asked anything.
class QueuingAndSwitchingCenter : public ZQKChannelOwner {
public:
    // User types with a role of their own.
    static constexpr std::uint16_t ClientUser = 4;
    static constexpr std::uint16_t NoQueueUser = 7;

    explicit QueuingAndSwitchingCenter(ZarnoConnection& owner) : owner_(owner) {}
    QueuingAndSwitchingCenter(const QueuingAndSwitchingCenter&) = delete;
    QueuingAndSwitchingCenter& operator=(const QueuingAndSwitchingCenter&) = delete;
    // Disconnects and waits for the channel to be gone.
    ~QueuingAndSwitchingCenter() override;

    // Opens the channel to host:port, or to the tunnel channel of the TP tunnel
    // on host:tunnelPort when `tunnel` is above 0. The sign-in's outcome comes
    // back as the owner's result.
    void Connect(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port, std::uint16_t tunnelPort);
    // Closes the channel, forgets the owner's conferences and waits until the
    // channel's worker has let go of the centre. The owner hears nothing more
    // of a sign-in it stopped.
    void Disconnect();
    bool HasChannel();

    // Request posting; each takes the document.
    bool SendRequest(ctl::XMLDocument* request);
    bool SendRequest2(ctl::XMLDocument* request);
    void SendCallRequest(ctl::XMLDocument* request);
    void SendAccept(ctl::XMLDocument* request);
    void SendWrapup(ctl::XMLDocument* request);
    bool SendTransfer(ctl::XMLDocument* request);
    bool Post(ctl::XMLDocument* request);
    void PostQuietly(ctl::XMLDocument* request);
    // Confirms (or, failed, refuses) the conference the server asked the user
    // to join; false when no request id is known for it or there is no channel.
    bool AnswerJoin(bool failed, const ctl::GlobalUniqueId& conferenceId);
    // The conference's media are lost: hangs up as the user does, so that the
    // server ends the user's part and the line closes on its answer, and
    // tells the user why (unless told already).
    void LeaveLostConference(const ctl::GlobalUniqueId& conferenceId, bool told = false);
    // Tells the user that the media server is not reached.
    void TellMediaLost();
    // A join of a conference the engine knew whose media it cannot take: the
    // server hears it refused, and the conference leaves the registry, its
    // line and its media at once.
    void RefuseJoin(const ctl::GlobalUniqueId& conferenceId);
    // The session is gone with the server's connection: each of the owner's
    // conferences ends here as the server's leave would end it (media
    // closed, line closed, registry entry removed).
    void EndConferences();
    // The client gave up a conference that no status followed (request
    // document with CONF.ID; taken): it is forgotten at once, and its media
    // close in their turn on the channel's worker. The server hears it
    // refused as at its arrival: its last join refused, or, when no join
    // came, the call declined.
    void ForgetConference(ctl::XMLDocument* request);

    // ZQKChannelOwner
    ctl::XMLDocument* GetPropertyDocument() override;
    ctl::String GetSiteName() override;
    ctl::GlobalUniqueId GetTicket() override;
    void SetMembership(bool contactCenter, bool communicationCenter, bool acceptsContactCenterCalls) override;
    void NotifyResult(std::int32_t type) override;
    void OnConnectionLost() override;
    void ResetChannel(ZQKChannel* channel) override;
    void ForwardLogOut(std::unique_ptr<ctl::XMLDocument> answer) override;
    void ForwardCallUserAnswer(std::unique_ptr<ctl::XMLDocument> answer) override;
    void ForwardStatusAnswer(std::unique_ptr<ctl::XMLDocument> answer) override;
    void ForwardUserDataAnswer(std::unique_ptr<ctl::XMLDocument> answer) override;
    void ForwardTransferResponse(std::unique_ptr<ctl::XMLDocument> answer) override;
    void OnNewCall(const qsp::NewCallNotification& message) override;
    void OnJoinConference(const qsp::JoinConference& message) override;
    void OnLeaveConference(const qsp::LeaveConference& message) override;
    void OnConferenceRoster(const qsp::ConferenceRoster& message) override;
    void OnConferenceWrapupRequest(const qsp::ConferenceWrapupRequest& message) override;
    void OnOnlineStatusUpdate(const qsp::OnlineStatusUpdate& message) override;
    void OnReturnToClientRejected(const qsp::ReturnToClientRejected& message) override;

private:
    // Queues the document on the channel; false (the document still the
    // caller's) when there is none.
    bool Queue(std::unique_ptr<ctl::XMLDocument>& request);
    // The answer of a request that found no channel: RET.VAL 8.
    static void NotConnected(ctl::XMLDocument& request);
    // A new document for the home connection with the conference's id.
    static std::unique_ptr<ctl::XMLDocument> ConferenceDocument(const ctl::GlobalUniqueId& conferenceId);
    void LineClosed(const ctl::GlobalUniqueId& conferenceId, std::int32_t state);
    // Posts the join's confirmation (or refusal) with the request id the
    // server gave it; false when there is none or no channel.
    bool PostJoinAnswer(bool failed, const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId);

    // Why a conference new to the engine cannot be shown on the line its
    // notification names; None when it can.
    enum class NoLine { None, ForNone, Taken };
    NoLine LineRefusal(std::int32_t line);
    // Declines an offered or transferred call, as the user does.
    void DeclineCall(const qsp::NewCallNotification& message);
    void PostDecline(const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId);

    // Tells the user that the call placed ended without an answer of the
    // callee, with the catalogue code given.
    void AnswerCall(const ctl::String& callee, std::int32_t code);
    // Takes a conference the engine knew out of the registry; the call book
    // remembers it as forgotten.
    void Forget(const ctl::GlobalUniqueId& conferenceId);
    // The request id of a known conference's last join, kept until the
    // conference is forgotten; none when no join came (a call not offered).
    void NoteJoin(const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId);
    std::optional<std::uint32_t> JoinOf(const ctl::GlobalUniqueId& conferenceId);
    void ClearJoins();
    // Runs the work on the channel's worker, in order with the server's
    // messages; nothing without a channel.
    void OnWorker(std::function<void()> work);

    ZarnoConnection& owner_;
    ctl::CriticalSection lock_;
    ZQKChannel* channel_ = nullptr;
    // Set while there is no channel.
    ctl::Event noChannel_{true, true};
    std::atomic<bool> stopping_ = false;

    // The call the user placed and the conferences forgotten.
    CallBook book_;

    // Guards joins_ alone; nothing else is asked while it is held. The user
    // is in a conference or two at a time.
    ctl::CriticalSection joinsLock_;
    std::vector<std::pair<ctl::GlobalUniqueId, std::uint32_t>> joins_;
};
