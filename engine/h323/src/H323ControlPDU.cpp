/*
 * Fills in H.245 control messages for an H.323 call, one message per control PDU object. A message
 * is a nest of choices: the PDU's own tag picks request, response, command or indication, a second
 * tag picks the message within that group, and the message's own fields follow. The four group
 * builders set the first two tags, and the specific builders go through them, cast the selected
 * object to its real type and fill its fields. The returned reference points at content of the PDU
 * itself, so callers can add more fields before encoding. Another Build call on the same PDU
 * retags it, so references from earlier calls must no longer be used.
 */
#include "h323/H323ControlPDU.h"

#include "h245/CloseLogicalChannel.h"
#include "h245/CloseLogicalChannelAck.h"
#include "h245/CommandMessage.h"
#include "h245/EndSessionCommand.h"
#include "h245/FunctionNotUnderstood.h"
#include "h245/H2250Capability.h"
#include "h245/IndicationMessage.h"
#include "h245/MasterSlaveDetermination.h"
#include "h245/MasterSlaveDeterminationAck.h"
#include "h245/MasterSlaveDeterminationReject.h"
#include "h245/MultiplexCapability.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannelConfirm.h"
#include "h245/OpenLogicalChannelReject.h"
#include "h245/RequestChannelClose.h"
#include "h245/RequestChannelCloseAck.h"
#include "h245/RequestChannelCloseReject.h"
#include "h245/RequestChannelCloseRelease.h"
#include "h245/RequestMessage.h"
#include "h245/RequestModeAck.h"
#include "h245/RequestModeReject.h"
#include "h245/ResponseMessage.h"
#include "h245/RoundTripDelayRequest.h"
#include "h245/RoundTripDelayResponse.h"
#include "h245/TerminalCapabilitySet.h"
#include "h245/TerminalCapabilitySetAck.h"
#include "h245/TerminalCapabilitySetReject.h"
#include "h323/H323Capabilities.h"

