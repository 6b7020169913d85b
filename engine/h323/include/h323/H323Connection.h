#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/String.h"
#include "h323/H245Negotiator.h"
#include "h323/H245NegLogicalChannel.h"
#include "h323/H323Channel.h"
#include "h323/H323Capabilities.h"
#include "h323/H323Guid.h"
#include "h323/H323Transport.h"
#include "h323/RTP_Session.h"
#include "h323/Timer.h"

namespace h225 {
class ArrayOf_OctetString;
class EndpointType;
class Setup_UUIE;
class TransportAddress;
}
namespace h245 {
class FlowControlCommand;
class JitterIndication;
class MiscellaneousCommand;
class MiscellaneousIndication;
class MultiplexCapability;
class OpenLogicalChannel;
class OpenLogicalChannelAck;
class RequestMode;
class SendTerminalCapabilitySet;
class TerminalCapabilitySet;
class TransportAddress;
class UserInputIndication;
}
namespace x691 {
class ASNType;
class OctetString;
class PERStream;
}
namespace x880 {
class Invoke;
class Reject;
class ReturnError;
class ReturnResult;
}

namespace h323 {

class H323Capability;
class H323ControlPDU;
class H323AudioCodec;
class H323Channel;
class H323EndPoint;
class H323VideoCodec;
class H323SignalPDU;
class H323T120Protocol;
class H323Transport;

// The phase of a call.
enum ConnectionStates : std::uint32_t {
    eNoConnectionActive,
    eAwaitingGatekeeperAdmission,
    eAwaitingTransportConnect,
    eAwaitingSignalConnect,
    eHasExecutedSignalConnect,
    eEstablishedConnection,
    eShuttingDownConnection,
    NumConnectionStates
};

// Why a call ended; NumCallEndReasons means that no reason is set yet.
enum CallEndReason : std::uint32_t {
    eEndedByLocalUser,
    eEndedByNoAccept,
    eEndedByAnswerDenied,
    eEndedByRemoteUser,
    eEndedByRefusal,
    eEndedByNoAnswer,
    eEndedByCallerAbort,
    eEndedByTransportFail,
    eEndedByConnectFail,
    eEndedByGatekeeper,
    eEndedByNoUser,
    eEndedByNoBandwidth,
    eEndedByCapabilityExchange,
    eEndedByCallForwarded,
    eEndedBySecurityDenial,
    eEndedByLocalBusy,
    eEndedByLocalCongestion,
    eEndedByRemoteBusy,
    eEndedByRemoteCongestion,
    eEndedByUnreachable,
    eEndedByNoEndPoint,
    eEndedByHostOffline,
    NumCallEndReasons
};

enum FastStartStates : std::uint32_t {
    eFastStartDisabled,
    eFastStartInitiate,
    eFastStartResponse,
    eFastStartAcknowledged,
    NumFastStartStates
};

// The answer to an incoming Setup; NumAnswerCallResponses means none was asked yet.
enum AnswerCallResponse : std::uint32_t {
    eAnswerCallNow,
    eAnswerCallDenied,
    eAnswerCallPending,
    eAnswerCallDeferred,
    eAnswerCallAlertWithMedia,
    eAnswerCallDeferredWithMedia,
    NumAnswerCallResponses
};

// The reason's name; "unknown <n>" for any value of 22 or more.
ctl::String CallEndReasonText(std::uint32_t reason);
const char* ConnectionStateText(std::uint32_t state);
const char* FastStartStateText(std::uint32_t state);
const char* AnswerCallResponseText(std::uint32_t response);

// The Q.931 cause of a received Release Complete as a call-end reason.
CallEndReason CallEndReasonOfCause(unsigned cause);

// One H.323 call of an endpoint. The endpoint owns it and only its cleanup
// pass deletes it; every thread that works in the connection registers itself
// (EnterThread/LeaveThread) so that the pass can wait until the last has left.
class H323Connection : public ControlChannelCall {
public:
    H323Connection(H323EndPoint& endpoint, std::uint32_t callReference, bool disableFastStart,
                   bool disableTunnelling);
    virtual ~H323Connection();

