// The known messages of the main road read by tshark's dissector of the
// published module, field for field: every H.245 field it shows, in order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "x691/testing/TsharkOracle.h"
#include "asn1gen/TsharkFields.h"

#include "h245/testing/CapabilitySetFields.h"
#include "h245/testing/MessageFixtures.h"

namespace h245 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;
using Fields = asn1gen::TsharkFields;
using asn1gen::FieldLines;
using testing::Join;
using testing::kDescriptorOfEntriesOneAndTwo;

// The fields of the H.245 tree, list items left out (they only count).
Fields H245Fields(const TsharkResult& result)
{
    return asn1gen::ProtocolFields(result, "h245.", {"_item", "_element"});
}

// Media address with port 5000; OpenLogicalChannelAck shows it after mediaChannel, while port 5001
// follows mediaControlChannel. Joined rows splice these lines between literal ones, so the three
// fields must stay in the order in which the dissector shows them.
const Fields kAddress5000 = {{"h245.unicastAddress", "0"}, {"h245.ip4_network", "192.168.0.1"},
                             {"h245.tsapIdentifier", "5000"}};
// The control address stands in both OpenLogicalChannel and its acknowledgement, so a change here
// alters two expected rows.
const Fields kAddress5001 = {{"h245.unicastAddress", "0"}, {"h245.ip4_network", "192.168.0.1"},
                             {"h245.tsapIdentifier", "5001"}};

