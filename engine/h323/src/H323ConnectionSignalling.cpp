// The call-signalling side of a connection: the Setup of a placed call, the
// signalling read loop, the received messages and the answer to a Setup.
#include <cstdio>
#include <type_traits>

#include "h225/Alerting_UUIE.h"
#include "h225/AliasAddress.h"
#include "h225/CallProceeding_UUIE.h"
#include "h225/Connect_UUIE.h"
#include "h225/EndpointType.h"
#include "h225/Facility_UUIE.h"
#include "h225/Progress_UUIE.h"
#include "h225/ReleaseComplete_UUIE.h"
#include "h225/Setup_UUIE.h"
#include "h225/TransportAddress.h"
#include "h225/VendorIdentifier.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H450ServiceAPDU.h"
#include "h323/H323TransportAddress.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// Presence numbers of the H.225.0 fields read or set here.
constexpr unsigned SetupSourceAddressField = 1;
constexpr unsigned SetupDestCallSignalAddressField = 3;
constexpr unsigned SetupSourceCallSignalAddressField = 7;
constexpr unsigned SetupCallIdentifierField = 9;
constexpr unsigned SetupFastStartField = 13;
constexpr unsigned SetupMediaWaitForConnectField = 14;
constexpr unsigned ReplyFastStartField = 5;  // Call Proceeding, Alerting, Connect
constexpr unsigned ProgressFastStartField = 4;
constexpr unsigned FacilityFastStartField = 10;
constexpr unsigned ReplyH245AddressField = 0;  // Call Proceeding, Alerting, Connect, Progress
constexpr unsigned FacilityAlternativeAddressField = 0;
constexpr unsigned FacilityAlternativeAliasField = 1;
constexpr unsigned FacilityH245AddressField = 9;
constexpr unsigned UUPduSupplementaryServiceField = 1;
constexpr unsigned UUPduH245TunnelingField = 2;
constexpr unsigned VendorField = 1;
constexpr unsigned ProductIdField = 0;
constexpr unsigned VersionIdField = 1;

constexpr unsigned FacilityCallForwarded = 1;
constexpr unsigned FacilityStartH245 = 5;
constexpr unsigned EmptyBody = 8;

// Socket errors of a failed connect.
constexpr std::int32_t NetworkUnreachable = 10051;
constexpr std::int32_t TimedOut = 10060;
constexpr std::int32_t Refused = 10061;

// The longest AwaitAnswer waits for the application before it looks at the signalling channel.
constexpr std::uint32_t AnswerWait = 500;
// Has to stay equal to the constant of the same name in H323ConnectionServices.cpp, since both
// files test and set transferState_ with it.
constexpr std::uint32_t TransferSetupPending = 3;
constexpr int AnswerDeniedError = 3;

// Turns the socket error of a failed connect into an end reason. An error not listed counts as a
// general connect failure.
std::uint32_t ReasonOfConnectError(std::int32_t error)
{
    switch (error) {
    case NetworkUnreachable: return eEndedByUnreachable;
    case TimedOut: return eEndedByHostOffline;
    case Refused: return eEndedByNoEndPoint;
    default: return eEndedByConnectFail;
    }
}

ctl::String OctetsAsText(const x691::OctetString& octets)
{
    const ctl::MemoryBuffer& value = octets.GetValue();
    // The size is passed along because an octet string has no terminating zero.
    return ctl::String(std::string(reinterpret_cast<const char*>(value.data), value.size));
}

ctl::String Dump(const H323SignalPDU& pdu, int indent)
{
    ctl::String dump;
    pdu.PrintIndented(dump, indent);
    return dump;
}

// Where the fast-start answer sits among the optional fields of each reply.
template <typename Body>
constexpr unsigned FastStartField()
{
    // Settled at compile time from the body type: 4 for Progress and 5 for the other replies.
    return std::is_same_v<Body, h225::Progress_UUIE> ? ProgressFastStartField : ReplyFastStartField;
}

}  // namespace

