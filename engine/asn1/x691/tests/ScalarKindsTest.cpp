/*
 * Checks the PER encoding of scalar ASN.1 types against octets written as hex, then decodes those
 * encodings back. Tables of cases pair the expected octets with a factory that can build either
 * the value to encode or a blank target to decode into. One helper encodes a case and another
 * decodes it, both honouring the case's leading bit and its aligned or unaligned setting, and two
 * parameterized tests run over the tables: a round trip and a decode of each shortened encoding.
 * Separate tests at the end cover values that the encoders and decoders must refuse.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>

#include "x691/testing/TestBytes.h"
#include "x691/BitString.h"
#include "x691/Boolean.h"
#include "x691/Enumeration.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/Real.h"

namespace x691::testing {
namespace {

// Makes a value of one type: with blank set, the type alone (as a decoder
// target); otherwise the value the case encodes.
using Factory = std::function<std::unique_ptr<ASNType>(bool blank)>;

// Passed as the upper bound with PartiallyConstrained, where the cases have a lower bound only.
constexpr int kMax = 2147483647;

// The blank value is XORed with a nonzero constant, so it always differs from the real one and a
// decoder that leaves its target untouched fails the comparison. It may lie outside the
// constraint: 5 in the range 0 to 7 gives a blank of 95.
Factory IntegerOf(int type, int lower, int upper, int value)
{
    return [=](bool blank) {
        auto v = std::make_unique<Integer>();
        v->SetConstraints(type, lower, upper);
        v->SetValue(blank ? value ^ 0x5A : value);
        return std::unique_ptr<ASNType>(std::move(v));
    };
}

// The blank is one above the real value and may pass the highest root value: with highest 2 and
// value 2 it is 3.
Factory EnumerationOf(bool extensible, std::uint32_t highest, std::uint32_t value)
{
    return [=](bool blank) {
        auto v = std::make_unique<Enumeration>(10, Universal, extensible, highest);
        v->SetValue(blank ? value + 1 : value);
        return std::unique_ptr<ASNType>(std::move(v));
    };
}

// The octets must hold at least the given number of bits; surplus bits are ignored, so AB CD with
// 12 bits gives AB C. The lambda captures the pointer and not the text, so the argument must
// outlive the factory, as a string literal does.
Factory BitStringOf(int type, int lower, int upper, std::uint32_t bits, const char* octets)
{
    return [=](bool blank) {
        auto v = std::make_unique<BitString>();
        v->SetConstraints(type, lower, upper);
        if (!blank) {
            const Bytes content = Hex(octets);
            v->SetSize(bits);
            // Bit 0 is the top bit of the first octet. Bit 9 comes from the second octet shifted
            // right by 6, which for CD gives 1.
            for (std::uint32_t i = 0; i < bits; ++i)
                v->SetBit(i, (content[i / 8] >> (7 - i % 8)) & 1);
        }
        return std::unique_ptr<ASNType>(std::move(v));
    };
}

// The size comes from the hex text, so a case can state a length that breaks its own constraint,
// as the refusal tests do.
Factory OctetStringOf(int type, int lower, int upper, const char* octets)
{
    return [=](bool blank) {
        auto v = std::make_unique<OctetString>();
        v->SetConstraints(type, lower, upper);
        const Bytes content = Hex(octets);
        if (!blank)
            v->SetValue(content.data(), static_cast<std::uint32_t>(content.size()));
        return std::unique_ptr<ASNType>(std::move(v));
    };
}

Factory ObjectIdOf(const char* text)
{
    return [=](bool blank) { return std::unique_ptr<ASNType>(new ObjectId(blank ? nullptr : text)); };
}

Factory BooleanOf(bool value)
{
    return [=](bool blank) { return std::unique_ptr<ASNType>(new Boolean(blank ? !value : value)); };
}

// NULL has a single value, so blank makes no difference.
Factory NullValue()
{
    return [](bool) { return std::unique_ptr<ASNType>(new Null); };
}

// No Real case encodes 42, so the blank differs from each expected value.
Factory RealOf(double value)
{
    return [=](bool blank) { return std::unique_ptr<ASNType>(new Real(blank ? 42.0 : value)); };
}

// The octets are compared as text with the output of ToHex, so they must follow its format:
// upper-case pairs separated by single spaces.
struct ScalarCase {
    const char* name;
    Factory type;
    const char* octets;
    bool leadBit = false;  // a BOOLEAN TRUE before the value shows where it aligns
    bool aligned = true;
};

// The stream is completed before the failure flag and the contents are read. The expected octets
// are not looked at here, which lets the refusal test reuse this helper.
Bytes EncodeCase(const ScalarCase& c, bool* failed)
{
    PERStream out(c.aligned);
    Boolean lead(true);
    if (c.leadBit)
        lead.Encode(out);
    c.type(false)->Encode(out);
    out.CompleteEncoding();
    *failed = out.Failed();
    return Contents(out);
}

// A leading bit that is missing or reads as FALSE fails the case before the target is touched.
bool DecodeCase(const ScalarCase& c, const Bytes& octets, ASNType& target)
{
    PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()), c.aligned);
    Boolean lead;
    if (c.leadBit && (!lead.Decode(in) || !lead.GetValue()))
        return false;
    return target.Decode(in);
}

class PERScalarCase : public ::testing::TestWithParam<ScalarCase> {};

// Decoding uses the octets just produced, so a mismatch with the table is reported and the round
// trip still runs.
TEST_P(PERScalarCase, EncodesToItsOctetsAndDecodesBack)
{
    const ScalarCase& c = GetParam();
    bool failed = true;
    const Bytes octets = EncodeCase(c, &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(ToHex(octets), c.octets);

    auto expected = c.type(false);
    auto decoded = c.type(true);
    ASSERT_TRUE(DecodeCase(c, octets, *decoded));
    EXPECT_EQ(decoded->Compare(*expected), 0);
}

// A case added to the tables must need its last octet, or the longest truncation would still
// decode. In 81 00 96 00 the final octet qualifies because its top bit is the last bit of 300.
TEST_P(PERScalarCase, EveryTruncationFailsCleanly)
{
    const ScalarCase& c = GetParam();
    bool failed = true;
    const Bytes octets = EncodeCase(c, &failed);
    for (std::size_t n = 0; n < octets.size(); ++n) {
        auto target = c.type(true);
        EXPECT_FALSE(DecodeCase(c, Bytes(octets.begin(), octets.begin() + static_cast<std::ptrdiff_t>(n)), *target))
            << n << " of " << octets.size() << " octets";
    }
}

// An upper bound of -1 with lower bound 0 is read as unsigned, giving the full 32-bit range. There
// 70000 is 01 11 70, three octets, so the length is sent as 3 - 1 = 2 in two bits (80) and the
// value starts on the next octet. Bounded values are sent as offsets from the lower bound: 10 in
// the range -10 to 10 is 20, or 10100 in five bits, giving A0. Outside an extensible root, a set
// bit is followed by a length and the signed value, without an offset.
const ScalarCase kIntegers[] = {
    {"Range65536", IntegerOf(FixedConstraint, 0, 65535, 300), "01 2C"},
    {"Range256AtLowerBound", IntegerOf(FixedConstraint, 1, 256, 1), "00"},
    {"ThreeBitRange", IntegerOf(FixedConstraint, 0, 7, 5), "A0"},
    {"SingleValue", IntegerOf(FixedConstraint, 5, 5, 5), ""},
    {"NegativeRangeLowest", IntegerOf(FixedConstraint, -10, 10, -10), "00"},
    {"NegativeRangeHighest", IntegerOf(FixedConstraint, -10, 10, 10), "A0"},
    {"FullUnsignedRange", IntegerOf(FixedConstraint, 0, -1, 70000), "80 01 11 70"},
    {"FullUnsignedRangeLargest", IntegerOf(FixedConstraint, 0, -1, -1), "C0 FF FF FF FF"},
    {"LargeRangeAtLowerBound", IntegerOf(FixedConstraint, 10, 100000, 10), "00 00"},
    {"ExtensibleInsideRoot", IntegerOf(ExtendableConstraint, 0, 255, 5), "00 05"},
    {"ExtensibleOutsideRoot", IntegerOf(ExtendableConstraint, 0, 255, 300), "80 02 01 2C"},
    {"ExtensibleNegativeOutsideRoot", IntegerOf(ExtendableConstraint, 0, 255, -1), "80 01 FF"},
    {"ExtensibleOutsideRootAfterABit", IntegerOf(ExtendableConstraint, 0, 255, 300), "C0 02 01 2C", true},
    {"ExtensibleSingleValueRoot", IntegerOf(ExtendableConstraint, 7, 7, 7), "00"},
    {"UnconstrainedZero", IntegerOf(Unconstrained, 0, 0, 0), "01 00"},
    {"UnconstrainedMinusOne", IntegerOf(Unconstrained, 0, 0, -1), "01 FF"},
    {"Unconstrained128", IntegerOf(Unconstrained, 0, 0, 128), "02 00 80"},
    {"UnconstrainedMinus129", IntegerOf(Unconstrained, 0, 0, -129), "02 FF 7F"},
    {"UnconstrainedLargest", IntegerOf(Unconstrained, 0, 0, INT_MAX), "04 7F FF FF FF"},
    {"UnconstrainedSmallest", IntegerOf(Unconstrained, 0, 0, INT_MIN), "04 80 00 00 00"},
    {"LowerBoundOnlyAtBound", IntegerOf(PartiallyConstrained, 0, kMax, 0), "01 00"},
    {"LowerBoundOnly", IntegerOf(PartiallyConstrained, 1, kMax, 256), "01 FF"},
    {"NegativeLowerBoundOnly", IntegerOf(PartiallyConstrained, -5, kMax, 1000), "02 03 ED"},
    {"UnalignedRange65536", IntegerOf(FixedConstraint, 0, 65535, 300), "01 2C", false, false},
    {"UnalignedExtensibleInsideRoot", IntegerOf(ExtendableConstraint, 0, 255, 5), "02 80", false, false},
    {"UnalignedExtensibleOutsideRoot", IntegerOf(ExtendableConstraint, 0, 255, 300), "81 00 96 00", false, false},
    {"UnalignedUnconstrained", IntegerOf(Unconstrained, 0, 0, -1), "01 FF", false, false},
    {"UnalignedFullUnsignedRange", IntegerOf(FixedConstraint, 0, -1, 70000), "00 01 11 70", false, false},
};

// An addition is sent as a set bit and its index past the root. With highest 2, value 5 has index
// 2: bits 1, 0 and 000010 give 82. Index 100 does not fit in six bits, so value 103 takes the long
// form: two set bits (C0), then length 01 and 64.
const ScalarCase kEnumerations[] = {
    {"RootValue", EnumerationOf(false, 2, 2), "80"},
    {"SingleRootValue", EnumerationOf(false, 0, 0), ""},
    {"Range256", EnumerationOf(false, 255, 200), "C8"},
    {"Range256AfterABit", EnumerationOf(false, 255, 200), "80 C8", true},
    {"ExtensibleRootValue", EnumerationOf(true, 2, 2), "40"},
    {"FirstAddition", EnumerationOf(true, 2, 3), "80"},
    {"ThirdAddition", EnumerationOf(true, 2, 5), "82"},
    {"HundredthAddition", EnumerationOf(true, 2, 103), "C0 01 64"},
    {"UnalignedThirdAddition", EnumerationOf(true, 2, 5), "82", false, false},
};

// A fixed size of up to 16 bits follows the previous bit directly, while 17 bits start on a new
// octet. After a leading bit, AB CD therefore becomes D5 E6 80, but AB CD 80 keeps its octets
// behind an 80. With a size from 0 to 7, three bits send 011 (60) and then align.
const ScalarCase kBitStrings[] = {
    {"FixedTwelve", BitStringOf(FixedConstraint, 12, 12, 12, "AB CD"), "AB C0"},
    {"FixedTwelveAfterABit", BitStringOf(FixedConstraint, 12, 12, 12, "AB CD"), "D5 E0", true},
    {"FixedSixteenIsNotAligned", BitStringOf(FixedConstraint, 16, 16, 16, "AB CD"), "D5 E6 80", true},
    {"FixedSeventeenIsAligned", BitStringOf(FixedConstraint, 17, 17, 17, "AB CD 80"), "80 AB CD 80", true},
    {"FixedZero", BitStringOf(FixedConstraint, 0, 0, 0, ""), ""},
    {"VariableSizeAlignsItsBits", BitStringOf(FixedConstraint, 0, 7, 3, "A0"), "60 A0"},
    {"VariableSizeAfterABit", BitStringOf(FixedConstraint, 0, 7, 3, "A0"), "B0 A0", true},
    {"VariableSizeEmpty", BitStringOf(FixedConstraint, 0, 7, 0, ""), "80", true},
    {"Unconstrained", BitStringOf(Unconstrained, 0, 0, 3, "A0"), "03 A0"},
    {"UnconstrainedEmpty", BitStringOf(Unconstrained, 0, 0, 0, ""), "00"},
    {"LowerBoundOnly", BitStringOf(PartiallyConstrained, 2, kMax, 3, "A0"), "03 A0"},
    {"ExtensibleInsideRoot", BitStringOf(ExtendableConstraint, 1, 4, 3, "E0"), "40 E0"},
    {"ExtensibleOutsideRoot", BitStringOf(ExtendableConstraint, 1, 4, 6, "FC"), "80 06 FC"},
    {"UnalignedVariableSize", BitStringOf(FixedConstraint, 0, 7, 3, "A0"), "74", false, false},
};

// Two fixed octets stay unaligned, so 12 34 after a leading bit is 89 1A 00; four fixed octets are
// aligned. In the unaligned variant, size 2 in the range 1 to 4 is sent as 01, and 41 42 follows
// at once, giving 50 50 80.
const ScalarCase kOctetStrings[] = {
    {"Unconstrained", OctetStringOf(Unconstrained, 0, 0, "41 42"), "02 41 42"},
    {"UnconstrainedEmpty", OctetStringOf(Unconstrained, 0, 0, ""), "00"},
    {"FixedFourIsAligned", OctetStringOf(FixedConstraint, 4, 4, "DE AD BE EF"), "80 DE AD BE EF", true},
    {"FixedTwoIsNotAligned", OctetStringOf(FixedConstraint, 2, 2, "12 34"), "89 1A 00", true},
    {"FixedSixteen", OctetStringOf(FixedConstraint, 16, 16, "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"),
     "80 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF", true},
    {"VariableSize", OctetStringOf(FixedConstraint, 1, 4, "41 42"), "40 41 42"},
    {"VariableSizeEmptyDoesNotAlign", OctetStringOf(FixedConstraint, 0, 2, ""), "80", true},
    {"Range256Length", OctetStringOf(FixedConstraint, 1, 256, "41"), "00 41"},
    {"ExtensibleOutsideRoot", OctetStringOf(ExtendableConstraint, 1, 4, "41 42 43 44 45 46"),
     "80 06 41 42 43 44 45 46"},
    {"UnalignedVariableSize", OctetStringOf(FixedConstraint, 1, 4, "41 42"), "50 50 80", false, false},
    {"UnalignedUnconstrained", OctetStringOf(Unconstrained, 0, 0, "41 42"), "02 41 42", false, false},
};

// The first two arcs share one subidentifier, 40 times the first plus the second, so 2.48 is 128,
// or 81 00. Arc 2250 is 17 * 128 + 74, or 91 4A. The real -2.5 is -5 times 2 to the power -1: C0
// holds the sign, FF the exponent and 05 the mantissa.
const ScalarCase kOthers[] = {
    {"ObjectIdH225", ObjectIdOf("0.0.8.2250.0.2"), "06 00 08 91 4A 00 02"},
    {"ObjectIdAfterABit", ObjectIdOf("1.2.3"), "80 02 2A 03", true},
    {"ObjectIdSubidentifier128", ObjectIdOf("2.48"), "02 81 00"},
    {"ObjectIdLargestArc", ObjectIdOf("1.2.4294967295"), "06 2A 8F FF FF FF 7F"},
    {"ObjectIdUnaligned", ObjectIdOf("1.2.3"), "02 2A 03", false, false},
    {"BooleanTrue", BooleanOf(true), "80"},
    {"BooleanFalse", BooleanOf(false), "00"},
    {"BooleanAfterABit", BooleanOf(true), "C0", true},
    {"Null", NullValue(), ""},
    {"NullAfterABit", NullValue(), "80", true},
    {"RealZero", RealOf(0), "00"},
    {"RealOne", RealOf(1), "03 80 00 01"},
    {"RealNegative", RealOf(-2.5), "03 C0 FF 05"},
    {"RealLargeExponent", RealOf(0x1p1000), "04 81 03 E8 01"},
    {"RealInfinity", RealOf(HUGE_VAL), "01 40"},
};

// GoogleTest accepts only letters, digits and underscores here, and names must be unique within
// one table. Two tables may share a name, since the suite prefix tells them apart.
const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Integer, PERScalarCase, ::testing::ValuesIn(kIntegers), kCaseName);
INSTANTIATE_TEST_SUITE_P(Enumeration, PERScalarCase, ::testing::ValuesIn(kEnumerations), kCaseName);
INSTANTIATE_TEST_SUITE_P(BitString, PERScalarCase, ::testing::ValuesIn(kBitStrings), kCaseName);
INSTANTIATE_TEST_SUITE_P(OctetString, PERScalarCase, ::testing::ValuesIn(kOctetStrings), kCaseName);
INSTANTIATE_TEST_SUITE_P(Other, PERScalarCase, ::testing::ValuesIn(kOthers), kCaseName);

// Values without an encoding are refused instead of being written wrongly.
TEST(PERScalarRefusal, EncodersRefuseValuesOutsideTheirConstraint)
{
    const ScalarCase cases[] = {
        {"EmptyStringWithLowerSizeOne", OctetStringOf(FixedConstraint, 1, 4, ""), ""},
        {"ShortFixedSizeString", OctetStringOf(FixedConstraint, 4, 4, "01 02 03"), ""},
        {"EnumerationBeyondItsRoot", EnumerationOf(false, 2, 3), ""},
    };
    // The octets returned are ignored; only the failure flag counts.
    for (const auto& c : cases) {
        bool failed = false;
        EncodeCase(c, &failed);
        EXPECT_TRUE(failed) << c.name;
    }
}

TEST(PERScalarRefusal, DecodersRefuseValuesOutsideTheirConstraint)
{
    // Each input breaks one rule. C0 starts with 11, which is 3 and above the highest value 2. 81
    // 00 announces 256 octets where two follow. 04 FF FF FF FF plus the lower bound 10 no longer
    // fits in 32 bits. In 02 2A 83 the last octet has its continuation bit set with nothing after
    // it.
    const struct {
        const char* name;
        Factory type;
        const char* octets;
    } cases[] = {
        {"EnumerationBeyondItsRoot", EnumerationOf(false, 2, 0), "C0"},
        {"IntegerBeyondItsRange", IntegerOf(FixedConstraint, 0, 4, 0), "E0"},
        {"IntegerOfFiveOctets", IntegerOf(Unconstrained, 0, 0, 0), "05 01 02 03 04 05"},
        {"IntegerOfNoOctets", IntegerOf(Unconstrained, 0, 0, 0), "00"},
        {"LowerBoundOnlyOverflow", IntegerOf(PartiallyConstrained, 10, kMax, 0), "04 FF FF FF FF"},
        {"StringShorterThanItsLowerBound", OctetStringOf(PartiallyConstrained, 3, kMax, ""), "02 41 42"},
        {"StringLongerThanItsOctets", OctetStringOf(Unconstrained, 0, 0, ""), "81 00 41 42"},
        {"BitStringLongerThanItsBits", BitStringOf(Unconstrained, 0, 0, 0, ""), "40 FF"},
        {"ObjectIdEndingInsideAnArc", ObjectIdOf(nullptr), "02 2A 83"},
        {"ObjectIdArcAbove32Bits", ObjectIdOf(nullptr), "07 2A 90 80 80 80 80 00"},
        {"RealWithReservedBase", RealOf(0), "02 B0 01"},
    };
    for (const auto& c : cases) {
        const Bytes octets = Hex(c.octets);
        PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        EXPECT_FALSE(c.type(true)->Decode(in)) << c.name;
    }
}

}  // namespace
}  // namespace x691::testing
