/*
 * Builds H.245 control messages field by field and pairs each builder with its expected aligned
 * PER octets in one table. A builder starts from an empty message, picks the message kind and
 * alternative through Select or one of its four wrappers, fills the body through the reference it
 * gets back, and returns the message by value. Selection comes before filling at each level,
 * because the body to fill belongs to the selected alternative. Whatever a builder leaves alone
 * keeps its constructed value, and that value is part of the expected octets too. Nothing mutable
 * is shared between builders, so they can run in any order and repeatedly.
 */
#pragma once

// The known messages of the main road, built through the classes as the call
// stack fills them (each nested CHOICE selected by the caller), with the
// octets they encode to, so that a change of the encoding shows as a changed
// fixture. The unit tests and the tshark tests share them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "h245/AudioCapability.h"
#include "h245/AudioCapability_g7231.h"
#include "h245/AudioMode.h"
#include "h245/Capability.h"
#include "h245/CapabilityDescriptor.h"
#include "h245/CapabilityTableEntry.h"
#include "h245/CommandMessage.h"
#include "h245/CommunicationModeCommand.h"
#include "h245/CommunicationModeTableEntry.h"
#include "h245/ConferenceRequest.h"
#include "h245/ConferenceResponse.h"
#include "h245/ConferenceResponse_passwordResponse.h"
#include "h245/EndSessionCommand.h"
#include "h245/FlowControlCommand.h"
#include "h245/FunctionNotUnderstood.h"
#include "h245/H2250Capability.h"
#include "h245/H2250LogicalChannelAckParameters.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/H261VideoCapability.h"
#include "h245/H263VideoCapability.h"
#include "h245/IndicationMessage.h"
#include "h245/LogicalChannelRateRequest.h"
#include "h245/MaintenanceLoopRequest.h"
#include "h245/MasterSlaveDetermination.h"
#include "h245/MasterSlaveDeterminationAck.h"
#include "h245/MiscellaneousCommand.h"
#include "h245/ModeElement.h"
#include "h245/MultimediaSystemControlMessage.h"
#include "h245/MultiplexCapability.h"
#include "h245/MultiplexElement.h"
#include "h245/MultiplexEntryDescriptor.h"
#include "h245/MultiplexEntrySend.h"
#include "h245/MultiplexEntrySendAck.h"
#include "h245/NewATMVCCommand.h"
#include "h245/NewATMVCCommand_aal_aal5.h"
#include "h245/NonStandardIdentifier_h221NonStandard.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/RemoteMCRequest.h"
#include "h245/RequestMessage.h"
#include "h245/RequestMode.h"
#include "h245/ResponseMessage.h"
#include "h245/RoundTripDelayRequest.h"
#include "h245/TerminalCapabilitySet.h"
#include "h245/TerminalCapabilitySetAck.h"
#include "h245/TransportAddress.h"
#include "h245/UnicastAddress.h"
#include "h245/UnicastAddress_iPAddress.h"
#include "h245/UserInputIndication.h"
#include "h245/UserInputIndication_signal.h"
#include "h245/VendorIdentification.h"
#include "h245/VideoCapability.h"
#include "x691/GeneralString.h"
#include "x691/Integer.h"