// Places the call in three stages: the Setup is built under the lock, the socket is connected
// without it, and the fields that need the connected socket are then filled in and the Setup
// written. Gives NumCallEndReasons on success and otherwise the reason with which the call should
// end.
std::uint32_t H323Connection::SendSignalSetup(const ctl::String& alias, const ctl::String& address)
{
    if (!Lock())
        return eEndedByLocalUser;
    connectionState_ = eAwaitingGatekeeperAdmission;
    // Without an alias, name and address are both the plain address. With alias 200 and address
    // host, the name is 200 and the address 200@host.
    if (alias.empty()) {
        remotePartyAddress_ = address;
        remotePartyName_ = address;
    }
    else {
        remotePartyName_ = alias;
        remotePartyAddress_ = alias + "@" + address;
    }
    H323SignalPDU setupPDU;
    h225::Setup_UUIE& setup = setupPDU.BuildSetup(*this, address);
    // Both identifiers are taken from the Setup just built, so that the connection holds the same
    // values as the peer receives.
    callIdentifier_ = setup.callIdentifier.guid.GetValue();
    conferenceIdentifier_ = setup.conferenceID.GetValue();
    // Pending here means that SetTransfer was called before dialling. The ID stored is the one
    // that the peer's result or error is later matched with.
    if (transferState_ == TransferSetupPending) {
        currentInvokeId_ = nextInvokeId_++;
        H450ServiceAPDU apdu;
        apdu.BuildCallTransferSetup(currentInvokeId_, transferCallIdentity_);
        setupPDU.AttachSupplementaryService(apdu);
    }
    setupPDU.GetQ931().GetCalledPartyNumber(remotePartyNumber_);

    if (!signalChannel_->SetRemoteAddress(H323TransportAddress(address))) {
        PostTrace({"H225\tH323Connection::SendSignalSetup - invalid ", "user", " supplied address: ", address, "\r\n"});
        connectionState_ = eAwaitingTransportConnect;
        Unlock();
        return eEndedByConnectFail;
    }
    connectionState_ = eAwaitingTransportConnect;
    // Connecting can take long, so the lock is given up for it and other threads can still reach
    // the connection. The call may have changed in between, which is why the lock is taken anew
    // and its result tested.
    Unlock();
    const bool connected = signalChannel_->Connect();
    if (!Lock())
        return eEndedByConnectFail;
    if (!connected) {
        connectionState_ = eNoConnectionActive;
        Unlock();
        return ReasonOfConnectError(signalChannel_->Error());
    }

    Trace("H225", "H323Connection::SendSignalSetup", "sending Setup PDU");
    connectionState_ = eAwaitingSignalConnect;
    // Waits until now because the local address of a socket is settled only by the connect.
    setup.IncludeOptionalField(SetupSourceCallSignalAddressField);
    signalChannel_->FillSignalAddress(setup.sourceCallSignalAddress, true);
    // An address that the Setup already has is left alone; the connected one only fills a gap.
    if (!setup.HasOptionalField(SetupDestCallSignalAddressField)) {
        setup.IncludeOptionalField(SetupDestCallSignalAddressField);
        signalChannel_->FillSignalAddress(setup.destCallSignalAddress, false);
    }
    OnPrepareLocalCapabilities();
    Trace("H225", "H323Connection::SendSignalSetup", "check for fast start by local endpoint");
    // Emptied first, so that the tests below see only what OnSelectLogicalChannels adds for this
    // Setup.
    fastStartChannels_.clear();
    OnSelectLogicalChannels();
    if (!fastStartChannels_.empty()) {
        Trace("H225", "H323Connection::SendSignalSetup", "fast start begun by local endpoint");
        for (const auto& channel : fastStartChannels_)
            BuildFastStartList(*channel, setup.fastStart, H323Channel::IsReceiver);
        // The field is marked present only with at least one proposal, so no empty list is sent.
        if (setup.fastStart.GetSize() > 0)
            setup.IncludeOptionalField(SetupFastStartField);
    }
    if (!OnSendSignalSetup(setupPDU)) {
        Unlock();
        return eEndedByNoAccept;
    }
    setupPDU.FillPartyElements(*this, true, 1, 0, -1, -1);
    setupPDU.GetQ931().GetCalledPartyNumber(remotePartyNumber_);
    fastStartState_ = eFastStartDisabled;
    if (h245Tunneling_ && fastStartChannels_.empty()) {
        // The first H.245 messages travel inside the Setup.
        SetTunnelCarrier(&setupPDU);
        const bool started = StartControlNegotiations();
        // Withdrawn before the result is tested, since the Setup is a local object and the pointer
        // must not outlive it on either path.
        SetTunnelCarrier(nullptr);
        if (!started) {
            Unlock();
            return eEndedByTransportFail;
        }
    }
    if (!WriteSignalPDU(setupPDU)) {
        Unlock();
        return eEndedByTransportFail;
    }
    // The read loop now waits for the answer with this limit. If it runs out before the call is
    // established and no control channel is open, the call ends as unanswered.
    signalChannel_->SetReadTimeout(endpoint_.signallingCallTimeout);
    Unlock();
    // One past the real reasons, used throughout for no end reason.
    return NumCallEndReasons;
}

