#pragma once

#include <cstdint>
#include <memory>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}

namespace qsp {
class ConferenceRoster;
class ConferenceWrapupRequest;
class JoinConference;
class LeaveConference;
class NewCallNotification;
class OnlineStatusUpdate;
class ReturnToClientRejected;
}  // namespace qsp

class ZQKChannel;

// What a queue-server channel reads from and reports to the side that owns it
// (the queuing and switching centre). Every call comes from the channel's
// worker thread, in the order the server's messages and the requests arrive.
//
// The sign-in completes with exactly one NotifyResult: 0 when the server
// confirmed it, otherwise the failure's result type (5 for a connect failure,
// a session start or sign-in that timed out, or a connection lost before the
// answer; 11 for missing credentials; the rejection's type). Documents handed
// over belong to the owner from then on.
class ZQKChannelOwner {
public:
    virtual ~ZQKChannelOwner() = default;

    // The sign-in document: UID, PWD (the 36-byte password digest), USER.PWC
    // and, after a password change, PWDV and NPWD. It receives what the
    // server's confirmation says of the user. Null when there is none.
    virtual ctl::XMLDocument* GetPropertyDocument() = 0;
    // SITE.NAME of the sign-in request.
    virtual ctl::String GetSiteName() = 0;
    // The queue-server ticket of the gatekeeper's registration (S.TID).
    virtual ctl::GlobalUniqueId GetTicket() = 0;
    // The centres the confirmation says the user belongs to, and whether
    // contact-centre calls are offered to the user.
    virtual void SetMembership(bool contactCenter, bool communicationCenter, bool acceptsContactCenterCalls) = 0;

    // The outcome of the sign-in (see above).
    virtual void NotifyResult(std::int32_t type) = 0;
    // The connection of a signed-in session closed: the server closed it, a
    // transfer failed, a frame could not be read, or the owner closed it.
    // Comes before ResetChannel, while the channel is still the owner's.
    virtual void OnConnectionLost() {}
    // The channel's worker is ending: the channel is not to be used any more.
    virtual void ResetChannel(ZQKChannel* channel) = 0;

    // Answers to requests, each a new result document (RET.VAL, RET.DESC and
    // the answer's keys), or the request itself answered with RET.VAL 11 when
    // it lacked a key its message needs.
    virtual void ForwardLogOut(std::unique_ptr<ctl::XMLDocument> answer) = 0;
    virtual void ForwardCallUserAnswer(std::unique_ptr<ctl::XMLDocument> answer) = 0;
    virtual void ForwardStatusAnswer(std::unique_ptr<ctl::XMLDocument> answer) = 0;
    virtual void ForwardUserDataAnswer(std::unique_ptr<ctl::XMLDocument> answer) = 0;
    virtual void ForwardTransferResponse(std::unique_ptr<ctl::XMLDocument> answer) = 0;

    // Server events; the message is the channel's and is gone after the call.
    virtual void OnNewCall(const qsp::NewCallNotification& message) = 0;
    virtual void OnJoinConference(const qsp::JoinConference& message) = 0;
    virtual void OnLeaveConference(const qsp::LeaveConference& message) = 0;
    virtual void OnConferenceRoster(const qsp::ConferenceRoster& message) = 0;
    virtual void OnConferenceWrapupRequest(const qsp::ConferenceWrapupRequest& message) = 0;
    virtual void OnOnlineStatusUpdate(const qsp::OnlineStatusUpdate& message) = 0;
    virtual void OnReturnToClientRejected(const qsp::ReturnToClientRejected& message) = 0;
};