namespace h245::fixtures {

using Bytes = std::vector<std::uint8_t>;

// Encodes as length 06 and then 00 08 81 75 00 03: the first two arcs fold into one octet, and 245
// takes two (1 x 128 + 117).
inline constexpr const char* kProtocol = "0.0.8.245.0.3";
inline constexpr std::uint8_t kHost[4] = {192, 168, 0, 1};
// Goes with the alternative's index into every SetTag call here, so the index alone tells
// selections apart.
inline constexpr auto kTag = x691::DefaultTagClass;

// Fills an address in place; the caller must have included the optional field that holds it, as
// the channel builders do with IncludeOptionalField.
inline void SetIpAddress(TransportAddress& address, int port)
{
    // Two choices are nested here, and each getter is called only after its own level is selected,
    // since it hands out the object of the chosen alternative.
    address.SetTag(0, kTag);
    auto& unicast = *address.GetUnicastAddress();
    unicast.SetTag(0, kTag);
    auto& ip = *unicast.GetUnicastAddress_iPAddress();
    ip.network.SetValue(kHost, 4);
    // The port goes out as two plain octets after the four of the host: 5001 is 13 89, 5000 is 13
    // 88.
    ip.tsapIdentifier.SetValue(port);
}

// Shared by capability tables, channel data types and communication modes, which all hold the same
// AudioCapability type. The frame count is encoded less its lower bound of 1, so 20 frames appear
// as 13 hex.
inline void SetG711Ulaw(AudioCapability& audio, int frames)
{
    audio.SetTag(3, kTag);
    static_cast<x691::Integer&>(*audio.GetObject()).SetValue(frames);
}

// The message's body of kind `kind` (request, response, command, indication)
// with its alternative `index` selected.
template <typename Body>
inline Body& Select(MultimediaSystemControlMessage& message, unsigned kind, unsigned index)
{
    // The outer selection creates the body that the inner one then works on, so the two cannot be
    // swapped.
    message.SetTag(kind, kTag);
    // The cast is unchecked: Body must be the class that belongs to `kind`. The four wrappers
    // below fix that pairing, so prefer them to calling Select directly. The reference points into
    // `message` and is valid only as long as that selection stands.
    auto& body = static_cast<Body&>(*message.GetObject());
    body.SetTag(index, kTag);
    return body;
}

// Indexes up to 10 are root alternatives and fit in the first octet: 1 gives 01, 9 gives 09.
// Higher ones are extensions, encoded with an extension bit and a length before the body: 12 gives
// 10 20 and then the length, 14 gives 10 60.
inline RequestMessage& Request(MultimediaSystemControlMessage& message, unsigned index)
{
    return Select<RequestMessage>(message, 0, index);
}

// The root index takes five bits and so runs into the second octet: alternative 3 gives 21 80,
// alternative 10 gives 25 00. Alternative 20 is an extension, 30 20 followed by a length.
inline ResponseMessage& Response(MultimediaSystemControlMessage& message, unsigned index)
{
    return Select<ResponseMessage>(message, 1, index);
}

// The root index takes three bits: 5 gives 4A, 6 gives 4C. From 7 on the alternatives are
// extensions with a length before the body: 7 gives 50 00, 10 gives 50 60.
inline CommandMessage& Command(MultimediaSystemControlMessage& message, unsigned index)
{
    return Select<CommandMessage>(message, 2, index);
}

// The root index takes four bits, so 1 gives 61 and 13 gives 6D; 17 is an extension, 70 60
// followed by a length.
inline IndicationMessage& Indication(MultimediaSystemControlMessage& message, unsigned index)
{
    return Select<IndicationMessage>(message, 3, index);
}

// Master-slave determination, terminal type 50, status determination number 7.
inline MultimediaSystemControlMessage MasterSlaveDetermination()
{
    MultimediaSystemControlMessage message;
    auto& msd = *Request(message, 1).GetMasterSlaveDetermination();
    msd.terminalType.SetValue(50);
    // A range this wide is sent with its own length, so 7 takes one octet (07) after the length
    // bits rather than three.
    msd.statusDeterminationNumber.SetValue(7);
    return message;
}

// Its acknowledgement: the peer is master, this side slave.
inline MultimediaSystemControlMessage MasterSlaveDeterminationAck()
{
    MultimediaSystemControlMessage message;
    Response(message, 1).GetMasterSlaveDeterminationAck()->decision.SetTag(1, kTag);
    return message;
}

// A capability set as every one starts: request 2, number 1, the protocol.
inline TerminalCapabilitySet& CapabilitySet(MultimediaSystemControlMessage& message)
{
    // The helpers that name the class TerminalCapabilitySet must stay above the builder of the
    // same name: once that function is declared, the bare name in this namespace means the
    // function, and the class needs the h245:: prefix.
    auto& tcs = *Request(message, 2).GetTerminalCapabilitySet();
    tcs.sequenceNumber.SetValue(1);
    tcs.protocolIdentifier.SetValue(kProtocol);
    return tcs;
}

// Entry `at` of the table, numbered, with its capability alternative selected.
inline Capability& TableEntry(TerminalCapabilitySet& tcs, std::size_t at, int number, unsigned alternative)
{
    // `at` is the zero-based position and must lie within the table's size; `number` is the entry
    // number that descriptors refer to. A new table already has one entry, so only a caller that
    // fills position 1 has to call SetSize first.
    auto& entry = static_cast<CapabilityTableEntry&>(tcs.capabilityTable[at]);
    entry.capabilityTableEntryNumber.SetValue(number);
    // The capability is optional within an entry; without this the selected alternative would not
    // be encoded. Its presence bit is the 80 before the entry number, which is sent less 1: entry
    // 2 is 00 01.
    entry.IncludeOptionalField(0);
    entry.capability.SetTag(alternative, kTag);
    return entry.capability;
}

// Descriptor 1: entry 1 and entry 2 at once.
inline void OfferEntriesOneAndTwo(TerminalCapabilitySet& tcs)
{
    // Optional fields of the set are 0 multiplexCapability, 1 capabilityTable, 2
    // capabilityDescriptors. Their presence bits follow the extension bit: 1 and 2 give 30, all
    // three give 70, the table alone gives 20.
    tcs.IncludeOptionalField(2);
    auto& descriptor = static_cast<CapabilityDescriptor&>(tcs.capabilityDescriptors[0]);
    descriptor.capabilityDescriptorNumber.SetValue(1);
    descriptor.IncludeOptionalField(0);
    // Each member of simultaneousCapabilities is a list of alternatives of which one may be used
    // at a time; two members therefore mean two capabilities together, whereas two numbers in one
    // member would mean either of them.
    descriptor.simultaneousCapabilities.SetSize(2);
    // Only the second list is written. The first keeps its constructed single number 1, which is
    // how entry 1 gets in: the octets end 00 00 00 for it and 00 00 01 for entry 2.
    static_cast<x691::Integer&>(static_cast<x691::Array&>(descriptor.simultaneousCapabilities[1])[0]).SetValue(2);
}

// Capability set 1: entry 1 receives G.711 u-law in 20 frames, entry 2 H.261
// video (QCIF at MPI 1, 600 x 100 bit/s); descriptor 1 offers both at once.
inline MultimediaSystemControlMessage TerminalCapabilitySet()
{
    MultimediaSystemControlMessage message;
    auto& tcs = CapabilitySet(message);
    tcs.IncludeOptionalField(1);
    // Needed before position 1 is touched. The count is encoded less 1, so two entries appear as
    // 01.
    tcs.capabilityTable.SetSize(2);
    SetG711Ulaw(*TableEntry(tcs, 0, 1, 4).GetAudioCapability(), 20);
    auto& videoCapability = *TableEntry(tcs, 1, 2, 1).GetVideoCapability();
    videoCapability.SetTag(1, kTag);
    auto& h261 = static_cast<H261VideoCapability&>(*videoCapability.GetObject());
    // Field 0 is qcifMPI in H.261, but field 1 in H.263, where a smaller picture format comes
    // first.
    h261.IncludeOptionalField(0);
    h261.qcifMPI.SetValue(1);
    // In units of 100 bit/s and encoded less 1: 600 becomes 599, octets 02 57.
    h261.maxBitRate.SetValue(600);
    OfferEntriesOneAndTwo(tcs);
    return message;
}

// Repeats the sequence number 1 that CapabilitySet gives its requests, which is how an answer is
// matched to its request.
inline MultimediaSystemControlMessage TerminalCapabilitySetAck()
{
    MultimediaSystemControlMessage message;
    Response(message, 3).GetTerminalCapabilitySetAck()->sequenceNumber.SetValue(1);
    return message;
}

// Channel 1 sends G.711 u-law in 20 frames in H.225.0 session 1, its RTCP at
// 192.168.0.1:5001.
inline MultimediaSystemControlMessage OpenLogicalChannel()
{
    MultimediaSystemControlMessage message;
    auto& olc = *Request(message, 3).GetOpenLogicalChannel();
    olc.forwardLogicalChannelNumber.SetValue(1);
    auto& forward = olc.forwardLogicalChannelParameters;
    // Alternative 3 of the data type is audio; inside it SetG711Ulaw selects alternative 3 of the
    // audio choice, an unrelated index.
    forward.dataType.SetTag(3, kTag);
    SetG711Ulaw(*forward.dataType.GetAudioCapability(), 20);
    // The first extension of this choice, so the H.225.0 parameters travel as 80, a length of 0A
    // and ten octets of content.
    forward.multiplexParameters.SetTag(3, kTag);
    auto& h2250 = *forward.multiplexParameters.GetH2250LogicalChannelParameters();
    h2250.sessionID.SetValue(1);
    // Field 4 is mediaControlChannel here, while the acknowledgement has it as field 3. The
    // session number is mandatory here and needs no such call, but is optional there.
    h2250.IncludeOptionalField(4);
    SetIpAddress(h2250.mediaControlChannel, 5001);
    return message;
}

// The peer takes channel 1 and receives RTP at 192.168.0.1:5000, RTCP at 5001.
inline MultimediaSystemControlMessage OpenLogicalChannelAck()
{
    MultimediaSystemControlMessage message;
    auto& ack = *Response(message, 5).GetOpenLogicalChannelAck();
    ack.forwardLogicalChannelNumber.SetValue(1);
    // Optional fields are numbered through root and extensions alike: 0 is
    // reverseLogicalChannelParameters, 1 separateStack, 2 this one.
    ack.IncludeOptionalField(2);
    ack.forwardMultiplexAckParameters.SetTag(0, kTag);
    auto& h2250 = *ack.forwardMultiplexAckParameters.GetH2250LogicalChannelAckParameters();
    h2250.IncludeOptionalField(1);
    h2250.sessionID.SetValue(1);
    h2250.IncludeOptionalField(2);
    SetIpAddress(h2250.mediaChannel, 5000);
    // Fields 1, 2 and 3 present give the bits 0111 within the octet 5C that opens these
    // parameters.
    h2250.IncludeOptionalField(3);
    SetIpAddress(h2250.mediaControlChannel, 5001);
    return message;
}

// Ends the session with the alternative disconnect, which carries no value, so selecting it
// completes the message: 4A 40.
inline MultimediaSystemControlMessage EndSessionDisconnect()
{
    MultimediaSystemControlMessage message;
    Command(message, 5).GetEndSessionCommand()->SetTag(1, kTag);
    return message;
}

// G.723.1 as the call stack writes it: alternative g7231, frames per packet
// and silence suppression.
inline void SetG7231(AudioCapability& audio, int frames, bool silenceSuppression)
{
    audio.SetTag(8, kTag);
    auto& g7231 = *audio.GetAudioCapability_g7231();
    // Encoded less 1: 8 frames appear as 07, 1 frame as 00.
    g7231.maxAl_sduAudioFrames.SetValue(frames);
    g7231.silenceSuppression.SetValue(silenceSuppression);
}

// Capability set 1 with one entry: receive G.723.1, 8 frames, no silence
// suppression.
inline MultimediaSystemControlMessage TerminalCapabilitySetG7231()
{
    MultimediaSystemControlMessage message;
    auto& tcs = CapabilitySet(message);
    tcs.IncludeOptionalField(1);
    // No SetSize is needed, as the constructed table holds exactly the one entry used; its count
    // is the 00 before the entry's 80.
    SetG7231(*TableEntry(tcs, 0, 1, 4).GetAudioCapability(), 8, false);
    return message;
}

// The set the call stack sends for a conference: the H.225.0 multiplex
// capability (audio delay jitter 60, one media distribution capability in each
// of the three multipoint capabilities, everything else as constructed),
// entry 1 receive G.723.1 (1 frame), entry 2 receive H.263 QCIF at MPI 1 and
// 850 x 100 bit/s, and descriptor 1 offering both at once.
inline MultimediaSystemControlMessage TerminalCapabilitySetH2250()
{
    MultimediaSystemControlMessage message;
    auto& tcs = CapabilitySet(message);
    tcs.IncludeOptionalField(0);
    // Alternative 4 is the first extension of the multiplex choice, hence 80 and a length of 13
    // hex (19 octets) in front of the H.225.0 capability.
    tcs.multiplexCapability.SetTag(4, kTag);
    auto& h2250 = *tcs.multiplexCapability.GetH2250Capability();
    h2250.maximumAudioDelayJitter.SetValue(60);
    // The elements themselves stay as constructed; what the three sizes add is a count of 01 in
    // each multipoint capability.
    h2250.receiveMultipointCapability.mediaDistributionCapability.SetSize(1);
    h2250.transmitMultipointCapability.mediaDistributionCapability.SetSize(1);
    h2250.receiveAndTransmitMultipointCapability.mediaDistributionCapability.SetSize(1);
    tcs.IncludeOptionalField(1);
    tcs.capabilityTable.SetSize(2);
    SetG7231(*TableEntry(tcs, 0, 1, 4).GetAudioCapability(), 1, false);
    auto& videoCapability = *TableEntry(tcs, 1, 2, 1).GetVideoCapability();
    videoCapability.SetTag(3, kTag);
    auto& h263 = *videoCapability.GetH263VideoCapability();
    h263.IncludeOptionalField(1);
    h263.qcifMPI.SetValue(1);
    // Encoded less 1: 850 becomes 849, octets 03 51. The range exceeds 16 bits, so a length goes
    // before them, unlike H.261's rate.
    h263.maxBitRate.SetValue(850);
    OfferEntriesOneAndTwo(tcs);
    return message;
}

// Multiplex table entry 1 of sequence 1 accepted.
inline MultimediaSystemControlMessage MultiplexEntrySendAck()
{
    MultimediaSystemControlMessage message;
    // The prefix is required: the function being defined has the same name and hides the class.
    // The accepted entry number is left at its constructed 1, the lowest value allowed.
    static_cast<h245::MultiplexEntrySendAck&>(*Response(message, 10).GetObject()).sequenceNumber.SetValue(1);
    return message;
}

// One leaf of a multiplex pattern: `channel` goes out as it is, `repeat` less 1, so channel 1
// repeated twice is 00 01 and later 00 01 again. `repeat` must be at least 1.
inline void SetElement(MultiplexElement& element, int channel, int repeat)
{
    element.type.SetTag(0, kTag);
    static_cast<x691::Integer&>(*element.type.GetObject()).SetValue(channel);
    element.repeatCount.SetTag(0, kTag);
    static_cast<x691::Integer&>(*element.repeatCount.GetObject()).SetValue(repeat);
}

// Sequence 2 sends entry 1: a sub-list of one octet of channel 0 and two of
// channel 1, repeated until the closing flag.
inline MultimediaSystemControlMessage MultiplexEntrySend()
{
    MultimediaSystemControlMessage message;
    auto& send = static_cast<h245::MultiplexEntrySend&>(*Request(message, 6).GetObject());
    send.sequenceNumber.SetValue(2);
    auto& descriptor = static_cast<MultiplexEntryDescriptor&>(send.multiplexEntryDescriptors[0]);
    descriptor.IncludeOptionalField(0);
    auto& outer = static_cast<MultiplexElement&>(descriptor.elementList[0]);
    outer.type.SetTag(1, kTag);
    // A sub-list has at least two elements, and a new one is constructed with them, so both
    // positions can be filled without SetSize.
    auto& inner = static_cast<x691::Array&>(*outer.type.GetObject());
    SetElement(static_cast<MultiplexElement&>(inner[0]), 0, 1);
    SetElement(static_cast<MultiplexElement&>(inner[1]), 1, 2);
    // Alternative 1, repeat until the closing flag, has no count to set; it is the top bit of the
    // final 80.
    outer.repeatCount.SetTag(1, kTag);
    return message;
}

// Virtual channel 7 of 1000 (x 64 kbit/s) on AAL5 with SDUs up to 1500 octets
// both ways, without multiplex, the reverse channel at 500.
inline MultimediaSystemControlMessage NewATMVCCommand()
{
    MultimediaSystemControlMessage message;
    auto& vc = static_cast<h245::NewATMVCCommand&>(*Command(message, 10).GetObject());
    vc.resourceID.SetValue(7);
    // Both bit rates are encoded less 1 (1000 as 03 E7, 500 as 01 F3), while the SDU sizes start
    // from 0 and stay as they are (1500 as 05 DC).
    vc.bitRate.SetValue(1000);
    vc.aal.SetTag(1, kTag);
    auto& aal5 = static_cast<NewATMVCCommand_aal_aal5&>(*vc.aal.GetObject());
    aal5.forwardMaximumSDUSize.SetValue(1500);
    aal5.backwardMaximumSDUSize.SetValue(1500);
    vc.multiplex.SetTag(0, kTag);
    vc.reverseParameters.bitRate.SetValue(500);
    vc.reverseParameters.multiplex.SetTag(0, kTag);
    return message;
}

// Delay measurement with sequence number 5.
inline MultimediaSystemControlMessage RoundTripDelayRequest()
{
    MultimediaSystemControlMessage message;
    Request(message, 9).GetRoundTripDelayRequest()->sequenceNumber.SetValue(5);
    return message;
}

// The command has no fields to fill, so selecting it is the whole job and the returned reference
// is dropped; the message is the single octet 42.
inline MultimediaSystemControlMessage MaintenanceLoopOffCommand()
{
    MultimediaSystemControlMessage message;
    Command(message, 1);
    return message;
}

// The remote multipoint controller is to deactivate: selecting remoteMCRequest
// leaves the inner choice at index 15, so the caller selects deActivate.
inline MultimediaSystemControlMessage RemoteMCDeActivate()
{
    MultimediaSystemControlMessage message;
    auto& conference = static_cast<ConferenceRequest&>(*Request(message, 12).GetObject());
    conference.SetTag(15, kTag);
    // Both choices are extensions, or lie within one, so lengths nest: 03 covers 87 01 40, and 01
    // covers the final 40, which holds index 2.
    conference.GetObject()->SetTag(2, kTag);
    return message;
}

// Request mode 3: one description whose one element asks for G.711 u-law.
inline MultimediaSystemControlMessage RequestModeG711Ulaw()
{
    MultimediaSystemControlMessage message;
    auto& request = *Request(message, 8).GetRequestMode();
    request.sequenceNumber.SetValue(3);
    // Two list levels: the first index picks a mode description, the second an element in it. Both
    // lists are constructed with one member.
    auto& element = static_cast<ModeElement&>(static_cast<x691::Array&>(request.requestedModes[0])[0]);
    element.type.SetTag(2, kTag);
    // This is an AudioMode, not an AudioCapability: its alternative 3 has no frame count, so
    // SetG711Ulaw does not apply and the octets stop at 08 60.
    element.type.GetObject()->SetTag(3, kTag);
    return message;
}

// Terminal 2 of MCU 1 answers with the one-octet password "7".
inline MultimediaSystemControlMessage PasswordResponse()
{
    MultimediaSystemControlMessage message;
    auto& conference = static_cast<ConferenceResponse&>(*Response(message, 20).GetObject());
    conference.SetTag(3, kTag);
    auto& answer = static_cast<ConferenceResponse_passwordResponse&>(*conference.GetObject());
    answer.terminalLabel.mcuNumber.SetValue(1);
    answer.terminalLabel.terminalNumber.SetValue(2);
    answer.password.SetValue("7");
    return message;
}

// One communication mode: session 1, "audio", G.711 u-law in 20 frames.
inline MultimediaSystemControlMessage CommunicationModeCommand()
{
    MultimediaSystemControlMessage message;
    auto& command = static_cast<h245::CommunicationModeCommand&>(*Command(message, 7).GetObject());
    auto& entry = static_cast<CommunicationModeTableEntry&>(command.communicationModeTable[0]);
    entry.sessionID.SetValue(1);
    // Encoded with two octets per character: "audio" becomes 00 61 00 75 00 64 00 69 00 6F.
    entry.sessionDescription = "audio";
    // Audio is alternative 1 in this data type, but 3 in the one of a logical channel.
    entry.dataType.SetTag(1, kTag);
    SetG711Ulaw(static_cast<AudioCapability&>(*entry.dataType.GetObject()), 20);
    return message;
}

// The peer is to send a whole new picture on channel 2.
inline MultimediaSystemControlMessage VideoFastUpdatePicture()
{
    MultimediaSystemControlMessage message;
    auto& command = *Command(message, 6).GetMiscellaneousCommand();
    // Logical channel numbers here start at 1 and are encoded less 1, so channel 2 is 00 01.
    command.logicalChannelNumber.SetValue(2);
    command.type.SetTag(5, kTag);
    return message;
}

// Channel 2 is to send at most 640 x 100 bit/s.
inline MultimediaSystemControlMessage FlowControlCommand()
{
    MultimediaSystemControlMessage message;
    auto& command = *Command(message, 4).GetFlowControlCommand();
    command.scope.SetTag(0, kTag);
    command.scope.GetLogicalChannelNumber()->SetValue(2);
    command.restriction.SetTag(0, kTag);
    // This range starts at 0, so the rate is not shifted: 640 is 02 80.
    static_cast<x691::Integer&>(*command.restriction.GetObject()).SetValue(640);
    return message;
}

// User input of the alternative `index`.
inline UserInputIndication& UserInput(MultimediaSystemControlMessage& message, unsigned index)
{
    auto& input = static_cast<UserInputIndication&>(*Indication(message, 13).GetObject());
    input.SetTag(index, kTag);
    return input;
}

// The user pressed 5, sent as text.
inline MultimediaSystemControlMessage UserInputAlphanumeric()
{
    MultimediaSystemControlMessage message;
    static_cast<x691::GeneralString&>(*UserInput(message, 1).GetObject()).SetValue("5");
    return message;
}

// The user pressed # for 250 ms, sent as a signal.
inline MultimediaSystemControlMessage UserInputSignal()
{
    MultimediaSystemControlMessage message;
    // An extension alternative, 81 and a length of 04, whereas the text form above is in the root.
    auto& signal = *UserInput(message, 3).GetUserInputIndication_signal();
    signal.signalType.SetValue("#");
    signal.IncludeOptionalField(0);
    // In milliseconds and encoded less 1: 250 becomes F9. Field 0 must be included, or the
    // duration is left out of the encoding.
    signal.duration.SetValue(250);
    return message;
}

// A maintenance loop request for the whole system handed back as not
// understood.
inline MultimediaSystemControlMessage FunctionNotUnderstoodRequest()
{
    MultimediaSystemControlMessage message;
    auto& notUnderstood = static_cast<FunctionNotUnderstood&>(*Indication(message, 1).GetObject());
    notUnderstood.SetTag(0, kTag);
    // The returned request is a bare RequestMessage with no outer message around it, so Request
    // cannot be used and its alternative is selected directly.
    auto& request = *notUnderstood.GetRequestMessage();
    request.SetTag(10, kTag);
    static_cast<MaintenanceLoopRequest&>(*request.GetObject()).type.SetTag(0, kTag);
    return message;
}

// Product "Zarno" version "1.0" of the H.221 manufacturer 181/0/21324.
inline MultimediaSystemControlMessage VendorIdentification()
{
    MultimediaSystemControlMessage message;
    auto& vendor = static_cast<h245::VendorIdentification&>(*Indication(message, 17).GetObject());
    vendor.vendor.SetTag(1, kTag);
    auto& h221 = static_cast<NonStandardIdentifier_h221NonStandard&>(*vendor.vendor.GetObject());
    h221.t35CountryCode.SetValue(181);
    // Two octets, 53 4C. The country extension between them and the country code is left as
    // constructed, the 00 after B5.
    h221.manufacturerCode.SetValue(21324);
    vendor.IncludeOptionalField(0);
    vendor.productNumber.SetValue("Zarno");
    vendor.IncludeOptionalField(1);
    vendor.versionNumber.SetValue("1.0");
    return message;
}

// Sequence 1 asks that channel 2 carry at most 6400 x 100 bit/s.
inline MultimediaSystemControlMessage LogicalChannelRateRequest()
{
    MultimediaSystemControlMessage message;
    auto& rate = static_cast<h245::LogicalChannelRateRequest&>(*Request(message, 14).GetObject());
    rate.sequenceNumber.SetValue(1);
    rate.logicalChannelNumber.SetValue(2);
    // Starts from 0, so 6400 is sent unshifted as 19 00 with a length before it.
    rate.maximumBitRate.SetValue(6400);
    return message;
}

// One row of the table. Holding the builder rather than a built message gives each test a fresh
// object that it may change freely.
struct KnownMessage {
    const char* name;
    // A plain function pointer, so a builder must take no arguments; variants need a function of
    // their own.
    MultimediaSystemControlMessage (*build)();
    // The complete message, from the octet with the outer choice to the last padded one.
    Bytes octets;
};

// The table is made on the first call and lives until the program ends, so the reference may be
// kept. As the function is inline, all files that include it share one table. A new builder takes
// effect only once it has a row here.
inline const std::vector<KnownMessage>& KnownMessages()
{
    static const std::vector<KnownMessage> messages = {
        {"MasterSlaveDetermination", MasterSlaveDetermination, {0x01, 0x00, 0x32, 0x00, 0x07}},
        {"MasterSlaveDeterminationAck", MasterSlaveDeterminationAck,
         {0x20, 0xA0}},
        {"TerminalCapabilitySet", TerminalCapabilitySet,
         {0x02, 0x30, 0x01, 0x06, 0x00, 0x08, 0x81, 0x75, 0x00, 0x03, 0x01, 0x80, 0x00, 0x00, 0x20, 0xC0, 0x13, 0x80, 0x00, 0x01, 0x08, 0xE0, 0x02, 0x57, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"TerminalCapabilitySetAck", TerminalCapabilitySetAck,
         {0x21, 0x80, 0x01}},
        {"OpenLogicalChannel", OpenLogicalChannel,
         {0x03, 0x00, 0x00, 0x00, 0x0C, 0x60, 0x13, 0x80, 0x0A, 0x04, 0x00, 0x01, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x13, 0x89}},
        {"OpenLogicalChannelAck", OpenLogicalChannelAck,
         {0x22, 0xC0, 0x00, 0x00, 0x02, 0x80, 0x13, 0x5C, 0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x13, 0x88, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x13, 0x89, 0x01, 0x01, 0x00}},
        {"EndSessionDisconnect", EndSessionDisconnect,
         {0x4A, 0x40}},
        {"TerminalCapabilitySetG7231", TerminalCapabilitySetG7231,
         {0x02, 0x20, 0x01, 0x06, 0x00, 0x08, 0x81, 0x75, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0x22, 0x00, 0x07, 0x00}},
        {"TerminalCapabilitySetH2250", TerminalCapabilitySetH2250,
         {0x02, 0x70, 0x01, 0x06, 0x00, 0x08, 0x81, 0x75, 0x00, 0x03, 0x80, 0x13, 0x80, 0x00, 0x3C, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0C, 0xC0, 0x01, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x00, 0x22, 0x00, 0x00, 0x40, 0x00, 0x01, 0x09, 0xD0, 0x01, 0x03, 0x51, 0x00, 0x50, 0x40, 0x01, 0x00, 0x00, 0x80, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"MultiplexEntrySendAck", MultiplexEntrySendAck, {0x25, 0x00, 0x01, 0x00}},
        {"MultiplexEntrySend", MultiplexEntrySend,
         {0x06, 0x00, 0x02, 0x08, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x80}},
        {"NewATMVCCommand", NewATMVCCommand,
         {0x50, 0x60, 0x0E, 0x00, 0x00, 0x07, 0x03, 0xE7, 0x10, 0x05, 0xDC, 0x05, 0xDC, 0x00, 0x01, 0xF3, 0x00}},
        {"RoundTripDelayRequest", RoundTripDelayRequest, {0x09, 0x00, 0x05}},
        {"MaintenanceLoopOffCommand", MaintenanceLoopOffCommand, {0x42}},
        {"RemoteMCDeActivate", RemoteMCDeActivate, {0x10, 0x20, 0x03, 0x87, 0x01, 0x40}},
        {"RequestModeG711Ulaw", RequestModeG711Ulaw, {0x08, 0x00, 0x03, 0x00, 0x00, 0x08, 0x60}},
        {"PasswordResponse", PasswordResponse, {0x30, 0x20, 0x05, 0x30, 0x04, 0x08, 0x00, 0x37}},
        {"CommunicationModeCommand", CommunicationModeCommand,
         {0x50, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x61, 0x00, 0x75, 0x00, 0x64, 0x00, 0x69, 0x00, 0x6F, 0x23, 0x13}},
        {"VideoFastUpdatePicture", VideoFastUpdatePicture, {0x4C, 0x00, 0x01, 0x28}},
        {"UserInputAlphanumeric", UserInputAlphanumeric, {0x6D, 0x40, 0x01, 0x35}},
        {"UserInputSignal", UserInputSignal, {0x6D, 0x81, 0x04, 0x44, 0x60, 0x00, 0xF9}},
        {"FlowControlCommand", FlowControlCommand, {0x48, 0x00, 0x00, 0x01, 0x20, 0x02, 0x80}},
        {"FunctionNotUnderstoodRequest", FunctionNotUnderstoodRequest, {0x61, 0x14, 0x00}},
        {"VendorIdentification", VendorIdentification,
         {0x70, 0x60, 0x0F, 0x70, 0xB5, 0x00, 0x53, 0x4C, 0x04, 0x5A, 0x61, 0x72, 0x6E, 0x6F, 0x02, 0x31, 0x2E, 0x30}},
        {"LogicalChannelRateRequest", LogicalChannelRateRequest,
         {0x10, 0x60, 0x07, 0x00, 0x01, 0x00, 0x01, 0x40, 0x19, 0x00}},
    };
    return messages;
}

}  // namespace h245::fixtures
