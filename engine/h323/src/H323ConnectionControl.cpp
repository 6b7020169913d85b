// The H.245 side of a connection: the control channel and its thread, the
// tunnelling in signal PDUs, the dispatch of received control messages to the
// negotiators and the messages the connection answers itself.
#include <ctime>

#include "h225/TransportAddress.h"
#include "h245/CommandMessage.h"
#include "h245/FlowControlCommand.h"
#include "h245/FlowControlCommand_restriction.h"
#include "h245/FlowControlCommand_scope.h"
#include "h245/LogicalChannelNumber.h"
#include "h245/H2250Capability.h"
#include "h245/IndicationMessage.h"
#include "h245/MiscellaneousCommand.h"
#include "h245/MultiplexCapability.h"
#include "h245/RequestMessage.h"
#include "h245/ResponseMessage.h"
#include "h245/SendTerminalCapabilitySet.h"
#include "h245/UserInputIndication.h"
#include "h245/UserInputIndication_signal.h"
#include "h245/UserInputIndication_signal_rtp.h"
#include "x691/ConstrainedString.h"
#include "x691/Integer.h"
#include "ConnectionThreadStart.h"
#include "h323/H245TransportThread.h"
#include "h323/H323Connection.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportAddress.h"
#include "h323/H323TransportTCP.h"
#include "h323trace/Trace.h"
#include "h323trace/TraceHexDump.h"
#include "x691/PERStream.h"