namespace h323 {

namespace {

// Passed with each SetTag call here, so that every choice is numbered in the same tag class.
constexpr auto kTagClass = x691::DefaultTagClass;

// Top-level alternatives.
enum Kind : unsigned { RequestKind = 0, ResponseKind, CommandKind, IndicationKind };

// Response alternatives.
enum ResponseAlternative : unsigned {
    // These numbers go out as choice tags and must keep their H.245 positions; the gap from 10 to
    // 13 is deliberate numbering, not free space. The enumerators share their names with the h245
    // classes, so in the builders the unqualified name is the number and the h245:: name is the
    // type.
    MasterSlaveDeterminationAck = 1,
    MasterSlaveDeterminationReject = 2,
    TerminalCapabilitySetAck = 3,
    TerminalCapabilitySetReject = 4,
    OpenLogicalChannelAck = 5,
    OpenLogicalChannelReject = 6,
    CloseLogicalChannelAck = 7,
    RequestChannelCloseAck = 8,
    RequestChannelCloseReject = 9,
    RequestModeAck = 14,
    RequestModeReject = 15,
    RoundTripDelayResponse = 16,
};

constexpr unsigned EndSessionCommandAlternative = 5;
constexpr unsigned H2250CapabilityAlternative = 4;
// Callers of BuildCloseLogicalChannel cannot choose the source; it is fixed to this alternative.
constexpr unsigned LcseSource = 1;
// Decisions of MasterSlaveDeterminationAck.
constexpr unsigned DecisionMaster = 0;
constexpr unsigned DecisionSlave = 1;

// Presence numbers: multiplexCapability in TerminalCapabilitySet; reason, the
// second extension addition of RequestChannelClose.
constexpr unsigned MultiplexCapabilityField = 0;
constexpr unsigned RequestChannelCloseReasonField = 1;

// Sent in full and empty capability sets alike, since it is set before the early return in
// BuildTerminalCapabilitySet.
constexpr const char* ProtocolIdentifier = "0.0.8.245.0.3";

// Gives typed access to the object behind the currently selected alternative. The cast is
// unchecked: Message must be the class that belongs to the tag just set, and a mismatch is
// undefined behaviour rather than an error. Change the tag and the type argument together.
template <typename Message, typename Body>
Message& Inner(Body& body)
{
    return static_cast<Message&>(*body.GetObject());
}

// Limits an unsigned value to the int range, so that large numbers saturate instead of turning
// negative. For example 5 stays 5, while 0x80000000 becomes 0x7FFFFFFF.
int Clamped(unsigned value)
{
    return value > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(value);
}

// The message with its forwardLogicalChannelNumber set.
template <typename Message>
Message& ForChannel(Message& message, unsigned channelNumber)
{
    message.forwardLogicalChannelNumber.SetValue(Clamped(channelNumber));
    // Returning the same object lets a builder wrap the whole chain in one expression, which runs
    // from the inside out: tags first, then the cast, then the number.
    return message;
}

// The message with its sequenceNumber set.
template <typename Message>
Message& WithSequence(Message& message, unsigned sequenceNumber)
{
    message.sequenceNumber.SetValue(Clamped(sequenceNumber));
    return message;
}

}  // namespace

// Every Build method sets the top-level tag itself, so none of them relies on the values given to
// the base here.
H323ControlPDU::H323ControlPDU() : h245::MultimediaSystemControlMessage(0, 0) {}

H323ControlPDU::~H323ControlPDU() = default;

// The order matters: the outer tag has to be set before the getter is called, because the getter
// yields an object only for the alternative that is selected. The result is dereferenced without a
// check on that basis. The other three group builders follow the same pattern.
h245::RequestMessage& H323ControlPDU::BuildRequest(unsigned alternative)
{
    SetTag(RequestKind, kTagClass);
    h245::RequestMessage& request = *GetRequestMessage();
    request.SetTag(alternative, kTagClass);
    return request;
}

h245::ResponseMessage& H323ControlPDU::BuildResponse(unsigned alternative)
{
    SetTag(ResponseKind, kTagClass);
    h245::ResponseMessage& response = *GetResponseMessage();
    response.SetTag(alternative, kTagClass);
    return response;
}

h245::CommandMessage& H323ControlPDU::BuildCommand(unsigned alternative)
{
    SetTag(CommandKind, kTagClass);
    h245::CommandMessage& command = *GetCommandMessage();
    command.SetTag(alternative, kTagClass);
    return command;
}

// Used by the confirm, release and function-not-understood builders, whose messages need no
// answer.
h245::IndicationMessage& H323ControlPDU::BuildIndication(unsigned alternative)
{
    SetTag(IndicationKind, kTagClass);
    h245::IndicationMessage& indication = *GetIndicationMessage();
    indication.SetTag(alternative, kTagClass);
    return indication;
}

h245::MasterSlaveDetermination& H323ControlPDU::BuildMasterSlaveDetermination(unsigned terminalType, unsigned number)
{
    auto& msd = Inner<h245::MasterSlaveDetermination>(BuildRequest(e_masterSlaveDetermination));
    msd.terminalType.SetValue(Clamped(terminalType));
    // Both values are saturated by Clamped, so a determination number above 0x7FFFFFFF would not
    // arrive as given.
    msd.statusDeterminationNumber.SetValue(Clamped(number));
    return msd;
}

h245::MasterSlaveDeterminationAck& H323ControlPDU::BuildMasterSlaveDeterminationAck(bool isMaster)
{
    auto& ack = Inner<h245::MasterSlaveDeterminationAck>(BuildResponse(MasterSlaveDeterminationAck));
    // The decision tells the receiver its own role, so it is the opposite of ours. With isMaster
    // true the PDU gets tag 1, the response tag 1 and the decision tag 1, slave; with false the
    // decision is 0, master.
    ack.decision.SetTag(isMaster ? DecisionSlave : DecisionMaster, kTagClass);
    return ack;
}

h245::MasterSlaveDeterminationReject& H323ControlPDU::BuildMasterSlaveDeterminationReject(unsigned cause)
{
    auto& reject = Inner<h245::MasterSlaveDeterminationReject>(BuildResponse(MasterSlaveDeterminationReject));
    // The cause is used directly as a choice tag and is not range checked, so the caller must pass
    // a valid alternative number. The same holds for the cause, reason and response arguments of
    // the other builders.
    reject.cause.SetTag(cause, kTagClass);
    return reject;
}

h245::TerminalCapabilitySet& H323ControlPDU::BuildTerminalCapabilitySet(const H323Capabilities& localCapabilities,
                                                                        unsigned maximumAudioDelayJitter,
                                                                        unsigned sequenceNumber, bool empty)
{
    auto& tcs = WithSequence(Inner<h245::TerminalCapabilitySet>(BuildRequest(e_terminalCapabilitySet)), sequenceNumber);
    tcs.protocolIdentifier.SetValue(ProtocolIdentifier);
    // An empty set carries only the sequence number and protocol identifier; localCapabilities and
    // the jitter value are then ignored. In H.323 such a set asks the other side to stop sending
    // media.
    if (empty)
        return tcs;

    // An optional field is encoded only when marked as present, so filling multiplexCapability
    // without this call would have no effect on the wire.
    tcs.IncludeOptionalField(MultiplexCapabilityField);
    tcs.multiplexCapability.SetTag(H2250CapabilityAlternative, kTagClass);
    // Valid only after the tag on the line before has selected the H.2250 alternative.
    h245::H2250Capability& h2250 = *tcs.multiplexCapability.GetH2250Capability();
    h2250.maximumAudioDelayJitter.SetValue(Clamped(maximumAudioDelayJitter));
    // Each of the three multipoint capabilities gets one distribution entry, whose contents are
    // left as constructed.
    h2250.receiveMultipointCapability.mediaDistributionCapability.SetSize(1);
    h2250.transmitMultipointCapability.mediaDistributionCapability.SetSize(1);
    h2250.receiveAndTransmitMultipointCapability.mediaDistributionCapability.SetSize(1);
    // The capabilities write themselves into the message in place, so the set must already carry
    // its header fields and is complete afterwards.
    localCapabilities.BuildCapabilitySet(tcs);
    return tcs;
}

h245::TerminalCapabilitySetAck& H323ControlPDU::BuildTerminalCapabilitySetAck(unsigned sequenceNumber)
{
    return WithSequence(Inner<h245::TerminalCapabilitySetAck>(BuildResponse(TerminalCapabilitySetAck)), sequenceNumber);
}

h245::TerminalCapabilitySetReject& H323ControlPDU::BuildTerminalCapabilitySetReject(unsigned sequenceNumber,
                                                                                    unsigned cause)
{
    // The sequence number is that of the set being refused, which lets the sender match the answer
    // to its request.
    auto& reject = WithSequence(Inner<h245::TerminalCapabilitySetReject>(BuildResponse(TerminalCapabilitySetReject)),
                                sequenceNumber);
    reject.cause.SetTag(cause, kTagClass);
    return reject;
}

h245::OpenLogicalChannel& H323ControlPDU::BuildOpenLogicalChannel(unsigned channelNumber)
{
    // Only the channel number is filled in; the caller completes the channel parameters through
    // the returned reference.
    return ForChannel(Inner<h245::OpenLogicalChannel>(BuildRequest(e_openLogicalChannel)), channelNumber);
}

h245::CloseLogicalChannel& H323ControlPDU::BuildCloseLogicalChannel(unsigned channelNumber)
{
    auto& close = ForChannel(Inner<h245::CloseLogicalChannel>(BuildRequest(e_closeLogicalChannel)), channelNumber);
    close.source.SetTag(LcseSource, kTagClass);
    return close;
}

h245::RequestChannelClose& H323ControlPDU::BuildRequestChannelClose(unsigned channelNumber, unsigned reason)
{
    auto& request = ForChannel(Inner<h245::RequestChannelClose>(BuildRequest(e_requestChannelClose)), channelNumber);
    // Marks the extension field as present; without it the reason set below would be left out of
    // the encoding.
    request.IncludeOptionalField(RequestChannelCloseReasonField);
    request.reason.SetTag(reason, kTagClass);
    return request;
}

h245::OpenLogicalChannelAck& H323ControlPDU::BuildOpenLogicalChannelAck(unsigned channelNumber)
{
    return ForChannel(Inner<h245::OpenLogicalChannelAck>(BuildResponse(OpenLogicalChannelAck)), channelNumber);
}

h245::OpenLogicalChannelReject& H323ControlPDU::BuildOpenLogicalChannelReject(unsigned channelNumber, unsigned cause)
{
    auto& reject = ForChannel(Inner<h245::OpenLogicalChannelReject>(BuildResponse(OpenLogicalChannelReject)),
                              channelNumber);
    reject.cause.SetTag(cause, kTagClass);
    return reject;
}

h245::CloseLogicalChannelAck& H323ControlPDU::BuildCloseLogicalChannelAck(unsigned channelNumber)
{
    return ForChannel(Inner<h245::CloseLogicalChannelAck>(BuildResponse(CloseLogicalChannelAck)), channelNumber);
}

h245::RequestChannelCloseAck& H323ControlPDU::BuildRequestChannelCloseAck(unsigned channelNumber)
{
    return ForChannel(Inner<h245::RequestChannelCloseAck>(BuildResponse(RequestChannelCloseAck)), channelNumber);
}

h245::RequestChannelCloseReject& H323ControlPDU::BuildRequestChannelCloseReject(unsigned channelNumber)
{
    return ForChannel(Inner<h245::RequestChannelCloseReject>(BuildResponse(RequestChannelCloseReject)), channelNumber);
}

h245::RequestModeAck& H323ControlPDU::BuildRequestModeAck(unsigned sequenceNumber, unsigned response)
{
    auto& ack = WithSequence(Inner<h245::RequestModeAck>(BuildResponse(RequestModeAck)), sequenceNumber);
    // Selects which form of acceptance is reported; only the tag is set, with no further content.
    ack.response.SetTag(response, kTagClass);
    return ack;
}

h245::RequestModeReject& H323ControlPDU::BuildRequestModeReject(unsigned sequenceNumber, unsigned cause)
{
    auto& reject = WithSequence(Inner<h245::RequestModeReject>(BuildResponse(RequestModeReject)), sequenceNumber);
    reject.cause.SetTag(cause, kTagClass);
    return reject;
}

h245::RoundTripDelayResponse& H323ControlPDU::BuildRoundTripDelayResponse(unsigned sequenceNumber)
{
    // Must echo the sequence number of the request being answered, as that is how the requester
    // pairs the two and measures the delay.
    return WithSequence(Inner<h245::RoundTripDelayResponse>(BuildResponse(RoundTripDelayResponse)), sequenceNumber);
}

h245::RoundTripDelayRequest& H323ControlPDU::BuildRoundTripDelayRequest(unsigned sequenceNumber)
{
    return WithSequence(Inner<h245::RoundTripDelayRequest>(BuildRequest(e_roundTripDelayRequest)), sequenceNumber);
}

h245::OpenLogicalChannelConfirm& H323ControlPDU::BuildOpenLogicalChannelConfirm(unsigned channelNumber)
{
    return ForChannel(Inner<h245::OpenLogicalChannelConfirm>(BuildIndication(e_openLogicalChannelConfirm)),
                      channelNumber);
}

h245::RequestChannelCloseRelease& H323ControlPDU::BuildRequestChannelCloseRelease(unsigned channelNumber)
{
    return ForChannel(Inner<h245::RequestChannelCloseRelease>(BuildIndication(e_requestChannelCloseRelease)),
                      channelNumber);
}

// Wraps a copy of a received message in an indication, to tell its sender that it was not
// understood. The argument must be a different object from this PDU, because the first step retags
// this one before the argument is read.
h245::FunctionNotUnderstood& H323ControlPDU::BuildFunctionNotUnderstood(const h245::MultimediaSystemControlMessage& pdu)
{
    auto& notUnderstood = Inner<h245::FunctionNotUnderstood>(BuildIndication(e_functionNotUnderstood));
    // The alternatives of FunctionNotUnderstood are numbered as the first
    // three of the message itself.
    if (const h245::RequestMessage* request = pdu.GetRequestMessage()) {
        // A getter returns null unless its alternative is selected, so at most one branch runs.
        // The tag must be set first, so that the matching getter has an object to copy into. For a
        // command, the tag becomes 2 and the command body is copied.
        notUnderstood.SetTag(RequestKind, kTagClass);
        *notUnderstood.GetRequestMessage() = *request;
    } else if (const h245::ResponseMessage* response = pdu.GetResponseMessage()) {
        notUnderstood.SetTag(ResponseKind, kTagClass);
        *notUnderstood.GetResponseMessage() = *response;
    } else if (const h245::CommandMessage* command = pdu.GetCommandMessage()) {
        notUnderstood.SetTag(CommandKind, kTagClass);
        *notUnderstood.GetCommandMessage() = *command;
    }
    // An indication matches none of the branches, so no alternative is selected here for it;
    // callers should pass requests, responses or commands.
    return notUnderstood;
}

h245::EndSessionCommand& H323ControlPDU::BuildEndSessionCommand(unsigned alternative)
{
    auto& end = Inner<h245::EndSessionCommand>(BuildCommand(EndSessionCommandAlternative));
    // This is a third level of choice: the PDU tag is 2 for command, the command tag is 5, and the
    // argument selects the kind of session end.
    end.SetTag(alternative, kTagClass);
    return end;
}

}  // namespace h323
