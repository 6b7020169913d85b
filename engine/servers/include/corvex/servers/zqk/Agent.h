#pragma once

#include <cstdint>
#include <memory>

#include "corvex/servers/zqk/ZQKChannel.h"

namespace ctl {
class XMLDocument;
}

// The queue-server channel of a user who signs in: on the session key it
// proves the sign-in (the password and challenge signatures) and ends it with
// one result to the owner; afterwards it turns request documents into
// requests by their RID and the server's answers into result documents.
//
// Request documents (queued as XMLJobs; the channel deletes or hands on each):
//   2 sign-out, 3 status, 4 call a user or department, 5 missed-call message,
//   6 accept or decline a call, 7 / 8 confirm or refuse a joined conference,
//   9 hang up, 10 wrap-up, 11 hold, 12 return to the client, 13 transfer,
//   15 refresh the online status, 16 user data. The keys of each are in
//   Agent.cpp. A request missing a key is answered with RET.VAL 11 where it
//   has an answer (3, 4, 13, 16) and reported and dropped otherwise.
class Agent : public ZQKChannel {
public:
    explicit Agent(ZQKChannelOwner* owner);
    ~Agent() override;

    void OnXmlRequest(ctl::XMLDocument* request) override;

    void OnInitSessionResponse(std::unique_ptr<qsp::InitSessionResponse> message) override;
    void OnAgentLoginConfirmation(std::unique_ptr<qsp::AgentLoginConfirmation> message) override;
    void OnAgentLoginRejected(std::unique_ptr<qsp::AgentLoginRejected> message) override;
    void OnAgentLogoffConfirmation(std::unique_ptr<qsp::AgentLogoffConfirmation> message) override;
    void OnCallAgentRejected(std::unique_ptr<qsp::CallAgentRejected> message) override;
    void OnChangeStatusConfirmation(std::unique_ptr<qsp::ChangeStatusConfirmation> message) override;
    void OnChangeStatusRejected(std::unique_ptr<qsp::ChangeStatusRejected> message) override;
    void OnUserDataUpdateResponse(std::unique_ptr<qsp::UserDataUpdateResponse> message) override;
    void OnOnlineStatusUpdate(std::unique_ptr<qsp::OnlineStatusUpdate> message) override;
    void OnConferenceWrapupRequest(std::unique_ptr<qsp::ConferenceWrapupRequest> message) override;
    void OnNewCallNotification(std::unique_ptr<qsp::NewCallNotification> message) override;
    void OnReturnToClientRejected(std::unique_ptr<qsp::ReturnToClientRejected> message) override;
    void OnJoinConference(std::unique_ptr<qsp::JoinConference> message) override;

    // The sign-in's result type for a rejection reason.
    static std::int32_t RejectionResult(std::uint16_t reason);

    // The user's media choice for the next conference, and the application
    // type of the last joined conference: what InConferenceConfirmation says.
    struct MediaChoice {
        bool voice = false;
        bool video = false;
        bool data = false;
    };

private:
    struct Request;
    // Builds and sends the request of the document's RID; throws
    // ctl::XMLException for a key the message needs.
    void SendRequest(std::uint32_t rid, const ctl::XMLDocument& request);
    void StoreMediaChoice(const ctl::XMLDocument& request);
    // Fills and sends AgentLoginRequest for the session key of the answer;
    // false (nothing sent) when the sign-in document lacks a credential.
    bool SignIn(qsp::InitSessionResponse& answer);

    MediaChoice media_;
    std::uint32_t lastApplicationType_ = 0;
};
