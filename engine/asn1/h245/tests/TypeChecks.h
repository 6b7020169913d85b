#pragma once

// Checks the type tests share: a table of values with the octets each encodes
// to, a table of values with the text each prints, and the pieces of texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

#include "x691/testing/TestBytes.h"
#include "asn1gen/AlignedPer.h"
#include "ctl/String.h"
#include "x691/ASNType.h"

namespace h245::testing {

using asn1gen::testing::Bytes;
using asn1gen::testing::Decode;
using asn1gen::testing::Encode;
using asn1gen::testing::Refused;
inline constexpr auto kTag = x691::DefaultTagClass;

inline std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// What the value's Print leaves in a text that held `before`.
inline std::string Printed(const x691::ASNType& value, const char* before = "")
{
    ctl::String text = before;
    value.Print(text);
    return std::string(text);
}

struct OctetsCase {
    const char* what;
    x691::ASNType& value;
    Bytes octets;
};

// Each value encodes to its octets, and the octets decode into a copy that
// compares equal and encodes to them again.
inline void ExpectOctets(std::initializer_list<OctetsCase> cases)
{
    for (const auto& c : cases) {
        const auto octets = Encode(c.value);
        EXPECT_EQ(octets, c.octets) << c.what << ": " << x691::testing::ToHex(octets);
        std::unique_ptr<x691::ASNType> back(c.value.Clone());
        ASSERT_TRUE(Decode(*back, c.octets)) << c.what;
        EXPECT_EQ(back->Compare(c.value), 0) << c.what;
        EXPECT_EQ(Encode(*back), c.octets) << c.what;
    }
}

struct TextCase {
    const char* what;
    const x691::ASNType& value;
    const char* before;
    std::string text;
};

inline void ExpectTexts(std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(Printed(c.value, c.before), c.text) << c.what;
}

}  // namespace h245::testing
