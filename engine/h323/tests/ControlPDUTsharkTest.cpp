// The control PDUs of the builders read by tshark's dissector of the published
// H.245 module, field for field, without a malformed or expert mark.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ControlPDUFixtures.h"
#include "h245/testing/CapabilitySetFields.h"
#include "x691/testing/TsharkOracle.h"
#include "asn1gen/TsharkFields.h"

namespace h323 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;
using Fields = asn1gen::TsharkFields;
using h245::testing::Join;

// The comparison and the failure text both go through this function, so what is printed is exactly
// what was compared.
Fields H245Fields(const TsharkResult& result)
{
    return asn1gen::ProtocolFields(result, "h245.", {"_item", "_element"});
}

std::string Text(const Fields& fields)
{
    return asn1gen::FieldLines(fields);
}

// The dissector reports a choice as the index of the selected alternative, first for the kind of
// message and then within that kind. Request("1", rest) thus expects h245.pdu_type 0 and
// h245.request 1, followed by the message's own fields.
Fields Request(const char* alternative, Fields rest)
{
    return Join({{{"h245.pdu_type", "0"}, {"h245.request", alternative}}, rest});
}

Fields Response(const char* alternative, Fields rest)
{
    return Join({{{"h245.pdu_type", "1"}, {"h245.response", alternative}}, rest});
}

// Indications are kind 3. Kind 2, the commands, has no helper, and the one command in the list
// spells out its fields itself.
Fields Indication(const char* alternative, Fields rest)
{
    return Join({{{"h245.pdu_type", "3"}, {"h245.indication", alternative}}, rest});
}

// The dissector shows the decoded number, so this is 101 although the octets hold 100, the
// distance from the lower bound of 1.
const Fields kChannel101 = {{"h245.forwardLogicalChannelNumber", "101"}};

const std::vector<std::pair<std::string, Fields>>& Expected()
{
    // Rows stand in the order of BuiltPDUs and repeat its names. A nested choice can use a field
    // name twice: RequestModeAck has h245.response 14 for the message and then 0 for the answer
    // inside it. FunctionNotUnderstoodMultiplexEntrySend lists the returned request after its own
    // alternative, with request 6, sequence number 2 and the single multiplex entry descriptor.
    static const std::vector<std::pair<std::string, Fields>> expected = {
        {"MasterSlaveDetermination",
         Request("1", {{"h245.terminalType", "70"}, {"h245.statusDeterminationNumber", "3"}})},
        {"MasterSlaveDeterminationAckWhenMaster", Response("1", {{"h245.decision", "1"}})},
        {"MasterSlaveDeterminationAckWhenSlave", Response("1", {{"h245.decision", "0"}})},
        {"MasterSlaveDeterminationReject", Response("2", {{"h245.cause", "0"}})},
        {"MasterSlaveDeterminationRelease", Indication("2", {})},
        {"RelayCapabilitySet", Request("2", h245::testing::StackCapabilitySet())},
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
    // Fails instead of skipping, so that the dissection cannot go unchecked unnoticed.
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    const auto& built = fixtures::BuiltPDUs();
    // Both lists are read with the same index below, so a row added to only one of them has to
    // stop the test here.
    ASSERT_EQ(built.size(), Expected().size());
    std::vector<fixtures::Bytes> pdus;
    for (const auto& pdu : built) {
        // What the builder makes now, so that a fixture that went stale shows here too.
        H323ControlPDU made;
        pdu.build(made);
        pdus.push_back(fixtures::Encoded(made));
    }
    // All messages go to tshark in one run, and each result is matched to its builder by position
    // alone.
    const auto results = TsharkOracle::DecodeAll("h245dg", pdus);
    ASSERT_EQ(results.size(), built.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        SCOPED_TRACE(built[i].name);
        // Equal sizes do not rule out a different order. The names are compared as text, and a
        // mismatch ends the test, because later rows would then be held against the wrong
        // messages.
        ASSERT_EQ(Expected()[i].first, built[i].name);
        // Fields from a malformed message mean little, so this is settled before they are
        // compared. The message prints what tshark did manage to read.
        ASSERT_TRUE(results[i].Clean()) << Text(H245Fields(results[i]));
        EXPECT_EQ(H245Fields(results[i]), Expected()[i].second) << Text(H245Fields(results[i]));
    }
}

}  // namespace
}  // namespace h323
