// The mode-request, round-trip, maintenance-loop, communication-mode and
// conference types: the bits their choices and constraints give, the lists a
// new value already holds, what a selected alternative creates, values the
// encoder refuses, and the trace of the round-trip delay bodies.
#include <gtest/gtest.h>

#include <memory>

#include "h245/AudioCapability.h"
#include "h245/AudioMode.h"
#include "h245/AudioMode_g7231.h"
#include "h245/CommunicationModeCommand.h"
#include "h245/CommunicationModeRequest.h"
#include "h245/CommunicationModeResponse.h"
#include "h245/CommunicationModeTableEntry.h"
#include "h245/ConferenceRequest.h"
#include "h245/ConferenceRequest_requestTerminalCertificate.h"
#include "h245/ConferenceResponse.h"
#include "h245/ConferenceResponse_makeMeChairResponse.h"
#include "h245/GSMAudioCapability.h"
#include "h245/H261VideoMode_resolution.h"
#include "h245/IS11172VideoMode.h"
#include "h245/IS13818AudioMode_multichannelType.h"
#include "h245/MaintenanceLoopOffCommand.h"
#include "h245/MaintenanceLoopReject_cause.h"
#include "h245/MaintenanceLoopRequest_type.h"
#include "h245/McuNumber.h"
#include "h245/ModeDescription.h"
#include "h245/ModeElement.h"
#include "h245/RemoteMCRequest.h"
#include "h245/RequestAllTerminalIDsResponse.h"
#include "h245/RequestMode.h"
#include "h245/RequestModeAck_response.h"
#include "h245/RequestModeRelease.h"
#include "h245/RoundTripDelayRequest.h"
#include "h245/RoundTripDelayResponse.h"
#include "h245/TerminalLabel.h"
#include "h245/TerminalNumber.h"
#include "x691/Integer.h"
#include "x691/Null.h"

#include "TypeChecks.h"