// Reads and handles the signalling PDUs of one call until it ends. A PDU that the caller has
// already read is passed as the first one and handled before the loop; null goes straight to
// reading. The done event is cleared on entry and set on the way out, so it shows whether the loop
// is still running.
void H323Connection::HandleSignallingChannel(H323SignalPDU* first)
{
    signallingDone_.Reset();
    Trace("H225", "H323Connection::HandleSignallingChannel", "reading PDUs: callRef = %d",
          static_cast<int>(callReference_));
    // Handling a PDU fails when the channel closed under it (a write to a peer
    // that has closed or reset): with no end of the call decided yet, the PDUs
    // that arrived before the close are read on, as below.
    const auto readOnAfterFailure = [this] {
        return !signalChannel_->IsOpen() && callEndReason_.load() == NumCallEndReasons;
    };
    // If the first PDU fails with the channel still open or an end reason already set, the call is
    // cleared and the loop is never entered.
    if (first != nullptr && !HandleSignalPDU(*first) && !readOnAfterFailure())
        ClearCall(eEndedByTransportFail);
    else {
        // The loop reads on after the socket has closed under it (the peer's
        // close or reset, a failed write): the PDUs that arrived before still
        // count, so the peer's Release Complete ends the call with its own
        // reason. The first read that finds none left ends the call as a
        // failed read does, or it would stay up with nothing to carry it.
        bool left = false;
        while (!left) {
            H323SignalPDU pdu;
            if (pdu.Read(*signalChannel_)) {
                if (!HandleSignalPDU(pdu) && !readOnAfterFailure()) {
                    ClearCall(eEndedByTransportFail);
                    left = true;
                }
            }
            else {
                // Tested together with the open state, because a timeout left over from a closed
                // channel must not pass for an idle line.
                const bool timedOut = signalChannel_->IsOpen() && signalChannel_->Error() == TimedOut;
                // An established call may stay silent, so its timeouts just lead to the next read.
                // Anything else closes signalling, but the call itself is cleared only if no open
                // control channel is left to carry it.
                if (connectionState_.load() != eEstablishedConnection || !timedOut) {
                    if (!controlChannel_ || !controlChannel_->IsOpen())
                        ClearCall(timedOut ? eEndedByNoAnswer : eEndedByTransportFail);
                    signalChannel_->Close();
                    left = true;
                }
            }
            // Reached after a PDU or an idle timeout. Without a control channel, this loop is what
            // starts the round-trip check.
            if (!left && !controlChannel_)
                StartRoundTripDelay();
        }
    }
    Trace("H225", "H323Connection::HandleSignallingChannel", "signal channel closed");
    signallingDone_.Set();
}

// Handles one PDU under the lock, in a fixed order: tunnelling flag, supplementary services, the
// message itself, tunnelled H.245 and the check for an established call. False tells the reader to
// stop. AwaitAnswer also calls this from within the handling of a Setup and gives up the lock
// before it does.
bool H323Connection::HandleSignalPDU(H323SignalPDU& pdu)
{
    if (!Lock())
        return false;
    Q931& q931 = pdu.GetQ931();
    Trace("H225", "H323Connection::HandleSignalPDU", "PDU: %s, callReference=%d", q931.GetMessageTypeName().c_str(),
          q931.GetCallReference());
    // A peer that denies tunnelling switches it off for the call. Both negotiations are stopped
    // first, since their messages were meant for the tunnel. A PDU without the field changes
    // nothing.
    if (h245Tunneling_ && pdu.h323_uu_pdu.HasOptionalField(UUPduH245TunnelingField) &&
        !pdu.h323_uu_pdu.h245Tunneling.GetValue()) {
        masterSlave_->Stop();
        capabilityExchange_->Stop();
        h245Tunneling_ = false;
    }
    // Must precede the message: a transfer invoke inside a Setup stores the ID that the answers to
    // that Setup use.
    if (pdu.h323_uu_pdu.HasOptionalField(UUPduSupplementaryServiceField))
        HandleSupplementaryServicePDU(pdu);
    bool handled = true;
    switch (q931.GetMessageType()) {
    case Q931::AlertingMsg: handled = OnReceivedAlerting(pdu); break;
    case Q931::CallProceedingMsg: handled = OnReceivedCallProceeding(pdu); break;
    case Q931::ProgressMsg: handled = OnReceivedProgress(pdu); break;
    case Q931::SetupMsg: handled = OnReceivedSignalSetup(pdu); break;
    case Q931::ConnectMsg: handled = OnReceivedSignalConnect(pdu); break;
    case Q931::ReleaseCompleteMsg:
        OnReceivedReleaseComplete(pdu);
        // Not an error but the end of the call: false skips the tunnel and the established check
        // below.
        handled = false;
        break;
    case Q931::FacilityMsg: handled = OnReceivedFacility(pdu); break;
    case Q931::StatusEnquiryMsg: handled = OnReceivedStatusEnquiry(pdu); break;
    default: handled = OnUnknownSignalPDU(pdu); break;
    }
    if (!handled) {
        Unlock();
        return false;
    }
    HandleTunnelPDU(pdu, nullptr);
    InternalEstablishedConnectionCheck();
    Unlock();
    return true;
}

