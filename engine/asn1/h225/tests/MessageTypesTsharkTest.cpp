// The shared message fixtures and the long open types, read by tshark's
// dissector of the published module.
//
// The mobile identities (ANSI-41 and GSM user identity modules) are coded here
// with the full IA5String alphabet, where the published module gives them a
// TBCD alphabet: tshark dissects them without complaint but shows other digits,
// so no test compares their values with tshark's.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "x691/testing/TestBytes.h"
#include "x691/testing/TsharkOracle.h"
#include "h225/H323_UserInformation.h"
#include "x691/OctetString.h"

#include "MessageFixtures.h"

namespace h225 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

std::string Fields(const TsharkResult& result)
{
    std::string text;
    for (const auto& field : result.fields)
        text += field.name + "=" + field.show + "\n";
    return text;
}

class MessageTypesTshark : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TsharkOracle::Available())
            GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    }
};

TEST_F(MessageTypesTshark, FacilityFixtureFieldForField)
{
    const auto result = TsharkOracle::Decode("h225", fixtures::FacilityEnvelope());
    ASSERT_TRUE(result.Clean()) << Fields(result);
    EXPECT_EQ(result.Show("h225.h323_message_body"), "6") << Fields(result);
    EXPECT_EQ(result.Show("h225.protocolIdentifier"), "0.0.8.2250.0.2");
    EXPECT_EQ(result.Show("h225.ipV4"), "192.168.0.1");
    EXPECT_EQ(result.Show("h225.ipV4_port"), "1720");
    EXPECT_EQ(result.Show("h225.reason"), "0");
    // The Facility's map of ten bits, then the PDU's of two.
    EXPECT_EQ(result.ShowAll("per.extension_present_bit"),
              (std::vector<std::string>{"1", "0", "0", "0", "0", "0", "0", "0", "1", "1", "0", "1"}));
    EXPECT_EQ(result.Show("h225.guid"), "01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_EQ(result.Show("h225.multipleCalls"), "0");
    EXPECT_EQ(result.Show("h225.maintainConnection"), "0");
    EXPECT_EQ(result.Show("h225.h245Tunnelling"), "0");
}

TEST_F(MessageTypesTshark, MinimalBodiesAreLegalMessages)
{
    for (const auto& body : fixtures::MinimalBodies()) {
        SCOPED_TRACE(body.name);
        const auto result = TsharkOracle::Decode("h225", body.octets);
        ASSERT_TRUE(result.Clean()) << Fields(result);
        EXPECT_EQ(result.Show("h225.h323_message_body"), std::to_string(body.index)) << Fields(result);
        EXPECT_EQ(result.Show("h225.protocolIdentifier"), "0.0.8.2250.0.2");
        EXPECT_EQ(result.ShowAll("h225.guid"), std::vector<std::string>{});
    }
}

TEST_F(MessageTypesTshark, GenericDataShowsItsStandardIdentifier)
{
    const auto result = TsharkOracle::Decode("h225", fixtures::EnvelopeWithGenericData());
    ASSERT_TRUE(result.Clean()) << Fields(result);
    EXPECT_EQ(result.Show("h225.standard"), "5") << Fields(result);
}

TEST_F(MessageTypesTshark, FastStartElementIsTheProposedChannel)
{
    const auto octets = fixtures::Encoded(fixtures::BuildSetupWithFastStart());
    const auto result = TsharkOracle::Decode("h225", octets);
    ASSERT_TRUE(result.Clean()) << Fields(result);
    EXPECT_EQ(result.Show("h225.h323_message_body"), "0") << Fields(result);
    EXPECT_EQ(result.Show("h245.forwardLogicalChannelNumber"), "1") << Fields(result);
    EXPECT_EQ(result.Show("h245.g711Ulaw64k"), "20");
    EXPECT_EQ(result.Show("h245.sessionID"), "1");
    EXPECT_EQ(result.Show("h245.ip4_network"), "192.168.0.1");
    EXPECT_EQ(result.Show("h245.tsapIdentifier"), "5001");
}

// Cases that tshark cannot read, with the complaints it makes about them. Its
// PER dissector does not join the fragments of an open type's length (X.691
// 10.9.3.8.1), so it stops at the first fragment of a long addition.
struct Unreadable {
    const char* name;
    std::set<std::string> complaints;
};
const Unreadable kFragmentedOpenType = {
    "open type of 16384 octets or more",
    {"something unknown here [10.9.3.8.1]", "malformed packet", "Malformed Packet (Exception occurred)"}};

TEST_F(MessageTypesTshark, LongOpenTypesAreFragmented)
{
    // An H.450 APDU of 20000 octets makes the addition's open type 20004
    // octets long: one fragment of 16384 octets (C1) and the remaining 3620
    // behind a two-octet length.
    H323_UserInformation envelope;
    auto& pdu = envelope.h323_uu_pdu;
    pdu.h323_message_body.SetTag(8, x691::DefaultTagClass);
    pdu.IncludeOptionalField(1);
    pdu.h4501SupplementaryService.SetSize(1);
    const std::string apdu(20000, '\x5A');
    static_cast<x691::OctetString&>(pdu.h4501SupplementaryService[0]).SetValue(apdu.data(), 20000);
    const auto octets = fixtures::Encoded(H323_UserInformation(envelope));
    // Body and its open type, the map "11", then the fragment.
    ASSERT_EQ(octets.size(), 6u + 1 + 16384 + 2 + 3620 + 2);
    EXPECT_EQ(fixtures::Bytes(octets.begin(), octets.begin() + 9),
              (fixtures::Bytes{0x28, 0x10, 0x01, 0x00, 0x03, 0x80, 0xC1, 0x01, 0xC1}));
    EXPECT_EQ(octets[6 + 1 + 16384], 0x8E);
    EXPECT_EQ(octets[6 + 1 + 16384 + 1], 0x24);
    H323_UserInformation back;
    x691::PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
    ASSERT_TRUE(back.Decode(in));
    EXPECT_EQ(fixtures::Encoded(std::move(back)), octets);

    const auto result = TsharkOracle::Decode("h225", octets, {"h450"});
    ASSERT_TRUE(result.ran);
    for (const auto& problem : result.problems)
        EXPECT_EQ(kFragmentedOpenType.complaints.count(problem), 1u)
            << kFragmentedOpenType.name << ": tshark: " << problem;
}

}  // namespace
}  // namespace h225