namespace h245 {
namespace {

using namespace testing;

// Selects an alternative and hands back the object it creates, still held by the choice. The index
// must be one that creates an object, since the pointer is dereferenced unchecked; an object of
// another class makes the reference cast throw std::bad_cast. Another SetTag on the choice
// replaces the object, so the reference must not be used after it.
template <typename T>
T& Selected(x691::Choice& choice, unsigned index)
{
    choice.SetTag(index, kTag);
    return dynamic_cast<T&>(*choice.GetObject());
}

TEST(ModeTypes, RoundTripDelayPrintsItsSequenceNumber)
{
    RoundTripDelayRequest request;
    request.sequenceNumber.SetValue(5);
    RoundTripDelayResponse response;
    response.sequenceNumber.SetValue(200);
    const std::string brace = Blanks(9);
    const std::string field = Blanks(11) + "sequenceNumber = ";
    // The request is printed onto a text holding "dropped", which the expected text lacks:
    // printing such a body replaces earlier text, where NetworkAccessParameters in the multiplex
    // tests appends. The body opens on a new line, with braces at 9 blanks and the field at 11.
    ExpectTexts({
        {"request", request, "dropped", "\r\n" + brace + "{\r\n" + field + "5\r\n" + brace + "}\r\n"},
        {"response", response, "", "\r\n" + brace + "{\r\n" + field + "200\r\n" + brace + "}\r\n"},
    });
}

TEST(ModeTypes, BitsOfTheChoicesAndSequences)
{
    MaintenanceLoopOffCommand loopOff;
    CommunicationModeRequest modeRequest;
    RequestModeRelease release;
    RequestModeAck_response unselected;
    H261VideoMode_resolution cif;
    cif.SetTag(1, kTag);
    IS13818AudioMode_multichannelType fiveChannels;
    fiveChannels.SetTag(9, kTag);
    AudioMode_g7231 highRate;
    highRate.SetTag(3, kTag);
    MaintenanceLoopReject_cause cannot;
    cannot.SetTag(0, kTag);
    // Extension bit 0, then index 1 in one bit: 01 padded with zeros is 0x40.
    ConferenceResponse_makeMeChairResponse denied;
    denied.SetTag(1, kTag);
    // The channel number counts from its lower bound 1, so 2 is written as 1 in two aligned
    // octets. Before them stand extension bit 0 and index 2 in two bits, 010, which pads to 0x40.
    MaintenanceLoopRequest_type channelLoop;
    Selected<x691::Integer>(channelLoop, 2).SetValue(2);
    TerminalLabel label;
    label.mcuNumber.SetValue(1);
    label.terminalNumber.SetValue(2);
    // Outer extension bit 0, index 11 as 1011 and the inner index 0 in two bits share one octet: 0
    // 1011 00, padded to 0x58.
    AudioMode g7231;
    Selected<AudioMode_g7231>(g7231, 11).SetTag(0, kTag);
    // Index 14 is the first extension alternative, written as 0 behind the extension bit. The open
    // type then has length 1 and holds the value less its lower bound, 1 - 1 = 0.
    AudioMode annexB;
    Selected<x691::Integer>(annexB, 14).SetValue(1);
    IS11172VideoMode mpeg1;
    IS11172VideoMode mpeg1Rate;
    // Field 4 is the fifth optional one. The extension bit, four clear presence bits and the set
    // one make 000001; two zero bits follow, then 15 as 1111, hence 0x04 0xF0.
    mpeg1Rate.IncludeOptionalField(4);
    mpeg1Rate.pictureRate.SetValue(15);
    ConferenceRequest_requestTerminalCertificate certificate;
    ConferenceRequest_requestTerminalCertificate largestRandom;
    largestRandom.IncludeOptionalField(2);
    // As an int the upper bound becomes -1, and the field takes the pattern as unsigned. Less the
    // lower bound 1 it is 0xFFFFFFFE, four octets. The first octet 0x1C is 0 001 11: extension
    // bit, presence bits with the third set, and the octet count less one in two bits.
    largestRandom.sRandom.SetValue(static_cast<int>(4294967295u));
    // An entry of session 1, "a", G.711 A-law in one frame.
    CommunicationModeResponse table;
    auto& entry = dynamic_cast<CommunicationModeTableEntry&>(Selected<x691::Array>(table, 0)[0]);
    entry.sessionDescription = "a";
    // In the octets, 0x21 is 0 01 for audio data and 0 0001 for its alternative 1; the last octet
    // is the frame count 1 less 1.
    Selected<x691::Integer>(Selected<AudioCapability>(entry.dataType, 1), 1).SetValue(1);
    RequestAllTerminalIDsResponse noTerminals;
    // Before selection it writes the bits of willTransmitMostPreferredMode.
    EXPECT_EQ(Encode(unselected), Bytes{0x00});
    ExpectOctets({
        {"maintenanceLoopOffCommand: the extension bit alone", loopOff, {0x00}},
        {"communicationModeRequest", modeRequest, {0x00}},
        {"requestModeRelease", release, {0x00}},
        {"cif: one bit", cif, {0x80}},
        {"fiveChannels3_2: 9 in four bits", fiveChannels, {0x90}},
        {"silenceSuppressionHighRate: 3 in two bits", highRate, {0xC0}},
        {"canNotPerformLoop: the extension bit alone", cannot, {0x00}},
        {"deniedChairToken", denied, {0x40}},
        {"logicalChannelLoop 2", channelLoop, {0x40, 0x00, 0x01}},
        {"label 1/2: eight unaligned bits each", label, {0x00, 0x81, 0x00}},
        {"g7231 as root index 11", g7231, {0x58}},
        {"g729wAnnexB: extension bit, small number 0, open type", annexB, {0x80, 0x01, 0x00}},
        {"MPEG-1 video mode as constructed", mpeg1, {0x00}},
        {"MPEG-1 video mode with pictureRate", mpeg1Rate, {0x04, 0xF0}},
        {"terminal certificate request: the preamble alone", certificate, {0x00}},
        {"sRandom at its unsigned upper bound", largestRandom, {0x1C, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"communication mode table: no index bits, one entry", table,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x61, 0x21, 0x00}},
        {"all terminal IDs: an empty list", noTerminals, {0x00, 0x00}},
    });
}

TEST(ModeTypes, NewValuesHoldTheirLowerBounds)
{
    RequestMode request;
    ASSERT_EQ(request.requestedModes.GetSize(), 1u);
    const auto& description = dynamic_cast<const ModeDescription&>(request.requestedModes[0]);
    ASSERT_EQ(description.GetSize(), 1u);
    EXPECT_NE(dynamic_cast<const ModeElement*>(&description[0]), nullptr);

    CommunicationModeCommand command;
    EXPECT_EQ(command.communicationModeTable.GetSize(), 1u);
    ConferenceResponse list;
    EXPECT_EQ(Selected<x691::Array>(list, 4).GetSize(), 1u);
    EXPECT_EQ(RequestAllTerminalIDsResponse().terminalInformation.GetSize(), 0u);

    ConferenceRequest_requestTerminalCertificate certificate;
    EXPECT_EQ(certificate.sRandom.GetValue(), 1);
    // Zero lies below the range and is raised to 1 when stored, not kept for the encoder to
    // refuse.
    certificate.sRandom.SetValue(0);
    EXPECT_EQ(certificate.sRandom.GetValue(), 1);

    McuNumber mcu;
    TerminalNumber terminal;
    // Both numbers run from 0 to 192, so 200 is stored as 192. The casts give the braced list one
    // element type, which pointers to two distinct classes lack.
    for (x691::Integer* number : {static_cast<x691::Integer*>(&mcu), static_cast<x691::Integer*>(&terminal)}) {
        EXPECT_EQ(number->GetValue(), 0);
        number->SetValue(200);
        EXPECT_EQ(number->GetValue(), 192);
    }
}

TEST(ModeTypes, AudioModeAlternatives)
{
    AudioMode mode;
    // The comma operator runs SetTag before GetObject, so the pointer checked is that of the
    // alternative just selected.
    for (unsigned index : {17u, 18u, 19u})
        EXPECT_NE(dynamic_cast<GSMAudioCapability*>((mode.SetTag(index, kTag), mode.GetObject())), nullptr) << index;
    for (unsigned index = 1; index <= 10; ++index)
        EXPECT_NE(dynamic_cast<x691::Null*>((mode.SetTag(index, kTag), mode.GetObject())), nullptr) << index;
    for (unsigned index : {14u, 15u})
        EXPECT_EQ(Selected<x691::Integer>(mode, index).GetValue(), 1) << index;
    // Index 22 creates no object, and the integer left from index 15 is gone too.
    mode.SetTag(22, kTag);
    EXPECT_EQ(mode.GetObject(), nullptr);
}

// Selecting an alternative that is itself a choice leaves the inner choice to
// the caller; left at the outer index, which it lacks, it has no encoding.
TEST(ModeTypes, InnerChoicesAtAnIndexTheyLackDoNotEncode)
{
    ConferenceRequest remote;
    auto& inner = Selected<RemoteMCRequest>(remote, 15);
    EXPECT_EQ(inner.GetIndex(), 0u);
    EXPECT_EQ(inner.GetObject(), nullptr);
    // The inner choice lacks index 15, which is the outer one's. Encoding the outer value fails
    // with it and passes once the inner index is 2, so the refusal comes from the inner choice.
    inner.SetTag(15, kTag);
    EXPECT_TRUE(Refused(remote));
    inner.SetTag(2, kTag);
    EXPECT_FALSE(Refused(remote));

    AudioMode g7231;
    Selected<AudioMode_g7231>(g7231, 11).SetTag(11, kTag);
    EXPECT_TRUE(Refused(g7231));
}

// An alternative past the known ones arrives as an open type and is kept as
// its octets.
TEST(ModeTypes, UnknownConferenceAlternativesRoundTrip)
{
    // 0x88 is extension bit 1, a 0 marking a small number, and 8 in six bits; the eight root
    // alternatives before it make index 16. Then come the length 2 and the two octets that are
    // kept.
    const Bytes request = {0x88, 0x02, 0xAB, 0xCD};  // the ninth extension alternative, index 16
    const Bytes response = {0x89, 0x01, 0x5A};       // the tenth, index 17
    ConferenceRequest conferenceRequest;
    ASSERT_TRUE(Decode(conferenceRequest, request));
    EXPECT_EQ(conferenceRequest.GetIndex(), 16u);
    EXPECT_EQ(Encode(conferenceRequest), request);
    ConferenceResponse conferenceResponse;
    ASSERT_TRUE(Decode(conferenceResponse, response));
    EXPECT_EQ(conferenceResponse.GetIndex(), 17u);
    EXPECT_EQ(Encode(conferenceResponse), response);
}

}  // namespace
}  // namespace h245