    // Makes the transport the signal channel and sets the call token, unless an
    // open signal channel is attached already (then the transport is dropped).
    void AttachSignalChannel(std::unique_ptr<H323Transport> transport, bool answering);
    // Queues the call for clean-up through the endpoint.
    virtual void ClearCall(std::uint32_t reason);
    // Ends the call on the wire and closes its transports (cleaner thread).
    virtual void CleanUpOnCallEnd();
    virtual void OnCleared();
    // Waits until every thread registered in the connection has left it.
    void WaitForThreads();

    // Builds and sends the Setup; NumCallEndReasons when it went out, else the
    // reason the call ends with.
    std::uint32_t SendSignalSetup(const ctl::String& alias, const ctl::String& address);
    // The signalling read loop; an answered call hands its Setup as first.
    void HandleSignallingChannel(H323SignalPDU* first);
    virtual bool HandleSignalPDU(H323SignalPDU& pdu);
    bool WriteSignalPDU(H323SignalPDU& pdu);
    // Answers a deferred incoming call: the answering loop takes the response
    // at once.
    void AnsweringCall(AnswerCallResponse response);

    virtual bool OnReceivedSignalSetup(H323SignalPDU& setup);
    virtual bool OnReceivedCallProceeding(H323SignalPDU& pdu);
    virtual bool OnReceivedProgress(H323SignalPDU& pdu);
    virtual bool OnReceivedAlerting(H323SignalPDU& pdu);
    virtual bool OnReceivedSignalConnect(H323SignalPDU& pdu);
    virtual bool OnReceivedFacility(H323SignalPDU& pdu);
    virtual bool OnReceivedStatusEnquiry(H323SignalPDU& pdu);
    virtual void OnReceivedReleaseComplete(H323SignalPDU& pdu);
    virtual bool OnUnknownSignalPDU(H323SignalPDU& pdu);
    virtual bool OnOutgoingCall(const H323SignalPDU& connect);
    virtual bool OnSendSignalSetup(H323SignalPDU& setup);
    virtual bool OnSendCallProceeding(H323SignalPDU& callProceeding);
    virtual bool OnAlerting(const H323SignalPDU& alerting, const ctl::String& user);
    virtual AnswerCallResponse OnAnswerCall(const ctl::String& callerName, const H323SignalPDU& setup,
                                            H323SignalPDU& connect);
    virtual bool AcceptIncomingCall(const H323SignalPDU& setup, H323SignalPDU& alerting);
    virtual void InternalEstablishedConnectionCheck();
    virtual void OnEstablished();

    // The H.245 side: the control channel, tunnelling and the dispatch of
    // received control messages to the negotiators.
    virtual bool StartControlNegotiations();
    // Connects to the peer's H.245 address and starts the control thread.
    virtual bool StartControlChannel(const h225::TransportAddress& address);
    // Starts the H.245 transport thread on the control channel.
    virtual void StartControlThread();
    // The control read loop, on the H.245 transport thread.
    virtual void HandleControlChannel();
    // Decodes and handles every message of a received buffer; false ends the
    // handling of the control data.
    virtual bool HandleControlData(x691::PERStream& stream);
    virtual void HandleTunnelPDU(H323SignalPDU& pdu, H323SignalPDU* reply);
    virtual bool HandleControlPDU(const H323ControlPDU& pdu);
    virtual bool OnH245Request(const H323ControlPDU& pdu);
    virtual bool OnH245Response(const H323ControlPDU& pdu);
    virtual bool OnH245Command(const H323ControlPDU& pdu);
    virtual bool OnH245Indication(const H323ControlPDU& pdu);
    virtual bool OnUnknownControlPDU(const H323ControlPDU& pdu);
    virtual bool OnH245_SendTerminalCapabilitySet(const h245::SendTerminalCapabilitySet& command);
    // A scope naming one of this side's channels hands the bit rate (-1: no
    // restriction) to OnLogicalChannelFlowControl for it; the whole multiplex
    // hands it with no channel.
    virtual bool OnH245_FlowControlCommand(const h245::FlowControlCommand& command);
    // Hands the command to this side's channel of that number (and so to its
    // codec); traces it when there is none.
    virtual bool OnH245_MiscellaneousCommand(const h245::MiscellaneousCommand& command);
    // The channel's OnFlowControl; no channel (whole multiplex): nothing.
    virtual void OnLogicalChannelFlowControl(H323Channel* channel, long bitRateRestriction);
    virtual void OnH245_UserInputIndication(const h245::UserInputIndication& indication);
    // Looks the channel up among the peer's; traces the indication when there
    // is none.
    virtual bool OnH245_MiscellaneousIndication(const h245::MiscellaneousIndication& indication);
    // The peer's estimate of the jitter it receives, in ms, handed to the
    // channel of its scope.
    virtual bool OnH245_JitterIndication(const h245::JitterIndication& indication);
    // Skipped frames and additional buffer are -1 when the peer left them out;
    // no channel (whole multiplex): nothing.
    virtual void OnLogicalChannelJitter(H323Channel* channel, std::uint32_t jitter, int skippedFrames,
                                        int additionalBuffer);