// Pairs a message name with its fields, in a vector that the test walks by position: row i must
// describe entry i of fixtures::KnownMessages(). A message added to the fixtures needs its row at
// the same place, or the size or name check stops the test.
const std::vector<std::pair<std::string, Fields>>& Expected()
{
    // Built on the first call, when this file's address constants exist, and kept afterwards, so
    // the returned reference stays valid. A choice shows the index of its chosen alternative and a
    // list its item count: in MultiplexEntrySend, subElementList 2 is followed by two channel
    // elements, 0 with finite 1 and 1 with finite 2, and the last repeatCount belongs to the
    // enclosing element. In VendorIdentification, Manufacturer joins the three values above it:
    // 181 is 0xb5, 0 is 0x00 and 21324 is 0x534c, giving 0xb500534c.
    static const std::vector<std::pair<std::string, Fields>> expected = {
        {"MasterSlaveDetermination",
         {{"h245.pdu_type", "0"},
          {"h245.request", "1"},
          {"h245.terminalType", "50"},
          {"h245.statusDeterminationNumber", "7"}}},
        {"MasterSlaveDeterminationAck", {{"h245.pdu_type", "1"}, {"h245.response", "1"}, {"h245.decision", "1"}}},
        {"TerminalCapabilitySet",
         Join({{{"h245.pdu_type", "0"},
                {"h245.request", "2"},
                {"h245.sequenceNumber", "1"},
                {"h245.protocolIdentifier", "0.0.8.245.0.3"},
                {"h245.capabilityTable", "2"},
                {"h245.capabilityTableEntryNumber", "1"},
                {"h245.capability", "4"},
                {"h245.receiveAudioCapability", "3"},
                {"h245.g711Ulaw64k", "20"},
                {"h245.capabilityTableEntryNumber", "2"},
                {"h245.capability", "1"},
                {"h245.receiveVideoCapability", "1"},
                {"h245.qcifMPI", "1"},
                {"h245.temporalSpatialTradeOffCapability", "0"},
                {"h245.maxBitRate", "600"},
                {"h245.stillImageTransmission", "0"},
                {"h245.videoBadMBsCap", "0"}},
               kDescriptorOfEntriesOneAndTwo})},
        {"TerminalCapabilitySetAck", {{"h245.pdu_type", "1"}, {"h245.response", "3"}, {"h245.sequenceNumber", "1"}}},
        {"OpenLogicalChannel", Join({{{"h245.pdu_type", "0"},
                                      {"h245.request", "3"},
                                      {"h245.forwardLogicalChannelNumber", "1"},
                                      {"h245.dataType", "3"},
                                      {"h245.audioData", "3"},
                                      {"h245.g711Ulaw64k", "20"},
                                      {"h245.multiplexParameters", "3"},
                                      {"h245.sessionID", "1"},
                                      {"h245.mediaControlChannel", "0"}},
                                     kAddress5001})},
        {"OpenLogicalChannelAck", Join({{{"h245.pdu_type", "1"},
                                         {"h245.response", "5"},
                                         {"h245.forwardLogicalChannelNumber", "1"},
                                         {"h245.forwardMultiplexAckParameters", "0"},
                                         {"h245.sessionID", "1"},
                                         {"h245.mediaChannel", "0"}},
                                        kAddress5000,
                                        {{"h245.mediaControlChannel", "0"}},
                                        kAddress5001,
                                        {{"h245.flowControlToZero", "0"}}})},
        {"EndSessionDisconnect", {{"h245.pdu_type", "2"}, {"h245.command", "5"}, {"h245.endSessionCommand", "1"}}},
        {"TerminalCapabilitySetG7231",
         {{"h245.pdu_type", "0"},
          {"h245.request", "2"},
          {"h245.sequenceNumber", "1"},
          {"h245.protocolIdentifier", "0.0.8.245.0.3"},
          {"h245.capabilityTable", "1"},
          {"h245.capabilityTableEntryNumber", "1"},
          {"h245.capability", "4"},
          {"h245.receiveAudioCapability", "8"},
          {"h245.maxAl_sduAudioFrames", "8"},
          {"h245.silenceSuppression", "0"}}},
        {"TerminalCapabilitySetH2250",
         Join({{{"h245.pdu_type", "0"}, {"h245.request", "2"}}, testing::StackCapabilitySet()})},
        {"MultiplexEntrySendAck",
         {{"h245.pdu_type", "1"},
          {"h245.response", "10"},
          {"h245.sequenceNumber", "1"},
          {"h245.multiplexTableEntryNumber", "1"},
          {"h245.MultiplexTableEntryNumber", "1"}}},
        {"MultiplexEntrySend",
         {{"h245.pdu_type", "0"},
          {"h245.request", "6"},
          {"h245.sequenceNumber", "2"},
          {"h245.multiplexEntryDescriptors", "1"},
          {"h245.multiplexTableEntryNumber", "1"},
          {"h245.elementList", "1"},
          {"h245.type", "1"},
          {"h245.subElementList", "2"},
          {"h245.type", "0"},
          {"h245.logicalChannelNumber", "0"},
          {"h245.repeatCount", "0"},
          {"h245.finite", "1"},
          {"h245.type", "0"},
          {"h245.logicalChannelNumber", "1"},
          {"h245.repeatCount", "0"},
          {"h245.finite", "2"},
          {"h245.repeatCount", "1"}}},
        {"NewATMVCCommand",
         {{"h245.pdu_type", "2"},
          {"h245.command", "10"},
          {"h245.resourceID", "7"},
          {"h245.bitRate", "1000"},
          {"h245.bitRateLockedToPCRClock", "0"},
          {"h245.bitRateLockedToNetworkClock", "0"},
          {"h245.aal", "1"},
          {"h245.forwardMaximumSDUSize", "1500"},
          {"h245.backwardMaximumSDUSize", "1500"},
          {"h245.multiplex", "0"},
          {"h245.bitRate", "500"},
          {"h245.bitRateLockedToPCRClock", "0"},
          {"h245.bitRateLockedToNetworkClock", "0"},
          {"h245.multiplex", "0"}}},
        {"RoundTripDelayRequest", {{"h245.pdu_type", "0"}, {"h245.request", "9"}, {"h245.sequenceNumber", "5"}}},
        {"MaintenanceLoopOffCommand", {{"h245.pdu_type", "2"}, {"h245.command", "1"}}},
        {"RemoteMCDeActivate",
         {{"h245.pdu_type", "0"},
          {"h245.request", "12"},
          {"h245.conferenceRequest", "15"},
          {"h245.remoteMCRequest", "2"}}},
        {"RequestModeG711Ulaw",
         {{"h245.pdu_type", "0"},
          {"h245.request", "8"},
          {"h245.sequenceNumber", "3"},
          {"h245.requestedModes", "1"},
          {"h245.ModeDescription", "1"},
          {"h245.type", "2"},
          {"h245.audioMode", "3"}}},
        {"PasswordResponse",
         {{"h245.pdu_type", "1"},
          {"h245.response", "20"},
          {"h245.conferenceResponse", "3"},
          {"h245.mcuNumber", "1"},
          {"h245.terminalNumber", "2"},
          {"h245.password", "37"}}},
        {"CommunicationModeCommand",
         {{"h245.pdu_type", "2"},
          {"h245.command", "7"},
          {"h245.communicationModeTable", "1"},
          {"h245.sessionID", "1"},
          {"h245.sessionDescription", "audio"},
          {"h245.dataType", "1"},
          {"h245.audioData", "3"},
          {"h245.g711Ulaw64k", "20"}}},
        {"VideoFastUpdatePicture",
         {{"h245.pdu_type", "2"},
          {"h245.command", "6"},
          {"h245.logicalChannelNumber", "2"},
          {"h245.type", "5"}}},
        {"UserInputAlphanumeric",
         {{"h245.pdu_type", "3"},
          {"h245.indication", "13"},
          {"h245.userInput", "1"},
          {"h245.alphanumeric", "5"}}},
        {"UserInputSignal",
         {{"h245.pdu_type", "3"},
          {"h245.indication", "13"},
          {"h245.userInput", "3"},
          {"h245.signalType", "#"},
          {"h245.duration", "250"}}},
        {"FlowControlCommand",
         {{"h245.pdu_type", "2"},
          {"h245.command", "4"},
          {"h245.scope", "0"},
          {"h245.logicalChannelNumber", "2"},
          {"h245.restriction", "0"},
          {"h245.maximumBitRate", "640"}}},
        {"FunctionNotUnderstoodRequest",
         {{"h245.pdu_type", "3"},
          {"h245.indication", "1"},
          {"h245.functionNotUnderstood", "0"},
          {"h245.request", "10"},
          {"h245.type", "0"}}},
        {"VendorIdentification",
         {{"h245.pdu_type", "3"},
          {"h245.indication", "17"},
          {"h245.vendor", "1"},
          {"h245.t35CountryCode", "181"},
          {"h245.t35Extension", "0"},
          {"h245.manufacturerCode", "21324"},
          {"h245.Manufacturer", "0xb500534c"},
          {"h245.productNumber", "Zarno"},
          {"h245.versionNumber", "1.0"}}},
        {"LogicalChannelRateRequest",
         {{"h245.pdu_type", "0"},
          {"h245.request", "14"},
          {"h245.sequenceNumber", "1"},
          {"h245.logicalChannelNumber", "2"},
          {"h245.maximumBitRate", "6400"}}},
    };
    return expected;
}

