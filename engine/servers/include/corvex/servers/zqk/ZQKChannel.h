#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "corvex/servers/jx/BidirectionalChannel.h"
#include "corvex/servers/zqk/ZQKConnection.h"
#include "corvex/servers/zqk/ZQKInterface.h"

class ZQKChannelOwner;

// The connection to the queue server of one signed-in user. The owner creates
// it (in the Agent or Client role), queues an EstablishConnectionJob to open
// it, XMLJobs with request documents, and the shared DisconnectJob to close
// it; the channel's worker deletes it after telling the owner ResetChannel.
// A channel may end by itself at any time (a failure, the server's close), so
// the owner queues jobs to it only under a lock of its own that ResetChannel
// takes too, and never after ResetChannel.
//
// Opening: on connect it sends InitSessionRequest in the clear with the user's
// exchange key; the server's InitSessionResponse carries the session key (the
// Agent role installs it in both directions and signs in). An idle connection
// sends IAmAlive, and AreYouAlive is answered at once.
//
// Failures close the connection with a report and never leave the worker: a
// frame that cannot be read or ciphered, a frame that stays incomplete while
// nothing more arrives for the idle time (a stream whose frame boundaries are
// lost would otherwise swallow every later answer), a server that does not
// complete the session start (and, for an agent, the sign-in) within the
// session time-out, or a connection lost on the way. While the sign-in is open each of them also
// reaches the owner as result 5; so does the owner's own close of a channel
// whose sign-in is still open, which the owner then ignores.
class ZQKChannel : public BidirectionalChannel, public qsp::ZQKConnection {
public:
    static constexpr std::uint32_t ReceiveBufferSize = 4096;
    static constexpr std::int32_t DefaultIdleTimeoutMs = 10000;
    static constexpr std::int32_t DefaultSessionTimeoutMs = 30000;
    // Result types of the sign-in.
    static constexpr std::int32_t SignedIn = 0;
    static constexpr std::int32_t ConnectFailed = 5;
    static constexpr std::int32_t CredentialsMissing = 11;

    explicit ZQKChannel(ZQKChannelOwner* owner);
    ~ZQKChannel() override;

    // How long a connection may stay without traffic before it sends IAmAlive,
    // and how long the session start and sign-in may take from the connect
    // on; both for every channel made afterwards.
    static void SetIdleTimeout(std::int32_t milliseconds);
    static void SetSessionTimeout(std::int32_t milliseconds);

    // Encodes, ciphers and sends one message; the count written, 0 when the
    // socket failed. A cipher failure is reported and closes the channel.
    int SendMessage(qsp::ZQKMessage& message);
    // The reader of received bytes: reassembles and dispatches them. Whatever
    // a frame or its handler throws is reported and closes the channel.
    // OnReceive calls it with each read of the socket.
    void Feed(const unsigned char* bytes, std::uint32_t count);
    // Whether the session start (and the sign-in of an agent) is still open.
    bool SignInPending() const { return pending_; }