namespace h323 {

namespace {

// Alternatives of the H.225.0 TransportAddress and of the H.245 choices read here.
constexpr unsigned IpAddress = 0;
// Numbered like the top-level choice of an H.245 control message, which HandleControlPDU switches
// on.
enum Kind : unsigned { RequestKind, ResponseKind, CommandKind, IndicationKind };
// These are choice indexes as they appear in the encoding, so they can't be renumbered. The gaps
// are requests that this side doesn't handle; they fall to OnUnknownControlPDU.
enum RequestAlternative : unsigned {
    MasterSlaveDeterminationRequest = 1,
    TerminalCapabilitySetRequest = 2,
    OpenLogicalChannelRequest = 3,
    CloseLogicalChannelRequest = 4,
    RequestChannelCloseRequest = 5,
    RequestModeRequest = 8,
    RoundTripDelayRequest = 9
};
// Unmarked entries count on from the one before: RequestChannelCloseReject is 9, then the explicit
// 14 makes RoundTripDelayResponse 16. An entry inserted in the middle would shift those after it.
enum ResponseAlternative : unsigned {
    MasterSlaveDeterminationAck = 1,
    MasterSlaveDeterminationReject,
    TerminalCapabilitySetAck,
    TerminalCapabilitySetReject,
    OpenLogicalChannelAck,
    OpenLogicalChannelReject,
    CloseLogicalChannelAck,
    RequestChannelCloseAck,
    RequestChannelCloseReject,
    RequestModeAck = 14,
    RequestModeReject,
    RoundTripDelayResponse
};
enum CommandAlternative : unsigned {
    SendTerminalCapabilitySetCommand = 2,
    FlowControlCommand = 4,
    EndSessionCommand = 5,
    MiscellaneousCommand = 6
};
enum IndicationAlternative : unsigned {
    MasterSlaveDeterminationRelease = 2,
    TerminalCapabilitySetRelease = 3,
    OpenLogicalChannelConfirm = 4,
    RequestChannelCloseRelease = 5,
    RequestModeRelease = 8,
    MiscellaneousIndication = 9,
    JitterIndication = 10,
    UserInput = 13
};
constexpr unsigned GenericRequest = 1;
// Alternatives of a flowControlCommand's scope and restriction.
constexpr unsigned ScopeLogicalChannel = 0;
constexpr unsigned ScopeWholeMultiplex = 2;
constexpr unsigned MaximumBitRate = 0;
constexpr unsigned UserInputAlphanumeric = 1;
constexpr unsigned UserInputSignal = 3;
constexpr unsigned H2250CapabilityAlternative = 4;
constexpr unsigned UUPduH245ControlField = 3;
// HandleControlChannel takes this error as a read that merely ran out of time, which an
// established call survives.
constexpr std::int32_t TimedOut = 10060;

ctl::String Text(const x691::ASNType& value)
{
    ctl::String text;
    value.Print(text);
    return text;
}

ctl::String HexDump(const ctl::MemoryBuffer& buffer)
{
    ctl::String dump;
    TraceHexDump(dump, buffer, 3);
    return dump;
}

}  // namespace

// The object must be made with new, because it may delete itself here. The thread is started from
// the constructor, so both references have to be set before that, and the creator must not use the
// pointer afterwards.
H245TransportThread::H245TransportThread(H323Connection& connection, H323Transport& transport)
    : connection_(connection), transport_(transport)
{
    // Without a thread this object was never handed over.
    if (!StartConnectionThread(*this, connection_, transport_))
        delete this;
}

void H245TransportThread::Run()
{
    PostTrace({"H245\tH245TransportThread::Run - started thread\r\n"});
    // A failed accept skips the control loop and goes straight to the exit. A standard exception
    // is caught here because one escaping from a thread would end the process; it clears only this
    // call.
    try {
        if (transport_.AcceptControlChannel(connection_))
            connection_.HandleControlChannel();
    }
    catch (const std::exception& failure) {
        Trace("H245", "H245TransportThread::Run", "control thread failed: %s", failure.what());
        connection_.ClearCall(eEndedByTransportFail);
    }
    PostTrace({"H245\tH245TransportThread::Run - exiting thread\r\n"});
    // The last touch of the connection: from here the cleaner may delete it.
    connection_.LeaveThread();
}

// Connects the separate H.245 channel to the address the peer gave. A second call with a channel
// in place succeeds without doing anything. The new channel is kept in a local pointer until it is
// connected, so after a failure controlChannel_ is still empty and another address can be tried.
bool H323Connection::StartControlChannel(const h225::TransportAddress& address)
{
    if (address.GetIndex() != IpAddress) {
        PostTrace({"H225\tH323Connection::StartControlChannel - connect of H245 failed: unsupported transport\r\n"});
        return false;
    }
    if (controlChannel_)
        return true;
    // The control connection uses the same local address as the signalling. If the signalling
    // channel isn't an IP transport, an empty address is passed instead.
    const auto* signalIP = dynamic_cast<const H323TransportIP*>(signalChannel_.get());
    auto channel = std::make_unique<H323TransportTCP>(&endpoint_, signalIP ? signalIP->LocalIP() : ctl::MemoryBuffer(),
                                                      false);
    if (!channel->SetRemoteAddress(H323TransportAddress(address))) {
        PostTrace({"H225\tH323Connection::StartControlChannel - could not extract H245 address\r\n"});
        return false;
    }
    if (!channel->Connect()) {
        Trace("H225", "H323Connection::StartControlChannel", "connect of H245 failed: error = %d",
              static_cast<int>(channel->Error()));
        return false;
    }
    // The member must own the channel before the thread starts, because StartControlThread
    // dereferences it.
    controlChannel_ = std::move(channel);
    StartControlThread();
    return true;
}

void H323Connection::StartControlThread()
{
    // Counted among the call's threads, so the connection outlives it; the
    // loop resets controlDone itself, so an accept that fails leaves it set.
    new H245TransportThread(*this, *controlChannel_);
}

// The body of the control thread: it starts the negotiations, then reads messages until a handler
// returns false, the lock is refused or the channel fails. controlDone_ is reset on entry and set
// again on both returns.
void H323Connection::HandleControlChannel()
{
    controlDone_.Reset();
    // From here on WriteControlPDU must use the separate channel. The switch has to come before
    // the negotiations, which send the first messages.
    h245Tunneling_ = false;
    if (!StartControlNegotiations()) {
        controlDone_.Set();
        return;
    }
    // Without a limit on the read, a quiet peer would hold the loop in ReadPDU and
    // StartRoundTripDelay would not get its turn.
    controlChannel_->SetReadTimeout(endpoint_.controlReadTimeout);
    for (bool handled = true; handled;) {
        StartRoundTripDelay();
        ctl::MemoryBuffer received;
        // The lock is taken only after the read, so waiting for the peer doesn't block other users
        // of the connection. A refused lock ends the loop.
        if (controlChannel_->ReadPDU(received)) {
            if (!Lock())
                break;
            PostTrace({"H245\tH323Connection::HandleControlChannel - received TPKT\r\n", " raw data = \r\n", " {\r\n",
                       HexDump(received), " }\r\n"});
            x691::PERStream stream(received);
            handled = HandleControlData(stream);
            Unlock();
        }
        else if (connectionState_.load() != eEstablishedConnection || controlChannel_->Error() != TimedOut) {
            Trace("H245", "H323Connection::HandleControlChannel", "read error %d",
                  static_cast<int>(controlChannel_->Error()));
            // Reached for an error other than a timeout, and for a timeout before the call is
            // established. On an established call a timeout only starts the next pass, where the
            // round-trip check finds out whether the peer is still there.
            ClearCall(eEndedByTransportFail);
            break;
        }
    }
    PostTrace({"H245\tH323Connection::HandleControlChannel - control channel closed\r\n"});
    controlDone_.Set();
}

// One buffer may hold several messages. If one ends three bits into octet 5, five bits are left
// there and the position moves to octet 6 before the next decode; with eight bits left the octet
// is untouched and the position stays. A message that can't be decoded discards the rest of the
// buffer but returns true, so the channel stays open. False comes only from a handler that wants
// the reading to stop.
bool H323Connection::HandleControlData(x691::PERStream& stream)
{
    while (stream.GetPosition() >= 0 && static_cast<std::uint32_t>(stream.GetPosition()) < stream.size) {
        H323ControlPDU pdu;
        if (!pdu.Decode(stream)) {
            PostTrace({"H245\tH323Connection::HandleControlData - invalid PDU decode:\r\n", Text(pdu), "\r\n"});
            return true;
        }
        if (!HandleControlPDU(pdu))
            return false;
        // Any message may be the one that completes the capability exchange or the master/slave
        // determination, so the check runs after each one and not once per buffer.
        InternalEstablishedConnectionCheck();
        // Each message starts on an octet boundary.
        if (stream.GetBitsLeft() != 8)
            stream.SetPosition(stream.GetPosition() + 1);
    }
    return true;
}

// Handles the H.245 messages carried in a signalling PDU. While they are handled, what this thread
// writes is collected in reply, if there is one; with a null reply, each answer goes out in a
// facility message of its own.
void H323Connection::HandleTunnelPDU(H323SignalPDU& pdu, H323SignalPDU* reply)
{
    if (!h245Tunneling_)
        return;
    SetTunnelCarrier(reply);
    auto& control = pdu.h323_uu_pdu.h245Control;
    for (std::size_t index = 0; index < control.GetSize(); ++index) {
        x691::PERStream stream(static_cast<const x691::OctetString&>(control[index]).GetValue());
        HandleControlData(stream);
    }
    // The carrier must be withdrawn before this method returns, or a later write on this thread
    // could reach a reply that no longer exists.
    SetTunnelCarrier(nullptr);
    // Emptying the field keeps the same messages from being handled again if the PDU is passed on.
    control.SetSize(0);
}

// The thread id guards the pointer: WriteControlPDU uses the reply only on the thread that set it,
// so other threads can't add to a PDU that is being built here. For a null reply the default id is
// stored, which matches no running thread.
void H323Connection::SetTunnelCarrier(H323SignalPDU* reply)
{
    h245TunnelTxThread_.store(reply != nullptr ? std::this_thread::get_id() : std::thread::id());
    h245TunnelTxPDU_.store(reply);
}

// Sends a control message by one of three ways: added to the reply that this thread is building,
// wrapped in a facility message of its own, or written to the separate control channel. Tunnelling
// is looked at first, so an open control channel is not used while it is on.
bool H323Connection::WriteControlPDU(H323ControlPDU& pdu)
{
    x691::PERStream stream;
    pdu.Encode(stream);
    stream.CompleteEncoding();
    PostTrace({"H245\tH323Connection::WriteControlPDU - sending PDU\r\n ", Text(pdu), "\r\n", " raw data =\r\n",
               " {\r\n", HexDump(stream), " }\r\n"});

    if (h245Tunneling_) {
        H323SignalPDU facility;
        H323SignalPDU* carrier =
            h245TunnelTxThread_.load() == std::this_thread::get_id() ? h245TunnelTxPDU_.load() : nullptr;
        if (carrier == nullptr) {
            facility.BuildFacility(*this, true);
            carrier = &facility;
        }
        carrier->h323_uu_pdu.IncludeOptionalField(UUPduH245ControlField);
        auto& control = carrier->h323_uu_pdu.h245Control;
        const std::size_t last = control.GetSize();
        control.SetSize(last + 1);
        static_cast<x691::OctetString&>(control[last]).SetValue(stream);
        // For a borrowed reply, true means only that the message was added. It travels when the
        // owner of the reply sends it.
        if (carrier != &facility)
            return true;
        return WriteSignalPDU(facility);
    }
    if (!controlChannel_) {
        PostTrace({"H245\tH323Connection::WriteControlPDU - write PDU fail: no control channel\r\n"});
        return false;
    }
    if (controlChannel_->IsOpen() && controlChannel_->WritePDU(stream))
        return true;
    Trace("H245", "H323Connection::WriteControlPDU", "write PDU fail: error = %d",
          static_cast<int>(controlChannel_->Error()));
    return false;
}

// The capability exchange is started first because H.323 expects the capability set to be the
// first H.245 message. If either start fails, HandleControlChannel gives up before reading
// anything.
bool H323Connection::StartControlNegotiations()
{
    PostTrace({"H245\tH323Connection::StartControlNegotiations - started control channel\r\n"});
    if (!capabilityExchange_->Start(false, false)) {
        PostTrace({"H245\tH323Connection::StartControlNegotiations - start of capability exchange failed\r\n"});
        return false;
    }
    if (!masterSlave_->Start(false)) {
        PostTrace({"H245\tH323Connection::StartControlNegotiations - start of master/slave determination failed\r\n"});
        return false;
    }
    return true;
}

// The result travels back through HandleControlData: true goes on to the next message, false ends
// the control loop. A refused or ignored message should therefore still return true unless the
// channel is finished.
bool H323Connection::HandleControlPDU(const H323ControlPDU& pdu)
{
    PostTrace({"H245\tH323Connection::HandleControlPDU - received PDU connectionState = ",
               ConnectionStateText(connectionState_.load()), "\r\n", Text(pdu), "\r\n"});
    switch (pdu.GetIndex()) {
    case RequestKind: return OnH245Request(pdu);
    case ResponseKind: return OnH245Response(pdu);
    case CommandKind: return OnH245Command(pdu);
    case IndicationKind: return OnH245Indication(pdu);
    default: return OnUnknownControlPDU(pdu);
    }
}

// Each getter is called only under the case of its own alternative, which is why its pointer is
// dereferenced without a test. A new case must keep that pairing.
bool H323Connection::OnH245Request(const H323ControlPDU& pdu)
{
    const h245::RequestMessage& request = *pdu.GetRequestMessage();
    switch (request.GetIndex()) {
    case MasterSlaveDeterminationRequest: return masterSlave_->HandleIncoming(*request.GetMasterSlaveDetermination());
    case TerminalCapabilitySetRequest:
        return capabilityExchange_->HandleIncoming(*request.GetTerminalCapabilitySet());
    case OpenLogicalChannelRequest: return logicalChannels_->HandleOpen(*request.GetOpenLogicalChannel());
    case CloseLogicalChannelRequest: return logicalChannels_->HandleClose(*request.GetCloseLogicalChannel());
    case RequestChannelCloseRequest: return logicalChannels_->HandleRequestClose(*request.GetRequestChannelClose());
    case RequestModeRequest: return requestMode_->HandleRequest(*request.GetRequestMode());
    case RoundTripDelayRequest: return roundTripDelay_->HandleRequest(*request.GetRoundTripDelayRequest());
    default: return OnUnknownControlPDU(pdu);
    }
}

// Each answer goes to the negotiator that deals with the matching request, which has to decide
// whether the answer is still expected.
bool H323Connection::OnH245Response(const H323ControlPDU& pdu)
{
    const h245::ResponseMessage& response = *pdu.GetResponseMessage();
    switch (response.GetIndex()) {
    case MasterSlaveDeterminationAck: return masterSlave_->HandleAck(*response.GetMasterSlaveDeterminationAck());
    case MasterSlaveDeterminationReject:
        return masterSlave_->HandleReject(*response.GetMasterSlaveDeterminationReject());
    case TerminalCapabilitySetAck: return capabilityExchange_->HandleAck(*response.GetTerminalCapabilitySetAck());
    case TerminalCapabilitySetReject:
        return capabilityExchange_->HandleReject(*response.GetTerminalCapabilitySetReject());
    case OpenLogicalChannelAck: return logicalChannels_->HandleOpenAck(*response.GetOpenLogicalChannelAck());
    case OpenLogicalChannelReject: return logicalChannels_->HandleReject(*response.GetOpenLogicalChannelReject());
    case CloseLogicalChannelAck: return logicalChannels_->HandleCloseAck(*response.GetCloseLogicalChannelAck());
    case RequestChannelCloseAck: return logicalChannels_->HandleRequestCloseAck(*response.GetRequestChannelCloseAck());
    case RequestChannelCloseReject:
        return logicalChannels_->HandleRequestCloseReject(*response.GetRequestChannelCloseReject());
    case RequestModeAck: return requestMode_->HandleAck(*response.GetRequestModeAck());
    case RequestModeReject: return requestMode_->HandleReject(*response.GetRequestModeReject());
    case RoundTripDelayResponse: return roundTripDelay_->HandleResponse(*response.GetRoundTripDelayResponse());
    default: return OnUnknownControlPDU(pdu);
    }
}

bool H323Connection::OnH245Command(const H323ControlPDU& pdu)
{
    const h245::CommandMessage& command = *pdu.GetCommandMessage();
    switch (command.GetIndex()) {
    case SendTerminalCapabilitySetCommand:
        return OnH245_SendTerminalCapabilitySet(*command.GetSendTerminalCapabilitySet());
    case FlowControlCommand: return OnH245_FlowControlCommand(*command.GetFlowControlCommand());
    case EndSessionCommand:
        // The reason depends on how far the call got. In an established call the remote user hung
        // up; if this side had deferred its answer, the caller gave up waiting; in any other case
        // the end counts as a refusal.
        if (connectionState_.load() == eEstablishedConnection)
            ClearCall(eEndedByRemoteUser);
        else if (answerResponse_.load() == eAnswerCallDeferred)
            ClearCall(eEndedByCallerAbort);
        else
            ClearCall(eEndedByRefusal);
        // The peer has ended the H.245 session, so nothing more is to be read.
        return false;
    case MiscellaneousCommand: return OnH245_MiscellaneousCommand(*command.GetMiscellaneousCommand());
    default: return OnUnknownControlPDU(pdu);
    }
}

bool H323Connection::OnH245Indication(const H323ControlPDU& pdu)
{
    const h245::IndicationMessage& indication = *pdu.GetIndicationMessage();
    switch (indication.GetIndex()) {
    case MasterSlaveDeterminationRelease: return masterSlave_->HandleRelease();
    case TerminalCapabilitySetRelease: return capabilityExchange_->HandleRelease();
    case OpenLogicalChannelConfirm:
        return logicalChannels_->HandleOpenConfirm(*indication.GetOpenLogicalChannelConfirm());
    case RequestChannelCloseRelease:
        return logicalChannels_->HandleRequestCloseRelease(*indication.GetRequestChannelCloseRelease());
    case RequestModeRelease: return requestMode_->HandleRelease();
    // The user input handler has no result, so input that it doesn't understand can't stop the
    // control loop.
    case UserInput: OnH245_UserInputIndication(*indication.GetUserInputIndication()); return true;
    case MiscellaneousIndication: return OnH245_MiscellaneousIndication(*indication.GetMiscellaneousIndication());
    case JitterIndication: return OnH245_JitterIndication(*indication.GetJitterIndication());
    // Unlike the other three kinds, an unknown indication gets no reply. The functionNotUnderstood
    // message is itself an indication, so answering it in kind could make two endpoints reply to
    // each other without end.
    default: return true;
    }
}

// Returns the original message to the peer as not understood. The result is that of the write, so
// a reply that can't be sent also ends the control loop.
bool H323Connection::OnUnknownControlPDU(const H323ControlPDU& pdu)
{
    PostTrace({"H245\tH323Connection::OnUnknownControlPDU - unknown Control PDU\r\n", Text(pdu), "\r\n"});
    H323ControlPDU reply;
    reply.BuildFunctionNotUnderstood(pdu);
    return WriteControlPDU(reply);
}

// Only the generic request leads to the capabilities being sent again. A request for specific
// entries is traced and otherwise ignored, which still counts as handled.
bool H323Connection::OnH245_SendTerminalCapabilitySet(const h245::SendTerminalCapabilitySet& command)
{
    if (command.GetIndex() == GenericRequest)
        return capabilityExchange_->Start(true, false);
    PostTrace({"H245\tH323Connection::OnH245_SendTerminalCapabilitySet - unhandled SendTerminalCapabilitySet:\r\n",
               " {\r\n", Text(command), " }\r\n"});
    return true;
}

bool H323Connection::OnH245_FlowControlCommand(const h245::FlowControlCommand& command)
{
    Trace("H245", "H323Connection::OnH245_FlowControlCommand", "scope = %s", command.scope.GetTagName().c_str());
    // The limit is passed on in the units of H.245, 100 bit/s, without conversion: 640 means 64000
    // bit/s. Any other restriction, or one without a value, becomes -1, which stands for no limit
    // and can't be confused with a real limit of 0.
    const long bitRate = command.restriction.GetIndex() == MaximumBitRate && command.restriction.GetObject() != nullptr
                             ? static_cast<long>(static_cast<const x691::Integer&>(*command.restriction.GetObject()).GetValue())
                             : -1;
    switch (command.scope.GetIndex()) {
    case ScopeLogicalChannel:
        // The peer restricts what this side sends on a channel it opened.
        if (const h245::LogicalChannelNumber* number = command.scope.GetLogicalChannelNumber())
            if (H323Channel* channel = logicalChannels_->FindChannel(number->GetUnsignedValue(), false))
                OnLogicalChannelFlowControl(channel, bitRate);
        break;
    // A null channel stands for all channels together. The OnLogicalChannelFlowControl below
    // ignores it, so such a command has an effect only where that method is overridden.
    case ScopeWholeMultiplex: OnLogicalChannelFlowControl(nullptr, bitRate); break;
    default: break;
    }
    return true;
}

// The command concerns a channel that this side opened, hence the lookup with false. A number that
// matches no channel is only traced, since the channel may have closed while the command was on
// its way.
bool H323Connection::OnH245_MiscellaneousCommand(const h245::MiscellaneousCommand& command)
{
    if (H323Channel* channel = logicalChannels_->FindChannel(command.logicalChannelNumber.GetUnsignedValue(), false))
        channel->OnMiscellaneousCommand(command.type);
    else
        Trace("H245", "H323Connection::OnH245_MiscellaneousCommand", "chan = %s, type = %s",
              Text(command.logicalChannelNumber).c_str(), command.type.GetTagName().c_str());
    return true;
}

void H323Connection::OnLogicalChannelFlowControl(H323Channel* channel, long bitRateRestriction)
{
    if (channel != nullptr)
        channel->OnFlowControl(bitRateRestriction);
}

void H323Connection::OnH245_UserInputIndication(const h245::UserInputIndication& indication)
{
    switch (indication.GetIndex()) {
    case UserInputAlphanumeric:
        OnUserInputText(static_cast<const x691::ConstrainedString&>(*indication.GetObject()).GetValue());
        break;
    case UserInputSignal: {
        const h245::UserInputIndication_signal& signal = *indication.GetUserInputIndication_signal();
        const ctl::String& type = signal.signalType.GetValue();
        // Only the first character of the signal type is passed on. An empty string gives the null
        // character, so a handler must be ready for a tone of '\0'.
        OnUserInputDigit(type.empty() ? '\0' : type[0], static_cast<unsigned>(signal.duration.GetValue()),
                         static_cast<unsigned>(signal.rtp.logicalChannelNumber.GetValue()),
                         static_cast<unsigned>(signal.rtp.timestamp.GetValue()));
        break;
    }
    default: break;
    }
}

void H323Connection::OnUserInputText(const ctl::String& text)
{
    endpoint_.OnUserInputText(*this, text);
}

void H323Connection::OnUserInputDigit(char tone, unsigned duration, unsigned logicalChannel, unsigned rtpTimestamp)
{
    endpoint_.OnUserInputDigit(*this, tone, duration, logicalChannel, rtpTimestamp);
}

bool H323Connection::OnNegotiationError(NegotiationErrorSource, const char*)
{
    return true;
}

void H323Connection::OnSendingCapabilitySet(h245::TerminalCapabilitySet&) {}

// Takes in the peer's capability set, which can do three things: an empty set pauses sending, the
// first set after a pause restarts the negotiation, and any other set is merged into what is
// known. A set without a multiplex part is accepted and leaves the stored jitter limit as it was.
bool H323Connection::OnReceivedCapabilitySet(const H323Capabilities& remoteCapabilities,
                                             const h245::MultiplexCapability* multiplex, H323ControlPDU&)
{
    if (multiplex != nullptr) {
        if (multiplex->GetIndex() != H2250CapabilityAlternative) {
            PostTrace({"H323\tH323Connection::OnReceivedCapabilitySet - CapabilitySet contains unsupported "
                       "multiplex\r\n"});
            return false;
        }
        remoteMaxAudioDelayJitter_ =
            static_cast<std::uint32_t>(multiplex->GetH2250Capability()->maximumAudioDelayJitter.GetValue());
    }
    // An empty set pauses this side's transmitters: they are closed, the
    // peer's channels stay.
    if (remoteCapabilities.GetSize() == 0) {
        // The collection holds negotiators for both directions, so the origin of the number is
        // checked before closing. A negotiator without a channel has nothing to close.
        for (std::size_t index = 0; index < logicalChannels_->GetSize(); ++index) {
            H245NegLogicalChannel& negotiator = logicalChannels_->NegotiatorAt(index);
            if (negotiator.GetChannel() != nullptr && !negotiator.GetChannelNumber().IsFromRemote())
                negotiator.Close();
        }
        transmitterPaused_ = true;
        return true;
    }
    // After a pause the new set replaces the old one. Merging alone would keep codecs that the
    // peer, or a new party behind it, no longer offers. The flag must still be set here; it is
    // cleared only after the merge has succeeded.
    if (transmitterPaused_)
        remoteCapabilities_.RemoveAll();
    if (!remoteCapabilities_.Merge(remoteCapabilities))
        return false;
    if (transmitterPaused_) {
        transmitterPaused_ = false;
        // Stepping back from the established state lets InternalEstablishedConnectionCheck select
        // channels again and call OnEstablished once more. Both negotiations are started anew with
        // true, where the ordinary path below passes false.
        connectionState_ = eHasExecutedSignalConnect;
        capabilityExchange_->Start(true, false);
        masterSlave_->Start(true);
    }
    else
        capabilityExchange_->Start(false, false);
    return true;
}

bool H323Connection::AcceptModeRequest(const h245::RequestMode&, H323ControlPDU&, H323ControlPDU&)
{
    return true;
}

// Called on each pass of the control loop, but sends at most one request per timer interval and
// only in an established call. The interval equals the read timeout, so an idle channel comes back
// here at about the time the next request is due.
void H323Connection::StartRoundTripDelay()
{
    if (!Lock())
        return;
    if (connectionState_.load() == eEstablishedConnection && !roundTripTimer_.IsRunning()) {
        roundTripTimer_.SetInterval(endpoint_.controlReadTimeout);
        roundTripTimer_.Start();
        // With no retries left the peer counts as unresponsive. Even then the call is cleared only
        // if the endpoint asks for it; otherwise the failure is traced at each interval.
        if (roundTripDelay_->GetRetryCount() > 0)
            roundTripDelay_->StartRequest();
        else {
            PostTrace({"H245\tH323Connection::StartRoundTripDelay - remote failed to respond to PDU\r\n"});
            if (endpoint_.clearOnRoundTripFailure)
                ClearCall(eEndedByTransportFail);
        }
    }
    Unlock();
}

// Moves the call to established once signalling and media negotiation are both ready, whichever
// finishes last. It can be called at any time and returns early when something is still missing.
void H323Connection::InternalEstablishedConnectionCheck()
{
    Trace("H323", "H323Connection::InternalEstablishedConnectionCheck", "connectionState=%s, fastStartState=%s",
          ConnectionStateText(connectionState_.load()), FastStartStateText(fastStartState_));
    // Channels can be opened only when the master is known and both capability sets have been
    // exchanged. An acknowledged fast start skips this wait because its media is already running.
    const bool h245Ready = masterSlave_->IsDetermined() && capabilityExchange_->HasSentCapabilities() &&
                           capabilityExchange_->HasReceivedCapabilities();
    if (fastStartState_ != eFastStartAcknowledged) {
        if (!h245Ready)
            return;
        // Early start opens media before the signalling has connected. Finding this side's audio
        // channel, session 1, keeps a later message from opening it a second time.
        if (earlyStart_ && FindChannel(1, false) == nullptr)
            OnSelectLogicalChannels();
    }
    // Only this one state leads on to established. Once the state has changed, later calls stop
    // here, so OnEstablished isn't repeated for each message.
    if (connectionState_.load() != eHasExecutedSignalConnect)
        return;
    // Looked up again because early start may be off, or fast start may have given only a receive
    // channel. In that case the default branch of OnSelectLogicalChannels opens a transmitter
    // through H.245.
    if (FindChannel(1, false) == nullptr)
        OnSelectLogicalChannels();
    // The state and time are set before the callback, so that OnEstablished already sees an
    // established call.
    connectionState_ = eEstablishedConnection;
    establishedTime_ = static_cast<std::int64_t>(std::time(nullptr));
    OnEstablished();
}

}  // namespace h323