// Refuses a missing or closed channel and stamps the current tunnelling flag on the PDU, so the
// peer also learns of a change made since the last one.
bool H323Connection::WriteSignalPDU(H323SignalPDU& pdu)
{
    if (!signalChannel_ || !signalChannel_->IsOpen())
        return false;
    pdu.h323_uu_pdu.IncludeOptionalField(UUPduH245TunnelingField);
    pdu.h323_uu_pdu.h245Tunneling.SetValue(h245Tunneling_);
    return pdu.Write(*signalChannel_);
}

void H323Connection::SetRemotePartyInfo(const H323SignalPDU& pdu)
{
    ctl::String number;
    // A number already known survives a PDU that has none.
    if (pdu.GetQ931().GetCalledPartyNumber(number))
        remotePartyNumber_ = number;
    const ctl::String host = signalChannel_ ? signalChannel_->RemoteAddress().HostText() : ctl::String();
    const ctl::String display = pdu.GetQ931().GetDisplayName();
    // Display name Desk from host pbx becomes Desk [pbx]. An empty name, or one equal to the host,
    // gives just pbx, so the host never appears twice.
    remotePartyName_ = !display.empty() && display != host ? ctl::String(display + " [" + host + "]") : host;
    Trace("H225", "H323Connection::SetRemotePartyInfo", "set remote party name: \"%s\"", remotePartyName_.c_str());
}

// Builds product, version and vendor codes separated by tabs; product App, version 2 and codes 1,
// 2 and 3 end in 1:2:3 after the second tab. The tabs stay when product or version is absent, so
// each part keeps its place. Without vendor data the text is empty.
void H323Connection::SetRemoteApplication(const h225::EndpointType& type)
{
    remoteApplication_.clear();
    if (type.HasOptionalField(VendorField)) {
        const h225::VendorIdentifier& vendor = type.vendor;
        if (vendor.HasOptionalField(ProductIdField))
            remoteApplication_ += OctetsAsText(vendor.productId);
        remoteApplication_ += "\t";
        if (vendor.HasOptionalField(VersionIdField))
            remoteApplication_ += OctetsAsText(vendor.versionId);
        // Three 32-bit numbers of up to 10 digits, a tab, two colons and the final zero take 34
        // characters at most.
        char codes[48];
        std::snprintf(codes, sizeof codes, "\t%u:%u:%u", static_cast<unsigned>(vendor.vendor.t35CountryCode.GetValue()),
                      static_cast<unsigned>(vendor.vendor.t35Extension.GetValue()),
                      static_cast<unsigned>(vendor.vendor.manufacturerCode.GetValue()));
        remoteApplication_ += codes;
    }
    Trace("H225", "H323Connection::SetRemoteApplication", "set remote application name: \"%s\"",
          remoteApplication_.c_str());
}

template <typename Body>
bool H323Connection::OnReceivedReply(H323SignalPDU& pdu, Body* body)
{
    if (body == nullptr)
        return false;
    SetRemotePartyInfo(pdu);
    SetRemoteApplication(body->destinationInfo);
    if (body->HasOptionalField(FastStartField<Body>()))
        HandleFastStartAcknowledge(body->fastStart);
    if (body->HasOptionalField(ReplyH245AddressField))
        return StartControlChannel(body->h245Address);
    return true;
}

bool H323Connection::OnReceivedCallProceeding(H323SignalPDU& pdu)
{
    return OnReceivedReply(pdu, pdu.h323_uu_pdu.h323_message_body.GetCallProceeding_UUIE());
}

bool H323Connection::OnReceivedProgress(H323SignalPDU& pdu)
{
    return OnReceivedReply(pdu, pdu.h323_uu_pdu.h323_message_body.GetProgress_UUIE());
}

bool H323Connection::OnReceivedAlerting(H323SignalPDU& pdu)
{
    h225::Alerting_UUIE* body = pdu.h323_uu_pdu.h323_message_body.GetAlerting_UUIE();
    if (!OnReceivedReply(pdu, body))
        return false;
    // Uses the name that OnReceivedReply has just set from this PDU.
    return OnAlerting(pdu, remotePartyName_);
}