// Sends the fixed octets of the fixtures, not freshly encoded ones, so a mismatch here concerns
// the octets, the expected rows or the dissector, not the encoder.
// KnownMessages.EncodeToTheirOctetsAndBack ties the encoder to the same octets.
TEST(KnownMessagesTshark, EveryMessageDissectsFieldForField)
{
    // GTEST_FAIL returns from the test, so a machine without tshark gets a failure rather than a
    // skipped test, and nothing below runs without the tool.
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    const auto& known = fixtures::KnownMessages();
    // Checked before the loop because Expected()[i] is not bounds-checked: with fewer rows than
    // messages the index would run past the end.
    ASSERT_EQ(known.size(), Expected().size());
    std::vector<fixtures::Bytes> pdus;
    // Keeps the fixtures' order, so one index i picks the message, its result and its expected
    // row.
    for (const auto& message : known)
        pdus.push_back(message.octets);
    // One call dissects the whole batch with h245dg, the dissector name that the generated H.245
    // types use in their envelope too. The results come back as one vector and are matched to the
    // messages by position.
    const auto results = TsharkOracle::DecodeAll("h245dg", pdus);
    // A missing result would leave results[i] out of range or pair messages with the wrong result,
    // so the counts must agree first.
    ASSERT_EQ(results.size(), known.size());
    for (std::size_t i = 0; i < known.size(); ++i) {
        // Adds the message name to failures reported in this pass; the field lists alone would not
        // tell which message they belong to.
        SCOPED_TRACE(known[i].name);
        // Equal sizes do not prove equal order. Two swapped rows stop here with both names shown
        // instead of as a long field difference, and ASSERT ends the whole test, since later rows
        // could be out of step too.
        ASSERT_EQ(Expected()[i].first, known[i].name);
        // A message that did not dissect cleanly ends the test before its fields are compared; the
        // failure prints the H.245 fields that were shown.
        ASSERT_TRUE(results[i].Clean()) << FieldLines(H245Fields(results[i]));
        // EXPECT lets the loop go on, so one run can list the differences of several messages.
        // Names, values and order all count, repeated names included: h245.bitRate stands twice in
        // NewATMVCCommand, first 1000 and then 500 for the reverse direction.
        EXPECT_EQ(H245Fields(results[i]), Expected()[i].second) << FieldLines(H245Fields(results[i]));
    }
}

}  // namespace
}  // namespace h245