    void OnReceive() override;
    void OnConnected(std::int32_t error) override;
    void OnDisconnected() override;
    void OnStop() override;
    void OnSignal() override {}
    void OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request) override;
    void OnDeleteConnection(corvex::ShellConnection*) override {}
    // host:port, or that tunnel channel of the TP tunnel on host:port.
    void OnEstablishConnection(const ctl::String& host, std::uint16_t port, std::uint16_t tunnel) override;
    void OnIdle() override;
    std::int32_t GetIdleTimeout() override;

    // The messages the server sends, in falling id order. Each handler owns
    // its message. The channel acts on AreYouAlive and the conference events;
    // the roles act on the rest.
    virtual void OnUserDataUpdateResponse(std::unique_ptr<qsp::UserDataUpdateResponse>) {}
    virtual void OnTransferToMailBox(std::unique_ptr<qsp::TransferToMailBox>) {}
    virtual void OnTransferCallRejected(std::unique_ptr<qsp::TransferCallRejected>) {}
    virtual void OnTimeoutExpired(std::unique_ptr<qsp::TimeoutExpired>) {}
    virtual void OnSwitchCallRejected(std::unique_ptr<qsp::SwitchCallRejected>) {}
    virtual void OnStartMeetingRejected(std::unique_ptr<qsp::StartMeetingRejected>) {}
    virtual void OnReturnToClientRejected(std::unique_ptr<qsp::ReturnToClientRejected>) {}
    virtual void OnQueueStatus(std::unique_ptr<qsp::QueueStatus>) {}
    virtual void OnOnlineStatusUpdate(std::unique_ptr<qsp::OnlineStatusUpdate>) {}
    virtual void OnNewCallNotification(std::unique_ptr<qsp::NewCallNotification>) {}
    virtual void OnLeaveConference(std::unique_ptr<qsp::LeaveConference> message);
    virtual void OnJoinMeetingRejected(std::unique_ptr<qsp::JoinMeetingRejected>) {}
    virtual void OnJoinMeetingInvitation(std::unique_ptr<qsp::JoinMeetingInvitation>) {}
    virtual void OnJoinConference(std::unique_ptr<qsp::JoinConference> message);
    virtual void OnInviteInConferenceRejected(std::unique_ptr<qsp::InviteInConferenceRejected>) {}
    virtual void OnInviteInConferenceConfirmation(std::unique_ptr<qsp::InviteInConferenceConfirmation>) {}
    virtual void OnInitSessionResponse(std::unique_ptr<qsp::InitSessionResponse>) {}
    virtual void OnHoldOnRejected(std::unique_ptr<qsp::HoldOnRejected>) {}
    virtual void OnContactAgentRejected(std::unique_ptr<qsp::ContactAgentRejected>) {}
    virtual void OnConferenceWrapupRequest(std::unique_ptr<qsp::ConferenceWrapupRequest>) {}
    virtual void OnConferenceRoster(std::unique_ptr<qsp::ConferenceRoster> message);
    virtual void OnClientRegistrationRejected(std::unique_ptr<qsp::ClientRegistrationRejected>) {}
    virtual void OnClientRegistrationConfirmation(std::unique_ptr<qsp::ClientRegistrationConfirmation>) {}
    virtual void OnChangeStatusRejected(std::unique_ptr<qsp::ChangeStatusRejected>) {}
    virtual void OnChangeStatusConfirmation(std::unique_ptr<qsp::ChangeStatusConfirmation>) {}
    virtual void OnCancelMeetingInvitation(std::unique_ptr<qsp::CancelMeetingInvitation>) {}
    virtual void OnCallAgentRejected(std::unique_ptr<qsp::CallAgentRejected>) {}
    virtual void OnAreYouAlive(std::unique_ptr<qsp::AreYouAlive> message);
    virtual void OnAgentLogoffConfirmation(std::unique_ptr<qsp::AgentLogoffConfirmation>) {}
    virtual void OnAgentLoginRejected(std::unique_ptr<qsp::AgentLoginRejected>) {}
    virtual void OnAgentLoginConfirmation(std::unique_ptr<qsp::AgentLoginConfirmation>) {}
    virtual void OnAcceptCallRejected(std::unique_ptr<qsp::AcceptCallRejected>) {}

protected:
    ZQKChannelOwner* Owner() const { return owner_; }
    // Ends the open sign-in with the result type, once; a later call does
    // nothing. A negative type ends it without telling the owner.
    void FinishSignIn(std::int32_t type);
    // Ends the open sign-in (if any) with result 5 and closes the channel.
    void Fail();

private:
    void SendIAmAlive();

    ZQKChannelOwner* owner_;
    unsigned char buffer_[ReceiveBufferSize];
    bool connected_ = false;
    bool closing_ = false;
    bool disconnected_ = false;
    bool pending_ = false;
    // The server confirmed the sign-in: from then on the session is open.
    bool sessionOpen_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    // Whether the wait now running ends at the idle time (not the deadline).
    bool idleWait_ = false;
    // When the server's bytes last arrived: a frame begun then and still
    // incomplete after a whole idle time is lost.
    std::chrono::steady_clock::time_point lastBytes_{};

    static std::atomic<std::int32_t> idleTimeoutMs_;
    static std::atomic<std::int32_t> sessionTimeoutMs_;
};