// The called side has answered. Media then comes from an acknowledged fast start or from H.245,
// which runs in the tunnel, on a channel to the address the peer gave, or on one that this side
// opens and announces.
bool H323Connection::OnReceivedSignalConnect(H323SignalPDU& pdu)
{
    // A Connect that arrives late must not lift the state of a call already shutting down.
    if (connectionState_.load() == eShuttingDownConnection)
        return false;
    connectionState_ = eHasExecutedSignalConnect;
    h225::Connect_UUIE* body = pdu.h323_uu_pdu.h323_message_body.GetConnect_UUIE();
    if (body == nullptr)
        return false;
    SetRemotePartyInfo(pdu);
    SetRemoteApplication(body->destinationInfo);
    if (!OnOutgoingCall(pdu)) {
        ClearCall(eEndedByNoAccept);
        return false;
    }
    // The wait for an answer is over, so the limit set by SendSignalSetup gives way to the one for
    // a running call.
    signalChannel_->SetReadTimeout(endpoint_.controlReadTimeout);
    if (body->HasOptionalField(ReplyFastStartField))
        HandleFastStartAcknowledge(body->fastStart);
    // A failed control channel is tolerated after an acknowledged fast start, because the media
    // channels do not depend on it then.
    if (body->HasOptionalField(ReplyH245AddressField) && !StartControlChannel(body->h245Address) &&
        fastStartState_ != eFastStartAcknowledged)
        return false;
    // No reply has acknowledged the proposals by now, so they are dropped.
    if (fastStartState_ != eFastStartAcknowledged) {
        fastStartState_ = eFastStartDisabled;
        fastStartChannels_.clear();
    }
    if (h245Tunneling_ || controlChannel_)
        return StartControlNegotiations();

    Trace("H225", "H323Connection::OnReceivedSignalConnect",
          "no H245 address provided by remote, starting control channel");
    // The roles are turned round here: this side listens, and the Facility with the start-H.245
    // reason asks the peer to connect.
    controlChannel_ = signalChannel_->OpenControlListener(*this);
    if (!controlChannel_)
        return false;
    H323SignalPDU facilityPDU;
    h225::Facility_UUIE* facility = facilityPDU.BuildFacility(*this, false);
    facility->reason.SetTag(FacilityStartH245, x691::DefaultTagClass);
    // Started before the address is sent, so that the listener is being served when the peer
    // calls.
    StartControlThread();
    facility->IncludeOptionalField(FacilityH245AddressField);
    controlChannel_->FillSignalAddress(facility->h245Address, true);
    return WriteSignalPDU(facilityPDU);
}

bool H323Connection::OnReceivedFacility(H323SignalPDU& pdu)
{
    auto& bodyChoice = pdu.h323_uu_pdu.h323_message_body;
    // A Facility can exist just to carry a supplementary service, as SendServiceFacility builds
    // it, so an empty body is no failure.
    if (bodyChoice.GetIndex() == EmptyBody)
        return true;
    h225::Facility_UUIE* body = bodyChoice.GetFacility_UUIE();
    if (body == nullptr)
        return false;
    if (body->HasOptionalField(FacilityFastStartField))
        HandleFastStartAcknowledge(body->fastStart);
    // An address settles the message, and the reason is looked at only without one.
    if (body->HasOptionalField(FacilityH245AddressField))
        return StartControlChannel(body->h245Address);
    if (body->reason.GetIndex() != FacilityCallForwarded)
        return true;
    ctl::String party;
    // Builds the new target as alias@address from the first alias. Either part may be missing:
    // alias 200 alone gives 200, and an address alone stands without the sign.
    if (body->HasOptionalField(FacilityAlternativeAliasField) && body->alternativeAliasAddress.GetSize() > 0)
        party = AliasAddressToText(static_cast<const h225::AliasAddress&>(body->alternativeAliasAddress[0]));
    if (body->HasOptionalField(FacilityAlternativeAddressField)) {
        if (!party.empty())
            party += "@";
        party += H323TransportAddress(body->alternativeAddress);
    }
    // True means that the endpoint has taken up the forwarding, so this call ends. On false the
    // call carries on as before.
    if (endpoint_.OnCallForwarded(*this, party, pdu)) {
        ClearCall(eEndedByCallForwarded);
        return false;
    }
    return true;
}

bool H323Connection::OnReceivedStatusEnquiry(H323SignalPDU&)
{
    H323SignalPDU status;
    status.BuildStatus(*this);
    // Written directly and not through WriteSignalPDU, so the tunnelling flag is not stamped on it
    // here.
    return status.Write(*signalChannel_);
}

