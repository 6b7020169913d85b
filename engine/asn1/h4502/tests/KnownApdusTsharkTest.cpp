// The known service APDUs, each in the h4501SupplementaryService element of an
// H.225.0 envelope, read by tshark's dissectors of the published modules field
// for field: every H.450 field it shows, in order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "x691/testing/TsharkOracle.h"
#include "asn1gen/TsharkFields.h"

#include "h4502/testing/ApduFixtures.h"

namespace h4501 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;
using Fields = asn1gen::TsharkFields;
using asn1gen::FieldLines;

// The fields of the H.450 tree, the empty nodes of sequences left out.
Fields H450Fields(const TsharkResult& result)
{
    // The prefix keeps the fields of the H.225.0 envelope out of the comparison; those of H.450.2,
    // such as h450.2.callIdentity, begin with it too and stay in.
    return asn1gen::ProtocolFields(result, "h450.", {"_element"});
}

// What tshark should show for one APDU. An entry that leaves complaints out expects none, since
// the test compares the whole set.
struct Expected {
    const char* name;
    Fields fields;
    // tshark knows no global operation code, so it leaves such a result undecoded.
    std::set<std::string> complaints = {};
};

// The entries stand in the order of KnownApdus(), because the test pairs them by index; a new APDU
// needs its entry at the same place.
const std::vector<Expected>& AllExpected()
{
    // tshark counts rosApdus_item from 1: invoke 1, returnResult 2, returnError 3, reject 4, each
    // one above the index in the ROS choice. The argument 10:23:45 of TransferSetup starts with
    // the bits 0 00 100 00: the extension bit, two absent optional fields, the length 4 in three
    // bits and padding. Each digit follows as a nibble one above its value, so 1234 travels as 23
    // 45.
    static const std::vector<Expected> expected = {
        {"ReturnError",
         {{"h450.serviceApdu", "0"},
          {"h450.rosApdus", "1"},
          {"h450.rosApdus_item", "3"},
          {"h450.ros.invokeId", "7"},
          {"h450.ros.errcode", "0"},
          {"h450.ros.local", "1004"},
          {"h450.error", "1004"}}},
        {"InvokeReject",
         {{"h450.serviceApdu", "0"},
          {"h450.rosApdus", "1"},
          {"h450.rosApdus_item", "4"},
          {"h450.ros.invokeId", "7"},
          {"h450.ros.problem", "1"},
          {"h450.ros.invoke", "1"}}},
        {"TransferSetup",
         {{"h450.serviceApdu", "0"},
          {"h450.rosApdus", "1"},
          {"h450.rosApdus_item", "1"},
          {"h450.ros.invokeId", "1"},
          {"h450.ros.opcode", "0"},
          {"h450.ros.local", "10"},
          {"h450.ros.argument", "10:23:45"},
          {"h450.operation", "10"},
          {"h450.2.callIdentity", "1234"}}},
        // tshark knows no argument type for the extension's identifier, so it
        // shows no field for the argument.
        {"TransferComplete",
         {{"h450.serviceApdu", "0"},
          {"h450.rosApdus", "1"},
          {"h450.rosApdus_item", "1"},
          {"h450.ros.invokeId", "2"},
          {"h450.ros.opcode", "0"},
          {"h450.ros.local", "12"},
          {"h450.ros.argument", "1a:00:00:40:01:07:2a:86:48:86:f7:0d:01:01:ab"},
          {"h450.operation", "12"},
          {"h450.2.endDesignation", "1"},
          {"h450.destinationAddress", "0"},
          {"h450.2.callStatus", "1"},
          {"h450.2.argumentExtension", "0"},
          {"h450.2.extensionSeq", "1"},
          {"h450.extensionId", "1.2.840.113549.1"}},
         {"Unknown Open Type"}},
        {"LinkedInvoke",
         {{"h450.serviceApdu", "0"},
          {"h450.rosApdus", "1"},
          {"h450.rosApdus_item", "1"},
          {"h450.ros.invokeId", "3"},
          {"h450.ros.linkedId", "2"},
          {"h450.ros.opcode", "0"},
          {"h450.ros.local", "7"},
          {"h450.operation", "7"}}},
        {"GlobalResult",
         {{"h450.serviceApdu", "0"},
          {"h450.rosApdus", "1"},
          {"h450.rosApdus_item", "2"},
          {"h450.ros.invokeId", "5"},
          {"h450.ros.opcode", "1"},
          {"h450.ros.global", "0.0.8.450.1.7"},
          {"h450.ros.result", "05:00"},
          {"h450.ros.undecoded", ""}},
         {"Undecoded RES: 0.0.8.450.1.7"}},
    };
    return expected;
}

TEST(KnownApdusTshark, EveryApduDissectsFieldForField)
{
    // Without tshark the test fails instead of being skipped, so a run that checked nothing cannot
    // pass unnoticed.
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    const auto& known = h450::fixtures::KnownApdus();
    // The loop below indexes both lists with the same i, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(known.size(), AllExpected().size());
    std::vector<h450::fixtures::Bytes> pdus;
    for (const auto& apdu : known)
        pdus.push_back(h450::fixtures::InEnvelope(apdu.octets));
    // All envelopes go to tshark in one call; results[i] is taken as the answer to pdus[i].
    const auto results = TsharkOracle::DecodeAll("h225", pdus);
    ASSERT_EQ(results.size(), known.size());
    for (std::size_t i = 0; i < known.size(); ++i) {
        const auto& expected = AllExpected()[i];
        SCOPED_TRACE(known[i].name);
        // Stops at an entry out of order before its fields are compared with another APDU's. The
        // std::string makes this a comparison of text, not of pointers.
        ASSERT_EQ(std::string(expected.name), known[i].name);
        ASSERT_TRUE(results[i].ran);
        // As a set, the problems compare without regard to order or repetition; an unexpected
        // complaint fails just as a missing one does.
        EXPECT_EQ(std::set<std::string>(results[i].problems.begin(), results[i].problems.end()),
                  expected.complaints);
        EXPECT_EQ(results[i].Show("h225.h4501SupplementaryService"), "1");
        EXPECT_EQ(H450Fields(results[i]), expected.fields) << FieldLines(H450Fields(results[i]));
    }
}

}  // namespace
}  // namespace h4501
