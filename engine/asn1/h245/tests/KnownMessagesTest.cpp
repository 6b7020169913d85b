// The known messages of the main road: each built as the call stack builds it
// encodes to its octets, decodes from them into a fresh envelope that compares
// equal, and encodes to the same octets again.
#include <gtest/gtest.h>

#include <string>

#include "x691/testing/TestBytes.h"
#include "asn1gen/AlignedPer.h"
#include "h245/MultimediaSystemControlMessage.h"

#include "h245/testing/MessageFixtures.h"

namespace h245 {
namespace {

using asn1gen::testing::Bytes;
using asn1gen::testing::Decode;
using asn1gen::testing::Encode;

class KnownMessages : public ::testing::TestWithParam<fixtures::KnownMessage> {};

TEST_P(KnownMessages, EncodeToTheirOctetsAndBack)
{
    const auto& known = GetParam();
    auto message = known.build();
    const Bytes octets = Encode(message);
    EXPECT_EQ(octets, known.octets) << x691::testing::ToHex(octets);

    MultimediaSystemControlMessage received;
    ASSERT_TRUE(Decode(received, known.octets));
    EXPECT_EQ(received.Compare(message), 0);
    EXPECT_EQ(Encode(received), known.octets);
}

INSTANTIATE_TEST_SUITE_P(MainRoad, KnownMessages, ::testing::ValuesIn(fixtures::KnownMessages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace h245