// The reason depends on how far the call had come: an established call was ended by the remote
// user, one still waiting for the local answer was given up by the caller, and for the rest the
// Q.931 cause decides.
void H323Connection::OnReceivedReleaseComplete(H323SignalPDU& pdu)
{
    if (connectionState_.load() == eEstablishedConnection)
        ClearCall(eEndedByRemoteUser);
    else if (answerResponse_.load() == eAnswerCallDeferred)
        ClearCall(eEndedByCallerAbort);
    else {
        std::uint32_t refusal = eEndedByRefusal;
        // Puts a stored refusal back to no reason, so that the cause sent by the peer can take its
        // place. The exchange is atomic and leaves any other reason as it is.
        callEndReason_.compare_exchange_strong(refusal, NumCallEndReasons);
        ClearCall(CallEndReasonOfCause(pdu.GetQ931().GetCause()));
    }
}

bool H323Connection::OnUnknownSignalPDU(H323SignalPDU& pdu)
{
    PostTrace({"H225\tH323Connection::OnUnknownSignalPDU - unknown signalling PDU: \r\n", " {\r\n", Dump(pdu, 3),
               " }\r\n"});
    // True keeps the call up, since an unknown message is no reason to end it.
    return true;
}

// False from here would make OnReceivedSignalConnect clear the call as not accepted.
bool H323Connection::OnOutgoingCall(const H323SignalPDU&)
{
    Trace("H225", "H323Connection::OnOutgoingCall :", "received connect PDU.");
    return true;
}

// Runs just before the party elements are filled in and the Setup is written. False would end the
// attempt as not accepted.
bool H323Connection::OnSendSignalSetup(H323SignalPDU&)
{
    return true;
}

// False would leave out only the Call Proceeding; the Setup is still answered.
bool H323Connection::OnSendCallProceeding(H323SignalPDU&)
{
    return true;
}

bool H323Connection::OnAlerting(const H323SignalPDU& alerting, const ctl::String& user)
{
    return endpoint_.OnAlerting(*this, alerting, user);
}

AnswerCallResponse H323Connection::OnAnswerCall(const ctl::String& callerName, const H323SignalPDU& setup,
                                                H323SignalPDU& connect)
{
    return endpoint_.OnAnswerCall(*this, callerName, setup, connect);
}

bool H323Connection::AcceptIncomingCall(const H323SignalPDU& setup, H323SignalPDU& alerting)
{
    return endpoint_.AcceptIncomingCall(*this, setup, alerting);
}

void H323Connection::OnEstablished()
{
    endpoint_.OnCallEstablished(*this, callToken_);
}

// Brings in the application's decision after the fact. The response is stored before the event is
// set, so the waiting loop in OnReceivedSignalSetup finds the new value when it wakes.
void H323Connection::AnsweringCall(AnswerCallResponse response)
{
    if (!Lock())
        return;
    answerResponse_ = response;
    answerEvent_.Set();
    Unlock();
}

// What the answers to one Setup share while the application decides.
struct H323Connection::SetupAnswer {
    // Keeps only a reference, so the Setup has to outlive this object.
    explicit SetupAnswer(H323SignalPDU& setupPDU) : setup(setupPDU) {}

    // The result of an invoke the Setup carried rides once, on the first
    // answer that leaves.
    void AttachH450Reply(H323SignalPDU& answer, int invokeId)
    {
        // An ID of -1 stands for no invoke to answer.
        if (invokeId == -1 || h450Replied)
            return;
        H450ServiceAPDU apdu;
        SetReturnResult(apdu, invokeId);
        answer.AttachSupplementaryService(apdu);
        h450Replied = true;
    }

    H323SignalPDU& setup;
    H323SignalPDU alerting;
    H323SignalPDU connect;
    // The caller's wish to have no media before the Connect; it overrides an application that asks
    // for early media.
    bool waitForConnect = false;
    // RefuseSetup reads this too, since an invoke that has had its result must not get an error as
    // well.
    bool h450Replied = false;
};

