// The known service APDUs: each built as the call stack builds it encodes to
// its octets, decodes from them into a fresh value that compares equal, and
// encodes to the same octets again.
#include <gtest/gtest.h>

#include <string>

#include "x691/testing/TestBytes.h"
#include "asn1gen/AlignedPer.h"

#include "h4502/testing/ApduFixtures.h"

namespace h4501 {
namespace {

using asn1gen::testing::Decode;
using asn1gen::testing::Encode;
using h450::fixtures::Bytes;

class KnownApdus : public ::testing::TestWithParam<h450::fixtures::KnownApdu> {};

TEST_P(KnownApdus, EncodeToTheirOctetsAndBack)
{
    const auto& known = GetParam();
    auto service = known.build();
    const Bytes octets = Encode(service);
    EXPECT_EQ(octets, known.octets) << x691::testing::ToHex(octets);

    SupplementaryService received(16, 0);
    ASSERT_TRUE(Decode(received, known.octets));
    EXPECT_EQ(received.Compare(service), 0);
    EXPECT_EQ(Encode(received), known.octets);
}

// The return error as the call stack sends it: the empty body (extension
// alternative 8, its open type 01 00), the PDU's map "11" (the APDU list and
// h245Tunneling), the list in its open type, then h245Tunneling FALSE.
TEST(KnownApduEnvelope, ReturnErrorTravelsInTheFirstElementOfTheList)
{
    const Bytes envelope = h450::fixtures::InEnvelope(h450::fixtures::KnownApdus()[0].octets);
    EXPECT_EQ(x691::testing::ToHex(envelope), "28 10 01 00 03 80 0B 01 09 00 01 80 01 07 00 02 03 EC 01 00");

    h225::H323_UserInformation received;
    ASSERT_TRUE(Decode(received, envelope));
    const auto& list = received.h323_uu_pdu.h4501SupplementaryService;
    ASSERT_EQ(list.GetSize(), 1u);
    SupplementaryService service(16, 0);
    ASSERT_TRUE(static_cast<const x691::OctetString&>(list[0]).DecodeSubType(service));
    const auto& ros = static_cast<const x880::ROS&>((*service.serviceApdu.GetArrayOf_ROS())[0]);
    ASSERT_NE(ros.GetReturnError(), nullptr);
    EXPECT_EQ(ros.GetReturnError()->invokeId.GetValue(), 7);
    EXPECT_FALSE(ros.GetReturnError()->HasOptionalField(0));
}

INSTANTIATE_TEST_SUITE_P(Replies, KnownApdus, ::testing::ValuesIn(h450::fixtures::KnownApdus()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace h4501
