// The known service APDUs: each built as the call stack builds it encodes to
// its octets, decodes from them into a fresh value that compares equal, and
// encodes to the same octets again.
#include <gtest/gtest.h>

#include <string>

#include "TestBytes.h"
#include "asn1gen/AlignedPer.h"

#include "ApduFixtures.h"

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

INSTANTIATE_TEST_SUITE_P(Replies, KnownApdus, ::testing::ValuesIn(h450::fixtures::KnownApdus()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace h4501