// Answers an incoming Setup: Call Proceeding goes out first, then the application may refuse the
// call, and then a loop follows its decision up to the Connect or the refusal. Runs with the lock
// held by HandleSignalPDU, except while AwaitAnswer waits.
bool H323Connection::OnReceivedSignalSetup(H323SignalPDU& setupPDU)
{
    h225::Setup_UUIE* setup = setupPDU.h323_uu_pdu.h323_message_body.GetSetup_UUIE();
    if (setup == nullptr)
        return false;
    TakeSetupDetails(setupPDU, *setup);

    Trace("H225", "H323Connection::OnReceivedSignalSetup", "sending call proceeding PDU");
    H323SignalPDU callProceeding;
    callProceeding.BuildCallProceeding(*this);
    if (OnSendCallProceeding(callProceeding) && !WriteSignalPDU(callProceeding))
        return false;

    SetupAnswer answer(setupPDU);
    answer.alerting.BuildAlerting(*this);
    if (!AcceptIncomingCall(setupPDU, answer.alerting)) {
        ClearCall(eEndedByNoAccept);
        Trace("H225", "H323Connection::OnReceivedSignalSetup", "application not accepting calls");
        return false;
    }
    Trace("H225", "H323Connection::OnReceivedSignalSetup", "incoming call accepted");
    OnPrepareLocalCapabilities();
    // The proposed channels are opened before the answers leave, because both Alerting and Connect
    // can carry the acknowledgement.
    if (fastStartState_ != eFastStartDisabled && setup->HasOptionalField(SetupFastStartField))
        OpenFastStartProposals(setup->fastStart);

    answer.connect.BuildConnect(*this);
    // May already be final, in which case the loop below never waits.
    answerResponse_ = OnAnswerCall(remotePartyName_, setupPDU, answer.connect);
    Trace("H225", "H323Connection::OnReceivedSignalSetup", "answer call response: %s (1)",
          AnswerCallResponseText(answerResponse_.load()));
    answer.waitForConnect = setup->HasOptionalField(SetupMediaWaitForConnectField) &&
                            setup->mediaWaitForConnect.GetValue();
    // Each pass acts on the current response. Pending sends the Alerting and turns into deferred,
    // deferred only waits, and an immediate answer sends the Connect. The loop goes round when
    // AwaitAnswer reports true, whether or not the response has changed.
    for (;;) {
        const std::uint32_t response = answerResponse_.load();
        switch (response) {
        case eAnswerCallPending:
        case eAnswerCallAlertWithMedia:
            if (!SendAlerting(answer, response))
                return false;
            break;
        case eAnswerCallDeferredWithMedia:
            // If the caller wants to wait for the Connect, the response is left alone and the loop
            // simply waits.
            if (!answer.waitForConnect) {
                earlyStart_ = true;
                answerResponse_ = eAnswerCallDeferred;
            }
            break;
        case eAnswerCallDeferred: break;
        default:
            Trace("H225", "H323Connection::OnReceivedSignalSetup", "answer call response: %s (2)",
                  AnswerCallResponseText(response));
            if (response == eAnswerCallDenied) {
                RefuseSetup(answer);
                return false;
            }
            if (response != eAnswerCallNow)
                return false;
            return SendConnect(answer);
        }
        if (!AwaitAnswer())
            return false;
    }
}

void H323Connection::TakeSetupDetails(H323SignalPDU& setupPDU, const h225::Setup_UUIE& setup)
{
    distinctiveRing_ = static_cast<int>(setupPDU.GetRingPattern());
    // Optional in a Setup; without it the connection keeps the identifier it has.
    if (setup.HasOptionalField(SetupCallIdentifierField))
        callIdentifier_ = setup.callIdentifier.guid.GetValue();
    conferenceIdentifier_ = setup.conferenceID.GetValue();
    SetRemoteApplication(setup.sourceInfo);
    setupPDU.GetQ931().GetCallingPartyNumber(remotePartyNumber_);
    remotePartyName_ = setupPDU.DescribeSource(signalChannel_.get());
    const ctl::String remote = signalChannel_->RemoteAddress();
    // Takes the first alias only: alias 200 gives 200@ followed by the remote transport address,
    // and without an alias the address stands alone.
    remotePartyAddress_ = setup.HasOptionalField(SetupSourceAddressField) && setup.sourceAddress.GetSize() > 0
                              ? ctl::String(AliasAddressToText(static_cast<const h225::AliasAddress&>(setup.sourceAddress[0])) + "@" + remote)
                              : remote;
}

bool H323Connection::SendAlerting(SetupAnswer& answer, std::uint32_t response)
{
    Trace("H225", "H323Connection::OnReceivedSignalSetup", "sending Alerting PDU");
    HandleTunnelPDU(answer.setup, &answer.alerting);
    // Without fast start, media before Connect means starting H.245 early,
    // which the tunnel carries.
    const bool mediaNow = response == eAnswerCallAlertWithMedia && !answer.waitForConnect;
    if (mediaNow) {
        auto* body = answer.alerting.h323_uu_pdu.h323_message_body.GetAlerting_UUIE();
        // The field is marked present only if an acknowledgement was really written into it.
        if (SendFastStartAcknowledge(body->fastStart))
            body->IncludeOptionalField(ReplyFastStartField);
        else
            earlyStart_ = true;
    }
    if (mediaNow && earlyStart_ && (h245Tunneling_ || controlChannel_)) {
        answerResponse_ = eAnswerCallDeferred;
        return true;
    }
    answer.AttachH450Reply(answer.alerting, currentInvokeId_);
    if (!WriteSignalPDU(answer.alerting))
        return false;
    // Moves on from pending so that the next pass does not alert a second time.
    answerResponse_ = eAnswerCallDeferred;
    return true;
}

