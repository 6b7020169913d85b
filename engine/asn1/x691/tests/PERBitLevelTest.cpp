/*
 * Pins down the octets that PERStream writes and reads for bit fields, constrained numbers,
 * lengths, small numbers, open types and fragmented strings. The usual path is to write into one
 * stream, call CompleteEncoding to pad the last octet, compare the contents with known octets, and
 * open a second stream over the same memory to read the value back. That reading stream is given
 * the writer's `data` and `size`, so the writer has to stay alive and unchanged meanwhile. Other
 * tests feed hand-made octets to the decoders to check that bad counts, short input and values out
 * of range are refused.
 */
#include <gtest/gtest.h>

#include "x691/testing/TestBytes.h"
#include "x691/BitString.h"
#include "x691/Null.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"

namespace x691::testing {
namespace {

TEST(PERBitLevel, BitsForRangeCoversTheFullThirtyTwoBitRange)
{
    // A range is the count of values, so the width must hold range - 1: 257 values reach offset
    // 256 and need 9 bits, while 256 values fit in 8. Range 0 stands for the full 2^32 values,
    // whose count wraps to 0 in 32 bits.
    const struct {
        std::uint32_t range;
        unsigned bits;
    } cases[] = {{0, 32}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {255, 8}, {256, 8}, {257, 9}, {65536, 16},
                 {65537, 17}, {4294967295u, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(BitsForRange(c.range), c.bits) << c.range;
}

TEST(PERBitLevel, BitsAreWrittenMostSignificantFirstAndCompleted)
{
    PERStream stream;
    stream.WriteBit(true);
    stream.WriteBit(false);
    stream.WriteBit(true);
    stream.CompleteEncoding();
    EXPECT_EQ(ToHex(Contents(stream)), "A0");
    EXPECT_EQ(stream.GetPosition(), -1);
    // Completing twice must not add an octet: the bits 101 are already padded with five zeros to
    // A0.
    stream.CompleteEncoding();
    EXPECT_EQ(ToHex(Contents(stream)), "A0");
}

TEST(PERBitLevel, EightSingleBitsCompleteToOneOctet)
{
    PERStream stream;
    for (int i = 0; i < 8; ++i)
        stream.WriteBit(i % 2 == 0);
    // The eight bits 10101010 fill the octet exactly, so completion has nothing to pad and must
    // not append an empty octet.
    stream.CompleteEncoding();
    EXPECT_EQ(ToHex(Contents(stream)), "AA");
}

TEST(PERBitLevel, FieldsCrossOctetBoundaries)
{
    PERStream stream;
    stream.WriteBits(0, 5);
    // Five zeros and nine ones give 00000111 11111100: the field puts three bits in the first
    // octet and six in the second, which leaves two bits free.
    stream.WriteBits(0x1FF, 9);
    EXPECT_EQ(stream.GetBitsLeft(), 2);
    stream.CompleteEncoding();
    EXPECT_EQ(ToHex(Contents(stream)), "07 FC");

    PERStream reader(stream.data, stream.size);
    std::uint32_t value = 0;
    ASSERT_TRUE(reader.ReadBits(5, &value));
    ASSERT_TRUE(reader.ReadBits(9, &value));
    EXPECT_EQ(value, 0x1FFu);
    EXPECT_EQ(reader.GetBitsLeft(), 2);
}

TEST(PERBitLevel, ReadBitsRefusesMoreThanThirtyTwoOrMoreThanAvailable)
{
    const Bytes bytes = Hex("FF FF FF FF FF");
    PERStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    std::uint32_t value = 7;
    EXPECT_FALSE(stream.ReadBits(33, &value));
    ASSERT_TRUE(stream.ReadBits(3, &value));
    // A refused read must not consume anything. Three of the 40 bits are gone, so the position
    // stays in octet 0 with 5 bits left there.
    EXPECT_FALSE(stream.ReadBits(38, &value));
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetBitsLeft(), 5);
    // Starting at bit 3, these 32 bits touch all five octets: 5 bits of the first, 24 of the next
    // three and 3 of the last. Of the 37 bits that were left, 5 remain, so asking for 6 fails and
    // asking for 5 succeeds.
    ASSERT_TRUE(stream.ReadBits(32, &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_FALSE(stream.ReadBits(6, &value));
    ASSERT_TRUE(stream.ReadBits(5, &value));
    EXPECT_FALSE(stream.ReadBit());
    EXPECT_EQ(stream.GetPosition(), 5);
}

// Every field width at every bit offset, written behind a run of set bits and
// before a marker, against the bits laid out one by one; and read back from a
// buffer that ends with the marker, so that fields near the end are read as
// well as fields with octets to spare behind them.
TEST(PERBitLevel, FieldsOfEveryWidthAtEveryOffsetMatchTheirBits)
{
    for (unsigned lead = 0; lead < 8; ++lead) {
        for (unsigned width = 1; width <= 32; ++width) {
            // Takes the top `width` bits of the pattern, for example 101 for width 3. The
            // pattern's highest bit is set, so a field that loses its first bit is noticed. Width
            // starts at 1 because a shift by 32 is undefined for a 32-bit value.
            const std::uint32_t field = 0xB5C3E1A7u >> (32 - width);
            std::vector<bool> bits(lead, true);
            for (unsigned i = width; i-- > 0;)
                bits.push_back((field >> i) & 1);
            for (const bool b : {true, false, true})
                bits.push_back(b);
            Bytes expected((bits.size() + 7) / 8);
            // Builds the reference without the stream's own code: bit 0 of the list goes to the
            // highest bit of octet 0, bit 8 to the highest bit of octet 1.
            for (std::size_t i = 0; i < bits.size(); ++i)
                expected[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));

            PERStream out;
            if (lead > 0)
                out.WriteBits((1u << lead) - 1, lead);
            out.WriteBits(field, width);
            out.WriteBits(5, 3);
            out.CompleteEncoding();
            ASSERT_EQ(ToHex(Contents(out)), ToHex(expected)) << "lead " << lead << ", width " << width;

            PERStream in(expected.data(), static_cast<std::uint32_t>(expected.size()));
            std::uint32_t value = 0;
            // For lead 0 this is a read of zero bits, which has to succeed as well.
            ASSERT_TRUE(in.ReadBits(lead, &value));
            ASSERT_TRUE(in.ReadBits(width, &value));
            EXPECT_EQ(value, field) << "lead " << lead << ", width " << width;
            ASSERT_TRUE(in.ReadBits(3, &value));
            EXPECT_EQ(value, 5u);
            // Behind the marker there are at most 7 padding bits, so an 8-bit read must run out of
            // data.
            EXPECT_FALSE(in.ReadBits(8, &value));
        }
    }
}

// Constrained whole numbers (aligned and unaligned), lengths and normally small
// numbers: each case is written, compared with its octets and read back.
enum class Op { ConstrainedNumber, Length, SmallNumber };

// `octets` includes the leading 1 bit that the test writes first. `value` holds the 32-bit pattern
// of a negative number when the lower bound is negative, and an `upper` of -1 with lower bound 0
// means the full unsigned range. The bounds are not used for SmallNumber.
struct NumberCase {
    const char* name;
    Op op;
    bool aligned;
    std::uint32_t value;
    int lower;
    int upper;
    const char* octets;
};

class PERNumberCase : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PERNumberCase, EncodesToItsOctetsAndDecodesBack)
{
    const NumberCase& c = GetParam();
    PERStream out(c.aligned);
    out.WriteBit(true);  // a leading bit shows where alignment happens
    switch (c.op) {
    case Op::ConstrainedNumber:
        out.EncodeConstrainedNumber(c.value, c.lower, c.upper);
        break;
    case Op::Length:
        out.EncodeLength(c.value, c.lower, c.upper);
        break;
    case Op::SmallNumber:
        out.EncodeSmallNumber(c.value);
        break;
    }
    out.CompleteEncoding();
    ASSERT_FALSE(out.Failed());
    EXPECT_EQ(ToHex(Contents(out)), c.octets);

    PERStream in(out.data, out.size, c.aligned);
    ASSERT_TRUE(in.ReadBit());
    // Starts from the complement, which can't equal the expected value, so a decoder that reports
    // success without storing a result is caught.
    std::uint32_t value = ~c.value;
    switch (c.op) {
    case Op::ConstrainedNumber:
        ASSERT_EQ(in.DecodeConstrainedNumber(c.lower, c.upper, &value), 0);
        break;
    case Op::Length:
        ASSERT_EQ(in.DecodeLength(c.lower, c.upper, &value), 0);
        break;
    case Op::SmallNumber:
        ASSERT_TRUE(in.DecodeSmallNumber(&value));
        break;
    }
    EXPECT_EQ(value, c.value);
}

constexpr int kNoUpper = PERStream::kNoUpperBound;

// Two rows traced, leading 1 bit included. NegativeLowerBound: -3 in -10..10 is offset 7 in a
// range of 21, so 5 bits, and 1 00111 padded gives 9C. LargeRangeCountsItsOctets: 70000 is 01 11
// 70, three octets, and the count is written as 3 - 1 = 2 in two bits, so 1 10 padded gives C0
// before the aligned value. LengthWithUpperBoundOf64K takes one length octet because an upper
// bound of 65536 is handled like no bound; with 65535 the length would be a two-octet number.
INSTANTIATE_TEST_SUITE_P(
    Table, PERNumberCase,
    ::testing::Values(
        NumberCase{"BitFieldOfThreeBits", Op::ConstrainedNumber, true, 5, 0, 7, "D0"},
        NumberCase{"SingleValueWritesNothing", Op::ConstrainedNumber, true, 9, 9, 9, "80"},
        NumberCase{"Range255IsABitField", Op::ConstrainedNumber, true, 254, 0, 254, "FF 00"},
        NumberCase{"Range256IsOneAlignedOctet", Op::ConstrainedNumber, true, 5, 0, 255, "80 05"},
        NumberCase{"Range65536IsTwoAlignedOctets", Op::ConstrainedNumber, true, 300, 0, 65535, "80 01 2C"},
        NumberCase{"Range257IsTwoAlignedOctets", Op::ConstrainedNumber, true, 256, 0, 256, "80 01 00"},
        NumberCase{"LargeRangeCountsItsOctets", Op::ConstrainedNumber, true, 70000, 0, -1, "C0 01 11 70"},
        NumberCase{"LargeRangeAtItsLowerBound", Op::ConstrainedNumber, true, 10, 10, 100000, "80 00"},
        NumberCase{"FullRangeLargestValue", Op::ConstrainedNumber, true, 0xFFFFFFFFu, 0, -1, "E0 FF FF FF FF"},
        NumberCase{"NegativeLowerBound", Op::ConstrainedNumber, true, static_cast<std::uint32_t>(-3), -10, 10,
                   "9C"},
        NumberCase{"UnalignedRange256", Op::ConstrainedNumber, false, 5, 0, 255, "82 80"},
        NumberCase{"UnalignedRange65536", Op::ConstrainedNumber, false, 300, 0, 65535, "80 96 00"},
        NumberCase{"UnalignedLargeRange", Op::ConstrainedNumber, false, 70000, 0, 131071, "C4 5C 00"},
        NumberCase{"UnalignedFullRange", Op::ConstrainedNumber, false, 70000, 0, -1, "80 00 88 B8 00"},
        NumberCase{"BoundedLengthBitField", Op::Length, true, 3, 1, 4, "C0"},
        NumberCase{"FixedLengthWritesNothing", Op::Length, true, 4, 4, 4, "80"},
        NumberCase{"LengthBelow128", Op::Length, true, 5, 0, kNoUpper, "80 05"},
        NumberCase{"LengthOf200", Op::Length, true, 200, 0, kNoUpper, "80 80 C8"},
        NumberCase{"LengthOf9000", Op::Length, true, 9000, 0, kNoUpper, "80 A3 28"},
        NumberCase{"LengthOf16383", Op::Length, true, 16383, 0, kNoUpper, "80 BF FF"},
        NumberCase{"LengthWithUpperBoundOf64K", Op::Length, true, 5, 0, 65536, "80 05"},
        NumberCase{"UnalignedUnboundedLength", Op::Length, false, 200, 0, kNoUpper, "C0 64 00"},
        NumberCase{"UnalignedBoundedLength", Op::Length, false, 3, 0, 7, "B0"},
        NumberCase{"SmallNumberThree", Op::SmallNumber, true, 3, 0, 0, "83"},
        NumberCase{"SmallNumberSixtyThree", Op::SmallNumber, true, 63, 0, 0, "BF"},
        NumberCase{"SmallNumberSixtyFour", Op::SmallNumber, true, 64, 0, 0, "C0 01 40"},
        NumberCase{"SmallNumberHundred", Op::SmallNumber, true, 100, 0, 0, "C0 01 64"},
        NumberCase{"SmallNumberThreeOctets", Op::SmallNumber, true, 70000, 0, 0, "C0 03 01 11 70"},
        NumberCase{"UnalignedSmallNumberHundred", Op::SmallNumber, false, 100, 0, 0, "C0 59 00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PERBitLevel, DecodersRefuseValuesOutsideTheirRange)
{
    const Bytes threeBitsAllSet = Hex("E0");
    PERStream a(threeBitsAllSet.data(), 1);
    std::uint32_t value = 0;
    EXPECT_EQ(a.DecodeConstrainedNumber(0, 4, &value), -1);  // 7 in 0..4

    PERStream b(threeBitsAllSet.data(), 1);
    EXPECT_EQ(b.DecodeLength(3, 5, &value), -1);  // 3 + 3 in 3..5

    // C1 introduces a fragment of 16384 items, which is not a complete length, so DecodeLength has
    // no single value to return for it.
    const Bytes fragmentPrefix = Hex("C1 00");
    PERStream c(fragmentPrefix.data(), 2);
    EXPECT_EQ(c.DecodeLength(0, PERStream::kNoUpperBound, &value), -1);

    // The first bit selects the long form, and the aligned length after it is 0, which leaves no
    // octets for the number.
    const Bytes smallNumberWithoutOctets = Hex("80 00");
    PERStream d(smallNumberWithoutOctets.data(), 2);
    EXPECT_FALSE(d.DecodeSmallNumber(&value));

    const Bytes tooShortForItsCount = Hex("C0 01");  // four octets announced, one present
    PERStream e(tooShortForItsCount.data(), 2);
    EXPECT_EQ(e.DecodeConstrainedNumber(0, -1, &value), -1);
}

TEST(PERBitLevel, EncodersRefuseWhatHasNoEncoding)
{
    PERStream outOfRange;
    outOfRange.EncodeConstrainedNumber(8, 0, 7);
    EXPECT_TRUE(outOfRange.Failed());
    // A refused value must leave the stream empty, without a partial field.
    EXPECT_EQ(outOfRange.size, 0u);

    PERStream tooLongForOneLength;
    // 16383 is the largest length that fits the 14 bits of the two-octet form; from 16384 on the
    // contents have to be split into fragments.
    tooLongForOneLength.EncodeLength(16384, 0, PERStream::kNoUpperBound);
    EXPECT_TRUE(tooLongForOneLength.Failed());
}

TEST(PERBitLevel, OpenTypeOfAnEmptyEncodingIsOneZeroOctet)
{
    // NULL writes no bits, but a complete encoding has at least one octet, so the field is length
    // 01 and content 00. A null pointer gives the same octets when encoding, and when decoding it
    // passes over one field, as the final position 4 shows.
    Null null;
    PERStream stream;
    stream.EncodeOpenType(&null);
    stream.EncodeOpenType(nullptr);
    stream.CompleteEncoding();
    EXPECT_EQ(ToHex(Contents(stream)), "01 00 01 00");

    PERStream in(stream.data, stream.size);
    EXPECT_TRUE(in.DecodeOpenType(&null));
    EXPECT_TRUE(in.DecodeOpenType(nullptr));
    EXPECT_EQ(in.GetPosition(), 4);
}

TEST(PERBitLevel, OpenTypeReadsOnlyItsOwnOctetsAndSkipsWhatTheValueLeaves)
{
    // An open type of three octets whose value (an empty OCTET STRING) uses one.
    const Bytes bytes = Hex("03 00 AA BB 7F");
    PERStream in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    OctetString value;
    ASSERT_TRUE(in.DecodeOpenType(&value));
    EXPECT_EQ(value.GetSize(), 0u);
    // The string takes 00 as its length and stops. AA and BB still belong to the open type and
    // must be passed over, so the next octet is 7F.
    EXPECT_EQ(in.ReadOctet(), 0x7F);

    // An open type whose value would need more octets than the field holds.
    const Bytes truncated = Hex("01 05 41 42 43 44 45");
    // The five octets the string asks for are present in the stream but lie outside the one-octet
    // open type. The decode must fail at the field's end and not read on into them.
    PERStream short_(truncated.data(), static_cast<std::uint32_t>(truncated.size()));
    EXPECT_FALSE(short_.DecodeOpenType(&value));
}

// An open type of any length is the value's own complete encoding behind an
// unbounded length of one or two octets, or in fragments from 16384 octets on,
// also when the field does not start on an octet boundary; the decoder reads
// the value back and goes on behind the field.
TEST(PERBitLevel, OpenTypeOfAnyLengthIsTheValuesEncodingBehindItsLength)
{
    // The string's own length octets count towards the field: 126 octets become 127, the last
    // one-octet length, and 16381 become 16383, the last length without fragments. At 70000 the
    // string is fragmented inside an open type that is fragmented too.
    for (const std::uint32_t octets : {0u, 125u, 126u, 200u, 16379u, 16381u, 20000u, 70000u}) {
        const std::vector<std::uint8_t> content(octets, 0x5A);
        OctetString value;
        value.SetValue(content.data(), octets);

        PERStream field;
        // One bit in front makes the field start off an octet boundary, and the two bits after it
        // show whether the decoder stops exactly at its end.
        field.WriteBit(true);
        field.EncodeOpenType(&value);
        field.WriteBits(0x3, 2);
        field.CompleteEncoding();

        PERStream own;
        value.Encode(own);
        own.CompleteEncoding();
        PERStream expected;
        expected.WriteBit(true);
        expected.EncodeOctetRun(own);
        expected.WriteBits(0x3, 2);
        expected.CompleteEncoding();
        ASSERT_EQ(Contents(field), Contents(expected)) << octets;

        PERStream in(field.data, field.size);
        EXPECT_TRUE(in.ReadBit());
        OctetString decoded;
        ASSERT_TRUE(in.DecodeOpenType(&decoded)) << octets;
        EXPECT_EQ(decoded.Compare(value), 0) << octets;
        std::uint32_t tail = 0;
        ASSERT_TRUE(in.ReadBits(2, &tail));
        EXPECT_EQ(tail, 0x3u) << octets;
    }
}

// Lengths of 16384 and more: fragments of up to four units of 16384 items,
// then the remaining length (0 when nothing remains), X.691 10.9.3.8.
TEST(PERBitLevel, LongOctetStringsAreFragmented)
{
    // In the last row 100000 splits into 65536, 32768 and 1696. The second header follows one
    // header octet and 65536 octets of content, at 65537; the third is at 65537 + 1 + 32768 =
    // 98306, and 1696 is hex 6A0, written 86 A0. A size that is an exact multiple, such as 16384,
    // still needs the closing 00.
    const struct {
        std::uint32_t size;
        std::vector<std::pair<std::uint32_t, Bytes>> headers;  // offset in the encoding, length octets
    } cases[] = {
        {16383, {{0, Hex("BF FF")}}},
        {16384, {{0, Hex("C1")}, {16385, Hex("00")}}},
        {32768, {{0, Hex("C2")}, {32769, Hex("00")}}},
        {65536, {{0, Hex("C4")}, {65537, Hex("00")}}},
        {65537, {{0, Hex("C4")}, {65537, Hex("01")}}},
        {100000, {{0, Hex("C4")}, {65537, Hex("C2")}, {98306, Hex("86 A0")}}},
    };
    for (const auto& c : cases) {
        Bytes payload(c.size);
        // Neighbouring octets differ, so contents shifted by a misplaced header would not compare
        // equal.
        for (std::uint32_t i = 0; i < c.size; ++i)
            payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
        OctetString value;
        value.SetValue(payload.data(), c.size);
        PERStream out;
        value.Encode(out);
        out.CompleteEncoding();
        ASSERT_FALSE(out.Failed());
        std::uint32_t headerOctets = 0;
        for (const auto& [offset, header] : c.headers) {
            ASSERT_LE(offset + header.size(), out.size);
            EXPECT_EQ(Bytes(out.data + offset, out.data + offset + header.size()), header) << c.size << "@" << offset;
            headerOctets += static_cast<std::uint32_t>(header.size());
        }
        // The size must be payload plus listed headers, which rules out a header at an offset the
        // table does not name: 65537 octets give 65537 + 1 + 1.
        EXPECT_EQ(out.size, c.size + headerOctets) << c.size;

        PERStream in(out.data, out.size);
        OctetString back;
        ASSERT_TRUE(back.Decode(in)) << c.size;
        EXPECT_EQ(back.Compare(value), 0) << c.size;
        EXPECT_EQ(static_cast<std::uint32_t>(in.GetPosition()), out.size);

        // Every cut inside the last fragment's contents fails cleanly.
        PERStream cut(out.data, out.size - 1);
        OctetString partial;
        EXPECT_FALSE(partial.Decode(cut)) << c.size;
    }
}

TEST(PERBitLevel, LongOpenTypesAreFragmentedAndReassembled)
{
    Bytes payload(20000, 0x5A);
    OctetString inner;
    inner.SetValue(payload.data(), static_cast<std::uint32_t>(payload.size()));
    PERStream out;
    out.EncodeOpenType(&inner);
    out.CompleteEncoding();
    // The inner encoding is 20003 octets: one fragment of 16384, then 3619.
    ASSERT_EQ(out.size, 1u + 16384 + 2 + 3619);
    // The string inside is fragmented on its own: C1, 16384 octets, two length octets and 3616
    // octets make its 20003. The outer split does not line up with the inner one, so the decoder
    // has to join the outer fragments before the string can be read across the cut. The remaining
    // 3619 is hex E23, written 8E 23.
    EXPECT_EQ(out.data[0], 0xC1);
    EXPECT_EQ(out.data[16385], 0x8E);
    EXPECT_EQ(out.data[16386], 0x23);

    PERStream in(out.data, out.size);
    OctetString back;
    ASSERT_TRUE(in.DecodeOpenType(&back));
    EXPECT_EQ(back.Compare(inner), 0);
}

TEST(PERBitLevel, FragmentCountsAboveFourAreRefused)
{
    // The low bits of a fragment octet count units of 16384 and may be 1 to 4; C5 asks for five.
    const Bytes bytes = Hex("C5 00");
    PERStream in(bytes.data(), 2);
    OctetString value;
    EXPECT_FALSE(value.Decode(in));
}

TEST(PERBitLevel, CountsLargerThanTheOctetsPresentAreRefused)
{
    const Bytes bytes = Hex("C4 01 02 03");  // announces 65536 octets
    PERStream in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    OctetString value;
    EXPECT_FALSE(value.Decode(in));
    // The announced 65536 must not show in the value's size after the failure.
    EXPECT_EQ(value.GetSize(), 0u);
}

TEST(PERBitLevel, LongBitStringsAreFragmentedInBits)
{
    BitString value;
    // For a BIT STRING the fragment units count bits: C4 covers 65536 bits, which are 8192 octets,
    // so the next length is at offset 8193. It announces the last 3 bits, which take one more
    // octet.
    value.SetSize(4 * 16384 + 3);
    // A step of 3 does not line up with octets, and it reaches bit 65538, so the short last octet
    // carries a set bit too.
    for (std::uint32_t i = 0; i < value.GetSize(); i += 3)
        value.SetBit(i, true);
    PERStream out;
    value.Encode(out);
    out.CompleteEncoding();
    ASSERT_EQ(out.size, 1u + 8192 + 1 + 1);
    EXPECT_EQ(out.data[0], 0xC4);
    EXPECT_EQ(out.data[8193], 0x03);

    PERStream in(out.data, out.size);
    BitString back;
    ASSERT_TRUE(back.Decode(in));
    EXPECT_EQ(back.Compare(value), 0);
}

TEST(PERBitLevel, ConstrainedLengthOfAnExtensibleSize)
{
    OctetString sized;
    // Length 3 lies in the root 1..4: extension bit 0, then 3 - 1 = 2 in two bits, so 010 padded
    // gives 40. Length 6 lies outside: extension bit 1, then an aligned unbounded length, 80 06.
    sized.SetConstraints(ExtendableConstraint, 1, 4);
    const struct {
        std::uint32_t length;
        const char* octets;
    } cases[] = {{3, "40"}, {6, "80 06"}};
    for (const auto& c : cases) {
        PERStream out;
        sized.EncodeConstrainedLength(out, c.length);
        out.CompleteEncoding();
        EXPECT_EQ(ToHex(Contents(out)), c.octets);
        PERStream in(out.data, out.size);
        std::uint32_t length = 0;
        ASSERT_EQ(sized.DecodeConstrainedLength(in, &length), 0);
        EXPECT_EQ(length, c.length);
    }
}

}  // namespace
}  // namespace x691::testing
