#pragma once

#include "h245/MultimediaSystemControlMessage.h"

namespace h245 {
class CloseLogicalChannel;
class CloseLogicalChannelAck;
class CommandMessage;
class EndSessionCommand;
class FunctionNotUnderstood;
class IndicationMessage;
class MasterSlaveDetermination;
class MasterSlaveDeterminationAck;
class MasterSlaveDeterminationReject;
class OpenLogicalChannel;
class OpenLogicalChannelAck;
class OpenLogicalChannelConfirm;
class OpenLogicalChannelReject;
class RequestChannelClose;
class RequestChannelCloseAck;
class RequestChannelCloseReject;
class RequestChannelCloseRelease;
class RequestMessage;
class RequestModeAck;
class RequestModeReject;
class ResponseMessage;
class RoundTripDelayRequest;
class RoundTripDelayResponse;
class TerminalCapabilitySet;
class TerminalCapabilitySetAck;
class TerminalCapabilitySetReject;
}

namespace h323 {

class H323Capabilities;

// The H.245 message the stack sends on the control channel. Each builder
// selects the alternatives from the top down to one message (replacing the
// message the PDU held before), fills the fields the stack sets, leaves every
// other field as constructed and returns the message for the caller to fill.
// Numbers out of a field's range are clamped to it.
class H323ControlPDU : public h245::MultimediaSystemControlMessage {
public:
    H323ControlPDU();
    ~H323ControlPDU() override;

    h245::RequestMessage& BuildRequest(unsigned alternative);
    h245::ResponseMessage& BuildResponse(unsigned alternative);
    h245::CommandMessage& BuildCommand(unsigned alternative);
    h245::IndicationMessage& BuildIndication(unsigned alternative);

    h245::MasterSlaveDetermination& BuildMasterSlaveDetermination(unsigned terminalType, unsigned number);
    // The decision tells the peer its own role: slave when this side is master.
    h245::MasterSlaveDeterminationAck& BuildMasterSlaveDeterminationAck(bool isMaster);
    h245::MasterSlaveDeterminationReject& BuildMasterSlaveDeterminationReject(unsigned cause);
    // The protocol and, unless empty, the H.225.0 multiplex capability with the
    // given maximum audio delay jitter (ms) and the local table's entries and
    // descriptors.
    h245::TerminalCapabilitySet& BuildTerminalCapabilitySet(const H323Capabilities& localCapabilities,
                                                            unsigned maximumAudioDelayJitter,
                                                            unsigned sequenceNumber, bool empty);
    h245::TerminalCapabilitySetAck& BuildTerminalCapabilitySetAck(unsigned sequenceNumber);
    h245::TerminalCapabilitySetReject& BuildTerminalCapabilitySetReject(unsigned sequenceNumber, unsigned cause);
    h245::OpenLogicalChannel& BuildOpenLogicalChannel(unsigned channelNumber);
    h245::CloseLogicalChannel& BuildCloseLogicalChannel(unsigned channelNumber);
    h245::RequestChannelClose& BuildRequestChannelClose(unsigned channelNumber, unsigned reason);
    h245::OpenLogicalChannelAck& BuildOpenLogicalChannelAck(unsigned channelNumber);
    h245::OpenLogicalChannelReject& BuildOpenLogicalChannelReject(unsigned channelNumber, unsigned cause);
    h245::CloseLogicalChannelAck& BuildCloseLogicalChannelAck(unsigned channelNumber);
    h245::RequestChannelCloseAck& BuildRequestChannelCloseAck(unsigned channelNumber);
    // The cause stays as constructed: unspecified.
    h245::RequestChannelCloseReject& BuildRequestChannelCloseReject(unsigned channelNumber);
    h245::RequestModeAck& BuildRequestModeAck(unsigned sequenceNumber, unsigned response);
    h245::RequestModeReject& BuildRequestModeReject(unsigned sequenceNumber, unsigned cause);
    h245::RoundTripDelayResponse& BuildRoundTripDelayResponse(unsigned sequenceNumber);
    h245::RoundTripDelayRequest& BuildRoundTripDelayRequest(unsigned sequenceNumber);
    h245::OpenLogicalChannelConfirm& BuildOpenLogicalChannelConfirm(unsigned channelNumber);
    h245::RequestChannelCloseRelease& BuildRequestChannelCloseRelease(unsigned channelNumber);
    // Hands back a copy of a received request, response or command; for any
    // other message only the indication is selected.
    h245::FunctionNotUnderstood& BuildFunctionNotUnderstood(const h245::MultimediaSystemControlMessage& pdu);
    h245::EndSessionCommand& BuildEndSessionCommand(unsigned alternative);

    // Alternatives of the messages the builders select.
    enum Request { e_masterSlaveDetermination = 1, e_terminalCapabilitySet, e_openLogicalChannel,
                   e_closeLogicalChannel, e_requestChannelClose, e_requestMode = 8, e_roundTripDelayRequest };
    enum Indication { e_functionNotUnderstood = 1, e_masterSlaveDeterminationRelease,
                      e_terminalCapabilitySetRelease, e_openLogicalChannelConfirm, e_requestChannelCloseRelease,
                      e_requestModeRelease = 8 };
    // The EndSessionCommand a connection sends when its call ends.
    static constexpr unsigned EndSessionDisconnect = 1;
    // The causes and reasons the negotiators pass.
    static constexpr unsigned RequestChannelCloseNormal = 1;
};

}  // namespace h323