void H323Connection::RefuseSetup(SetupAnswer& answer)
{
    Trace("H225", "H323Connection::OnReceivedSignalSetup", "application has declined to answer incoming call");
    // With no invoke left to answer, clearing the call is enough. Otherwise a Release Complete is
    // built here, because it has to carry the error for the transfer invoke.
    if (currentInvokeId_ == -1 || answer.h450Replied) {
        ClearCall(eEndedByAnswerDenied);
        return;
    }
    H323SignalPDU release;
    release.BuildReleaseComplete(*this);
    H450ServiceAPDU apdu;
    SetReturnError(apdu, currentInvokeId_, AnswerDeniedError);
    release.AttachSupplementaryService(apdu);
    WriteSignalPDU(release);
}

bool H323Connection::SendConnect(SetupAnswer& answer)
{
    H323SignalPDU& connect = answer.connect;
    if (SendFastStartAcknowledge(connect.h323_uu_pdu.h323_message_body.GetConnect_UUIE()->fastStart))
        connect.h323_uu_pdu.h323_message_body.GetConnect_UUIE()->IncludeOptionalField(ReplyFastStartField);
    // Tested before the state is overwritten, so that a call being shut down is not marked as
    // connected.
    if (connectionState_.load() == eShuttingDownConnection)
        return false;
    connectionState_ = eHasExecutedSignalConnect;
    answer.AttachH450Reply(connect, currentInvokeId_);
    if (!h245Tunneling_) {
        // H.245 on a channel of its own, which the caller connects to.
        if (!controlChannel_) {
            controlChannel_ = signalChannel_->OpenControlListener(*this);
            if (!controlChannel_)
                return false;
            StartControlThread();
        }
        // Comes after the listener is there, whether new or opened earlier, since its address is
        // what the caller connects to.
        connect.h323_uu_pdu.h323_message_body.GetConnect_UUIE()->IncludeOptionalField(ReplyH245AddressField);
        controlChannel_->FillSignalAddress(connect.h323_uu_pdu.h323_message_body.GetConnect_UUIE()->h245Address,
                                           true);
    }
    else if (fastStartState_ != eFastStartResponse && fastStartState_ != eFastStartAcknowledged) {
        // Without fast-start channels the negotiations start in the Connect.
        SetTunnelCarrier(&connect);
        const bool started = StartControlNegotiations();
        // Withdrawn before any return, because the Connect belongs to the answer object and goes
        // away with it.
        SetTunnelCarrier(nullptr);
        if (!started)
            return false;
        HandleTunnelPDU(answer.setup, &connect);
    }
    return WriteSignalPDU(connect);
}

// Entered and left with the lock held, but waits without it so that AnsweringCall can get in. If
// no decision comes in time, one PDU is polled for, so a caller who hangs up is noticed while the
// application still thinks. True means look at the response again.
bool H323Connection::AwaitAnswer()
{
    Unlock();
    const bool answered = answerEvent_.Wait(AnswerWait) == ctl::WaitObject0;
    // Entered directly and not through Lock, so the lock is held even when the call is shutting
    // down and the Unlock in HandleSignalPDU stays matched.
    lock_.Enter();
    if (connectionState_.load() == eShuttingDownConnection)
        return false;
    if (answered) {
        // Consumed here, or the next wait would return at once without a new answer.
        answerEvent_.Reset();
        return true;
    }
    const std::uint32_t timeout = signalChannel_->ReadTimeout();
    // A zero limit makes the read a mere poll. The old limit is put back on both paths, as the
    // outer loop goes on reading with it.
    signalChannel_->SetReadTimeout(0);
    H323SignalPDU pdu;
    if (!pdu.Read(*signalChannel_)) {
        signalChannel_->SetReadTimeout(timeout);
        // A timeout only means that nothing has arrived yet; another error ends the wait.
        return signalChannel_->Error() == TimedOut;
    }
    signalChannel_->SetReadTimeout(timeout);
    // The nested handler takes and releases the lock itself.
    Unlock();
    const bool handled = HandleSignalPDU(pdu);
    lock_.Enter();
    // The nested PDU may have ended the call, so its result and the state both have to allow going
    // on.
    return handled && connectionState_.load() != eShuttingDownConnection;
}

}  // namespace h323