    // H.450 supplementary services carried in signal PDUs: the X.880
    // operations are dispatched by opcode; only call transfer takes effect.
    virtual void HandleSupplementaryServicePDU(const H323SignalPDU& pdu);
    virtual void OnReceivedInvoke(const x880::Invoke& invoke);
    virtual void OnReceivedReturnResult(const x880::ReturnResult& result);
    virtual void OnReceivedReturnError(const x880::ReturnError& error);
    virtual void OnReceivedReject(const x880::Reject& reject);
    // The operation handlers: the invoke's id, its linked id (-1 when absent)
    // and its encoded argument (null when absent).
    virtual void OnReceivedCallTransferIdentify(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedCallTransferAbandon(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedCallTransferInitiate(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedCallTransferSetup(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedCallTransferUpdate(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedSubaddressTransfer(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedCallTransferComplete(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedCallTransferActive(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedLocalCallHold(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedLocalCallRetrieve(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedRemoteCallHold(int invokeId, int linkedId, const x691::OctetString* argument);
    virtual void OnReceivedRemoteCallRetrieve(int invokeId, int linkedId, const x691::OctetString* argument);
    // Decodes an operation argument (aligned PER) into the value and traces
    // it; false without argument or when it does not decode.
    bool H4501ArgumentDecode(const x691::OctetString* argument, x691::ASNType& value);
    // A Facility with an empty body carrying one returnError (local error
    // code) or one reject (invoke problem) for the invoke id.
    void SendReturnError(int invokeId, int errorCode);
    void SendInvokeReject(int invokeId, int problem);
    // Makes this call the transferred call that replaces the one of the token:
    // its Setup carries the callTransferSetup invoke with the identity.
    void SetTransfer(const ctl::String& transferringCallToken, const ctl::String& callIdentity);
    std::uint32_t GetTransferState() const { return transferState_; }
    // The call's T.120 protocol (the endpoint's MakeT120Protocol), deleted
    // with the connection.
    void SetT120Protocol(std::unique_ptr<H323T120Protocol> protocol);
    H323T120Protocol* GetT120Protocol() const { return t120Protocol_.get(); }

private:
    template <typename Argument>
    void DecodeNotImplemented(const x691::OctetString* argument, const char* operation);
    // Sets or clears the pause flag of every channel of the table.
    void PauseChannels(bool pause);

public:
    // The peer's user input, handed to the endpoint.
    virtual void OnUserInputText(const ctl::String& text);
    virtual void OnUserInputDigit(char tone, unsigned duration, unsigned logicalChannel, unsigned rtpTimestamp);
    // Sends one H.245 message: tunnelled (in the reply being prepared or in a
    // Facility of its own) or on the control channel.
    virtual bool WriteControlPDU(H323ControlPDU& pdu);
    // A failed or aborted negotiation; the connection only takes note.
    virtual bool OnNegotiationError(NegotiationErrorSource source, const char* text);
    virtual void OnSendingCapabilitySet(h245::TerminalCapabilitySet& set);
    // Judges the peer's capability set; false refuses it with the reject.
    virtual bool OnReceivedCapabilitySet(const H323Capabilities& remoteCapabilities,
                                         const h245::MultiplexCapability* multiplex, H323ControlPDU& reject);
    virtual bool AcceptModeRequest(const h245::RequestMode& request, H323ControlPDU& ack, H323ControlPDU& reject);
    // Logical channels: which ones the call opens, the judgement of the
    // peer's, conflicts and closing.
    // Called before fast-start channels are proposed or accepted, for a derived
    // connection to adjust the local capabilities; nothing here.
    virtual void OnPrepareLocalCapabilities();
    virtual void OnSelectLogicalChannels();
    virtual void SelectFastStartChannels(unsigned sessionID, bool canTransmit, bool canReceive);
    virtual void SelectDefaultLogicalChannel(unsigned sessionID);
    virtual bool OpenLogicalChannel(const H323Capability& capability, unsigned sessionID,
                                    H323Channel::Directions direction);
    // A channel for the peer's open request (startingFast: a fast-start
    // proposal); none with the reject's cause set.
    virtual std::unique_ptr<H323Channel> CreateLogicalChannel(const h245::OpenLogicalChannel& open,
                                                              bool startingFast, unsigned& cause);
    virtual bool OnCreateLogicalChannel(const H323Capability& capability, H323Channel::Directions direction,
                                        unsigned& cause);
    virtual bool OnOpenLogicalChannel(const h245::OpenLogicalChannel& open, h245::OpenLogicalChannelAck& ack,
                                      unsigned& cause);
    virtual bool OnConflictingLogicalChannel(H323Channel& channel);
    virtual bool OnChannelCloseRequest(H323Channel& channel);
    virtual void CloseLogicalChannelNumber(const H323ChannelNumber& number);
    virtual void CloseLogicalChannel(unsigned number, bool fromRemote);
    // Starts the first fast-start channel of the session and direction.
    void StartFastStartChannel(unsigned sessionID, H323Channel::Directions direction);
    // The receive (fromRemote) or transmit channel of the session, or none.
    H323Channel* FindChannel(unsigned sessionID, bool fromRemote);
    H245NegLogicalChannels& GetLogicalChannels() { return *logicalChannels_; }
    std::uint32_t GetFastStartState() const { return fastStartState_; }
    // Appends one fast-start proposal (reverse direction receiver) or
    // acceptance (transmitter) of the channel.
    bool BuildFastStartList(H323Channel& channel, h225::ArrayOf_OctetString& array,
                            H323Channel::Directions reverseDirection);
    // The peer's answer to the Setup's proposals; true when channels started.
    virtual bool HandleFastStartAcknowledge(const h225::ArrayOf_OctetString& array);
    // Starts the accepted proposals of a received Setup and lists them in the
    // answer; false when none runs.
    virtual bool SendFastStartAcknowledge(h225::ArrayOf_OctetString& array);
    void OpenFastStartProposals(const h225::ArrayOf_OctetString& proposals);

    // The round-trip check of the read loops: at most one request per control
    // interval once the call is established.
    void StartRoundTripDelay();
    bool LocalIsMaster() { return masterSlave_->IsMaster(); }
    H245NegMasterSlaveDetermination& GetMasterSlaveDetermination() { return *masterSlave_; }
    H245NegTerminalCapabilitySet& GetCapabilityExchange() { return *capabilityExchange_; }
    H245NegRoundTripDelay& GetRoundTripDelay() { return *roundTripDelay_; }
    const H323Capabilities& GetLocalCapabilities() const { return *localCapabilities_; }
    const H323Capabilities& GetRemoteCapabilities() const { return remoteCapabilities_; }
    std::int32_t GetMaxAudioDelayJitter() const { return maxAudioDelayJitter_; }
    H323Transport* GetControlTransport() const { return controlChannel_.get(); }

    void SetRemotePartyInfo(const H323SignalPDU& pdu);
    void SetRemoteApplication(const h225::EndpointType& type);

    void ClearCallOnTransportFail() override;

private:
    // What every reply to the Setup does first: the peer's party and
    // application, and its H.245 address.
    template <typename Body>
    bool OnReceivedReply(H323SignalPDU& pdu, Body* body);

    // The steps of answering a Setup. Each step that can end the call answers
    // false when it must end.
    struct SetupAnswer;
    // The caller's identifiers, party and application as the Setup gives them.
    void TakeSetupDetails(H323SignalPDU& setupPDU, const h225::Setup_UUIE& setup);
    // Sends the Alerting (or starts H.245 early instead) and leaves the answer
    // deferred.
    bool SendAlerting(SetupAnswer& answer, std::uint32_t response);
    // The application declined: a Release Complete with the invoke's error, or
    // a plain clear of the call.
    void RefuseSetup(SetupAnswer& answer);
    // Sends the Connect, with the H.245 address or the first tunnelled
    // negotiations.
    bool SendConnect(SetupAnswer& answer);
    // Waits a while for the application's answer, handling what the caller
    // sends meanwhile.
    bool AwaitAnswer();

public:
    bool HasAudioBothWays() override;
    H323Connection(const H323Connection&) = delete;
    H323Connection& operator=(const H323Connection&) = delete;

    // Takes the connection lock; false at once (lock not held) once the call is
    // shutting down.
    bool Lock();
    void Unlock();

    // Records the first reason only.
    void SetCallEndReason(std::uint32_t reason);
    std::uint32_t GetCallEndReason() const { return callEndReason_.load(); }
    std::uint32_t GetConnectionState() const { return connectionState_.load(); }

    // The call's bandwidth account in units of 100 bit/s: takes the amount, or
    // gives it back with release. A request larger than what is left fails and
    // leaves the account as it was.
    bool UseBandwidth(std::uint32_t amount, bool release);
    std::uint32_t GetAvailableBandwidth() const;

    // Threads working in the connection (call thread, answering thread, later the
    // H.245 and channel threads) announce themselves; LeaveThread of the last one
    // signals the endpoint's cleaner so a queued connection can be deleted.
    void EnterThread();
    void LeaveThread();
    int ThreadCount() const { return threads_.load(); }

    // The call's RTP session of that id, made (with its H.245 side) on first
    // use; null unless the media address is unicast IPv4. Each use is given
    // back with ReleaseSession.
    rtp::RTP_Session* UseSession(std::uint32_t sessionID, const h245::TransportAddress& address);
    void ReleaseSession(std::uint32_t sessionID);
    // The H.245 transport when there is one, else the signalling transport.
    H323Transport* GetControlChannel() const;
    // A channel opened or closed: the endpoint hears of it.
    virtual bool OnStartLogicalChannel(H323Channel& channel);
    virtual void OnClosedLogicalChannel(H323Channel& channel);
    // A session's statistics period ended.
    virtual void OnRTPStatistics(const rtp::RTP_Session& session);
    // A codec asks for its media device, which the endpoint attaches.
    virtual bool OpenAudioChannel(bool isEncoding, std::uint32_t bufferSize, H323AudioCodec& codec);
    virtual bool OpenVideoChannel(bool isEncoding, H323VideoCodec& codec);

    const ctl::String& GetCallToken() const { return callToken_; }
    std::uint32_t GetCallReference() const { return callReference_; }
    bool IsAnsweringCall() const { return answeringCall_; }
    const H323Guid& GetCallIdentifier() const { return callIdentifier_; }
    const H323Guid& GetConferenceIdentifier() const { return conferenceIdentifier_; }
    const ctl::String& GetLocalPartyName() const { return localPartyName_; }
    const ctl::String& GetRemotePartyName() const { return remotePartyName_; }
    const ctl::String& GetRemotePartyNumber() const { return remotePartyNumber_; }
    const ctl::String& GetRemotePartyAddress() const { return remotePartyAddress_; }
    const ctl::String& GetRemoteApplication() const { return remoteApplication_; }
    int GetDistinctiveRing() const { return distinctiveRing_; }
    int GetCurrentInvokeId() const { return currentInvokeId_; }
    H323EndPoint& GetEndPoint() const { return endpoint_; }
    H323Transport* GetSignalChannel() const { return signalChannel_.get(); }
    bool IsH245Tunneling() const { return h245Tunneling_; }

protected:
    std::atomic<std::uint32_t> connectionState_{eNoConnectionActive};
    std::unique_ptr<H323Transport> controlChannel_;
    std::unique_ptr<H323Transport> signalChannel_;
    H323EndPoint& endpoint_;
    ctl::String localPartyName_;
    H323Capabilities* localCapabilities_;
    ctl::String callToken_;
    std::atomic<std::uint32_t> callEndReason_{NumCallEndReasons};
    H323Guid callIdentifier_;
    H323Guid conferenceIdentifier_;
    std::uint32_t callReference_;
    // Turned off by the signalling thread while the control thread and the
    // callers of IsH245Tunneling read it.
    std::atomic<bool> h245Tunneling_;
    ctl::CriticalSection lock_;
    std::atomic<bool> answeringCall_{false};
    ctl::String remotePartyName_;
    ctl::String remotePartyAddress_;
    ctl::String remotePartyNumber_;
    ctl::String remoteApplication_;
    int distinctiveRing_ = 0;
    std::uint32_t transferState_ = 0;
    int currentInvokeId_ = -1;
    int nextInvokeId_ = 0;
    ctl::String transferringCallToken_;
    ctl::String transferCallIdentity_;
    std::uint32_t fastStartState_;
    std::uint32_t availableBandwidth_;
    // The account is used by channel threads without the connection lock.
    mutable std::mutex bandwidthLock_;
    std::atomic<std::uint32_t> answerResponse_{NumAnswerCallResponses};
    // The answering side started H.245 before Connect.
    bool earlyStart_ = false;
    std::int32_t maxAudioDelayJitter_;
    // Manual reset; AnsweringCall sets it for the answering loop.
    ctl::Event answerEvent_{false, true};
    std::atomic<int> threads_{0};
    std::mutex threadsLock_;
    std::condition_variable threadsLeft_;
    // Reset while the signalling loop runs.
    ctl::Event signallingDone_{true, true};

    // The H.245 side.
    std::unique_ptr<H245NegMasterSlaveDetermination> masterSlave_;
    std::unique_ptr<H245NegTerminalCapabilitySet> capabilityExchange_;
    std::unique_ptr<H245NegRequestMode> requestMode_;
    std::unique_ptr<H245NegRoundTripDelay> roundTripDelay_;
    // The reply in preparation that tunnelled answers ride in, and the thread
    // preparing it; null otherwise. Only that thread may add to the reply: a
    // timer's message written meanwhile from another thread goes in a
    // Facility of its own.
    std::atomic<H323SignalPDU*> h245TunnelTxPDU_{nullptr};
    std::atomic<std::thread::id> h245TunnelTxThread_{};
    void SetTunnelCarrier(H323SignalPDU* reply);
    // Reset while the control loop runs.
    ctl::Event controlDone_{true, true};
    // Spaces the round-trip checks; its expiry only ends the waiting period.
    Timer roundTripTimer_;
    H323Capabilities remoteCapabilities_;
    std::uint32_t remoteMaxAudioDelayJitter_ = 0;
    bool transmitterPaused_ = false;
    std::int64_t establishedTime_ = 0;
    RTP_SessionManager rtpSessions_;
    // After the sessions: channels give their session back when they go.
    std::vector<std::unique_ptr<H323Channel>> fastStartChannels_;
    std::unique_ptr<H245NegLogicalChannels> logicalChannels_;
    std::unique_ptr<H323T120Protocol> t120Protocol_;
};

}  // namespace h323
