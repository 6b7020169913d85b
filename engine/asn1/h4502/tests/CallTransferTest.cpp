// The H.450.2 call-transfer arguments: what a fresh argument writes, the
// layout of CTCompleteArg with its optional callStatus, and the constraints
// of the call identity and the information texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "x691/testing/TestBytes.h"
#include "asn1gen/AlignedPer.h"
#include "h4502/CTActiveArg.h"
#include "h4502/CTCompleteArg.h"
#include "h4502/CTInitiateArg.h"
#include "h4502/CTSetupArg.h"
#include "h4502/CTUpdateArg.h"
#include "h4502/CallIdentity.h"
#include "x691/Sequence.h"

namespace h4502 {
namespace {

using asn1gen::testing::Decode;
using asn1gen::testing::Encode;
using asn1gen::testing::Refused;
using x691::testing::Hex;
using x691::testing::ToHex;

// A fresh argument has nothing OPTIONAL present and writes its mandatory
// fields only: the extension bit, the presence bits, then the fields (an
// EndpointAddress with its own two bits and an empty list of length 00).
TEST(CallTransfer, FreshArgumentsWriteTheirMandatoryFieldsOnly)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<x691::Sequence>()> make;
        unsigned optionals;
        const char* octets;
    } cases[] = {
        {"CTInitiateArg", [] { return std::make_unique<CTInitiateArg>(16, 0); }, 1, "00 00"},
        {"CTSetupArg", [] { return std::make_unique<CTSetupArg>(16, 0); }, 2, "00"},
        {"CTUpdateArg", [] { return std::make_unique<CTUpdateArg>(16, 0); }, 3, "00 00"},
        {"CTCompleteArg", [] { return std::make_unique<CTCompleteArg>(16, 0); }, 4, "00 00 00"},
        {"CTActiveArg", [] { return std::make_unique<CTActiveArg>(16, 0); }, 3, "00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = c.make();
        for (unsigned i = 0; i < c.optionals; ++i)
            EXPECT_FALSE(fresh->HasOptionalField(i));
        EXPECT_EQ(ToHex(Encode(*fresh)), c.octets);
        auto back = c.make();
        ASSERT_TRUE(Decode(*back, Hex(c.octets)));
        EXPECT_EQ(back->Compare(*fresh), 0);
    }
}

// Four presence bits, callStatus's the third: it goes on the wire, after
// redirectionNumber, only when included; left out, it reads as answered.
TEST(CallTransfer, CompleteArgCarriesCallStatusWhenIncluded)
{
    const struct {
        const char* name;
        bool included;
        const char* octets;
    } cases[] = {
        // 0 0010 01 0, then the EndpointAddress's presence bit, the list
        // length 00 and callStatus 01 (alerting).
        {"alerting", true, "12 00 00 40"},
        // 0 0000 01 0: no callStatus after the list length.
        {"answered left out", false, "02 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTCompleteArg argument(16, 0);
        argument.endDesignation.SetValue(1);  // secondaryEnd
        if (c.included) {
            argument.IncludeOptionalField(2);
            argument.callStatus.SetValue(1);
        }
        EXPECT_EQ(ToHex(Encode(argument)), c.octets);

        CTCompleteArg back(16, 0);
        ASSERT_TRUE(Decode(back, Hex(c.octets)));
        EXPECT_EQ(back.endDesignation.GetValue(), 1);
        EXPECT_EQ(back.HasOptionalField(2), c.included);
        EXPECT_EQ(back.callStatus.GetValue(), c.included ? 1 : 0);
        for (unsigned i : {0u, 1u, 3u})
            EXPECT_FALSE(back.HasOptionalField(i));
    }
    // The presence bit set but callStatus missing.
    CTCompleteArg cut(16, 0);
    EXPECT_FALSE(Decode(cut, Hex("12 00 00")));
}

// The setter keeps the text inside SIZE (0..4) and the digits and blank.
TEST(CallTransfer, CallIdentityIsUpToFourDigits)
{
    CallIdentity fresh;
    EXPECT_STREQ(fresh.GetValue().c_str(), "");

    const struct {
        const char* text;
        const char* kept;
        const char* octets;
    } cases[] = {
        {"", "", "00"}, {"1234", "1234", "80 23 45"}, {"9 ", "9 ", "40 A0"}, {"12345", "1234", "80 23 45"},
        {"1a2", "12", "40 23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CallIdentity identity;
        identity.SetValue(c.text);
        EXPECT_STREQ(identity.GetValue().c_str(), c.kept);
        EXPECT_EQ(ToHex(Encode(identity)), c.octets);
        CallIdentity back;
        ASSERT_TRUE(Decode(back, Hex(c.octets)));
        EXPECT_STREQ(back.GetValue().c_str(), c.kept);
    }
}

// The information texts keep SIZE (1..128): a longer text is cut when it is
// set; the length is a constrained number of seven bits.
TEST(CallTransfer, InformationTextsHoldOneTo128Characters)
{
    CTActiveArg argument(16, 0);
    argument.IncludeOptionalField(1);
    argument.connectedInfo = std::string(129, 'x').c_str();
    EXPECT_EQ(argument.connectedInfo.GetLength(), 128u);
    // 0 010 00, the empty list, 127 in seven bits, then 00 78 per character.
    const auto octets = Encode(argument);
    ASSERT_EQ(octets.size(), 3u + 256u);
    EXPECT_EQ(ToHex({octets.begin(), octets.begin() + 5}), "20 00 FE 00 78");
    CTActiveArg back(16, 0);
    ASSERT_TRUE(Decode(back, octets));
    EXPECT_EQ(back.Compare(argument), 0);
}

}  // namespace
}  // namespace h4502
