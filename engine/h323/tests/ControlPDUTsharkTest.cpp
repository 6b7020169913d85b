// The control PDUs of the builders read by tshark's dissector of the published
// H.245 module, field for field, without a malformed or expert mark.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ControlPDUFixtures.h"
#include "TsharkOracle.h"
#include "asn1gen/TsharkFields.h"

namespace h323 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;
using Fields = asn1gen::TsharkFields;

Fields H245Fields(const TsharkResult& result)
{
    return asn1gen::ProtocolFields(result, "h245.", {"_item", "_element"});
}

std::string Text(const Fields& fields)
{
    return asn1gen::FieldLines(fields);
}

Fields Join(std::initializer_list<Fields> parts)
{
    Fields all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A multipoint capability with one media distribution capability, every flag
// clear.
const Fields kMultipoint = {
    {"h245.multicastCapability", "0"}, {"h245.multiUniCastConference", "0"}, {"h245.mediaDistributionCapability", "1"},
    {"h245.centralizedControl", "0"},  {"h245.distributedControl", "0"},     {"h245.centralizedAudio", "0"},
    {"h245.distributedAudio", "0"},    {"h245.centralizedVideo", "0"},       {"h245.distributedVideo", "0"}};

Fields Request(const char* alternative, Fields rest)
{
    return Join({{{"h245.pdu_type", "0"}, {"h245.request", alternative}}, rest});
}

Fields Response(const char* alternative, Fields rest)
{
    return Join({{{"h245.pdu_type", "1"}, {"h245.response", alternative}}, rest});
}

Fields Indication(const char* alternative, Fields rest)
{
    return Join({{{"h245.pdu_type", "3"}, {"h245.indication", alternative}}, rest});
}

const Fields kChannel101 = {{"h245.forwardLogicalChannelNumber", "101"}};

const std::vector<std::pair<std::string, Fields>>& Expected()
{
    static const std::vector<std::pair<std::string, Fields>> expected = {
        {"MasterSlaveDetermination",
         Request("1", {{"h245.terminalType", "70"}, {"h245.statusDeterminationNumber", "3"}})},
        {"MasterSlaveDeterminationAckWhenMaster", Response("1", {{"h245.decision", "1"}})},
        {"MasterSlaveDeterminationAckWhenSlave", Response("1", {{"h245.decision", "0"}})},
        {"MasterSlaveDeterminationReject", Response("2", {{"h245.cause", "0"}})},
        {"MasterSlaveDeterminationRelease", Indication("2", {})},
        {"RelayCapabilitySet",
         Request("2", Join({{{"h245.sequenceNumber", "1"},
                             {"h245.protocolIdentifier", "0.0.8.245.0.3"},
                             {"h245.multiplexCapability", "4"},
                             {"h245.maximumAudioDelayJitter", "60"}},
                            kMultipoint,
                            kMultipoint,
                            kMultipoint,
                            {{"h245.centralizedConferenceMC", "0"},
                             {"h245.decentralizedConferenceMC", "0"},
                             {"h245.rtcpVideoControlCapability", "0"},
                             {"h245.h261aVideoPacketization", "0"},
                             {"h245.logicalChannelSwitchingCapability", "0"},
                             {"h245.t120DynamicPortCapability", "0"},
                             {"h245.capabilityTable", "2"},
                             {"h245.capabilityTableEntryNumber", "1"},
                             {"h245.capability", "4"},
                             {"h245.receiveAudioCapability", "8"},
                             {"h245.maxAl_sduAudioFrames", "1"},
                             {"h245.silenceSuppression", "0"},
                             {"h245.capabilityTableEntryNumber", "2"},
                             {"h245.capability", "1"},
                             {"h245.receiveVideoCapability", "3"},
                             {"h245.qcifMPI", "1"},
                             {"h245.maxBitRate", "850"},
                             {"h245.unrestrictedVector", "0"},
                             {"h245.arithmeticCoding", "0"},
                             {"h245.advancedPrediction", "0"},
                             {"h245.pbFrames", "0"},
                             {"h245.temporalSpatialTradeOffCapability", "0"},
                             {"h245.errorCompensation", "0"},
                             {"h245.capabilityDescriptors", "1"},
                             {"h245.capabilityDescriptorNumber", "1"},
                             {"h245.simultaneousCapabilities", "2"},
                             {"h245.AlternativeCapabilitySet", "1"},
                             {"h245.CapabilityTableEntryNumber", "1"},
                             {"h245.AlternativeCapabilitySet", "1"},
                             {"h245.CapabilityTableEntryNumber", "2"}}}))},
        {"EmptyCapabilitySet",
         Request("2", {{"h245.sequenceNumber", "2"}, {"h245.protocolIdentifier", "0.0.8.245.0.3"}})},
        {"TerminalCapabilitySetAck", Response("3", {{"h245.sequenceNumber", "1"}})},
        {"TerminalCapabilitySetReject", Response("4", {{"h245.sequenceNumber", "1"}, {"h245.cause", "0"}})},
        {"TerminalCapabilitySetRelease", Indication("3", {})},
        {"CloseLogicalChannel", Request("4", Join({kChannel101, {{"h245.source", "1"}, {"h245.reason", "0"}}}))},
        {"CloseLogicalChannelAck", Response("7", kChannel101)},
        {"OpenLogicalChannelReject", Response("6", Join({kChannel101, {{"h245.cause", "0"}}}))},
        {"OpenLogicalChannelConfirm", Indication("4", kChannel101)},
        {"RequestChannelClose", Request("5", Join({kChannel101, {{"h245.reason", "1"}}}))},
        {"RequestChannelCloseAck", Response("8", kChannel101)},
        {"RequestChannelCloseReject", Response("9", Join({kChannel101, {{"h245.cause", "0"}}}))},
        {"RequestChannelCloseRelease", Indication("5", kChannel101)},
        {"RoundTripDelayRequest", Request("9", {{"h245.sequenceNumber", "1"}})},
        {"RoundTripDelayResponse", Response("16", {{"h245.sequenceNumber", "1"}})},
        {"RequestModeAck", Response("14", {{"h245.sequenceNumber", "7"}, {"h245.response", "0"}})},
        {"RequestModeReject", Response("15", {{"h245.sequenceNumber", "7"}, {"h245.cause", "0"}})},
        {"RequestModeRelease", Indication("8", {})},
        {"FunctionNotUnderstoodMultiplexEntrySend",
         Indication("1", {{"h245.functionNotUnderstood", "0"},
                          {"h245.request", "6"},
                          {"h245.sequenceNumber", "2"},
                          {"h245.multiplexEntryDescriptors", "1"},
                          {"h245.multiplexTableEntryNumber", "1"}})},
        {"EndSessionDisconnect", {{"h245.pdu_type", "2"}, {"h245.command", "5"}, {"h245.endSessionCommand", "1"}}},
    };
    return expected;
}

TEST(ControlPDUTshark, EveryBuilderDissectsFieldForField)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    const auto& built = fixtures::BuiltPDUs();
    ASSERT_EQ(built.size(), Expected().size());
    std::vector<fixtures::Bytes> pdus;
    for (const auto& pdu : built) {
        // What the builder makes now, so that a fixture that went stale shows here too.
        H323ControlPDU made;
        pdu.build(made);
        pdus.push_back(fixtures::Encoded(made));
    }
    const auto results = TsharkOracle::DecodeAll("h245dg", pdus);
    ASSERT_EQ(results.size(), built.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        SCOPED_TRACE(built[i].name);
        ASSERT_EQ(Expected()[i].first, built[i].name);
        ASSERT_TRUE(results[i].Clean()) << Text(H245Fields(results[i]));
        EXPECT_EQ(H245Fields(results[i]), Expected()[i].second) << Text(H245Fields(results[i]));
    }
}

}  // namespace
}  // namespace h323
