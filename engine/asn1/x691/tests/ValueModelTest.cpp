/*
 * Tests the ASN.1 value types and the PER stream through their public calls. Several tests run a
 * table of inputs and expected results through one loop, while others change a single value step
 * by step, so there the order of the calls is part of what is tested. Encodings are compared as
 * spaced hex text and printed values as whole strings. The last test puts large values through
 * creation and destruction on several threads and then on the main one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "x691/testing/TestBytes.h"
#include "x691/BitString.h"
#include "x691/Boolean.h"
#include "x691/BuildNamesMap.h"
#include "x691/Enumeration.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/Real.h"
#include "x691/Sequence.h"

namespace x691::testing {
namespace {

ctl::MemoryBuffer Buffer(const Bytes& bytes)
{
    return ctl::MemoryBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// DefaultTagClass has two readings: the constructor turns it into ContextSpecific, while SetTag
// takes it as "leave the class alone". So the second SetTag changes the number from 9 to 11 and
// Application stays.
TEST(ValueModel, DefaultTagClassMeansContextSpecificAndSetTagKeepsTheClass)
{
    Integer value(7, DefaultTagClass);
    EXPECT_EQ(value.GetTagClass(), ContextSpecific);
    value.SetTag(9, Application);
    value.SetTag(11, DefaultTagClass);
    EXPECT_EQ(value.GetTagNumber(), 11u);
    EXPECT_EQ(value.GetTagClass(), Application);
}

TEST(ValueModel, SetConstraintsDropsBoundsOfTypeZeroAndTracksTheExtensionMarker)
{
    OctetString value;
    // Unconstrained discards the 5 and 10 passed with it; the bounds read back as 0 and -1, where
    // an upper bound of -1 stands for no upper limit.
    value.SetConstraints(Unconstrained, 5, 10);
    EXPECT_EQ(value.GetLowerBound(), 0);
    EXPECT_EQ(value.GetUpperBound(), -1);
    value.SetConstraints(ExtendableConstraint, 0, 255);
    EXPECT_TRUE(value.IsExtensible());
    value.SetConstraints(FixedConstraint, 0, 255);
    EXPECT_FALSE(value.IsExtensible());
}

TEST(ValueModel, BuildNamesMapNumbersNamesInOrder)
{
    // Names count up from 0, and "=n" restarts the count, so "a=5 b " gives 5 and 6. Spaces at
    // either end are skipped, but two spaces inside the list make an empty name that uses up a
    // number. When a number is taken already, the first name keeps it: in "a b=0 c " a holds 0, b
    // is dropped and c goes on with 1.
    const struct {
        const char* text;
        std::vector<std::pair<unsigned, const char*>> entries;
    } cases[] = {
        {"setup callProceeding connect ", {{0, "setup"}, {1, "callProceeding"}, {2, "connect"}}},
        {"a=5 b ", {{5, "a"}, {6, "b"}}},
        {"connect_initial=101 connect_response connect_additional connect_result ",
         {{101, "connect_initial"}, {102, "connect_response"}, {103, "connect_additional"}, {104, "connect_result"}}},
        {"x x ", {{0, "x"}, {1, "x"}}},
        {"a  b ", {{0, "a"}, {1, ""}, {2, "b"}}},
        {"   a b   ", {{0, "a"}, {1, "b"}}},
        {"a b=0 c ", {{0, "a"}, {1, "c"}}},
    };
    for (const auto& c : cases) {
        NamesMap map;
        BuildNamesMap(c.text, map);
        // The lookups below only prove that the expected names are there; the count shows that no
        // further entry was made.
        EXPECT_EQ(map.Count(), c.entries.size()) << c.text;
        for (const auto& [index, name] : c.entries) {
            ctl::String found;
            ASSERT_TRUE(map.Find(index, found)) << c.text << " " << index;
            EXPECT_EQ(found, name) << c.text;
        }
    }
}

TEST(ValueModel, PrintTraceShowsSizePositionAndDump)
{
    const Bytes octets = Hex("01 02 03");
    PERStream stream(octets.data(), 3);
    std::uint32_t bits = 0;
    // One octet and then three bits are consumed, which the trace shows as position 1.3. The dump
    // still covers all three octets, not just the unread ones, and the text replaces "old".
    stream.ReadOctet();
    stream.ReadBits(3, &bits);
    ctl::String text = "old";
    stream.PrintTrace(text);
    EXPECT_EQ(text,
              "   size = 3, pos = 1.3 \r\n"
              "   {\r\n     01 02 03                                           ...\r\n"
              "   }\r\n");
}

TEST(ValueModel, PrintTexts)
{
    Integer unconstrained;
    unconstrained.SetValue(-1);
    Integer unsignedRange;
    // With bounds 0 and -1 the value is printed as unsigned, so the same stored -1 that prints as
    // "-1" without constraints comes out as 4294967295.
    unsignedRange.SetConstraints(FixedConstraint, 0, -1);
    unsignedRange.SetValue(-1);
    Enumeration named(10, Universal, true, 2, "setup callProceeding connect ");
    named.SetValue(1);
    Enumeration unnamed(10, Universal, true, 2, "setup callProceeding connect ");
    // The names cover 0 to 2, so 7 has none and prints as its number in angle brackets.
    unnamed.SetValue(7);
    OctetString octets("AB");
    // Temporaries such as Boolean(true) bind to the reference member in brace initialisation,
    // which keeps them alive as long as the array, so the loop can still print them.
    const struct {
        const ASNType& value;
        const char* text;
    } replacing[] = {
        {unconstrained, "-1"},
        {unsignedRange, "4294967295"},
        {named, "callProceeding"},
        {unnamed, "<7>"},
        {Boolean(true), "TRUE"},
        {Boolean(false), "FALSE"},
        {Null(), "<<null>>"},
        {Real(), "0"},
        {octets, "2 octets\r\n   {\r\n     41 42                                              AB\r\n   }"},
    };
    for (const auto& c : replacing) {
        ctl::String text = "old ";
        c.value.Print(text);
        EXPECT_EQ(text, c.text);
    }

    // 0xA0 is 1010 0000 and bits are taken from the top, so a size of 3 prints 101. BitString and
    // ObjectId add to the text they are given, unlike the types in the table, which replace it.
    const std::uint8_t bits[] = {0xA0};
    ctl::String appended = "bits ";
    BitString(3, bits).Print(appended);
    appended += " oid ";
    ObjectId("0.0.8.2250.0.2").Print(appended);
    EXPECT_EQ(appended, "bits 101 oid 0.0.8.2250.0.2");
}

TEST(ValueModel, IntegerSetValueLimitsToTheBounds)
{
    // Values outside the bounds move to the nearer one, compared as signed numbers: -1 in 0..255
    // becomes 0, not 255. With an upper bound of -1 only the lower one limits, so 3 in 5..-1
    // becomes 5, yet -1 in 0..-1 stays, being the largest unsigned value. An extendable constraint
    // lets 300 through 0..255 unchanged.
    const struct {
        int type;
        int lower;
        int upper;
        int value;
        int expected;
    } cases[] = {
        {FixedConstraint, 0, 255, -1, 0},
        {FixedConstraint, 0, 255, 256, 255},
        {FixedConstraint, -10, 10, -1, -1},
        {FixedConstraint, -10, 10, 20, 10},
        {FixedConstraint, -10, 10, -20, -10},
        {FixedConstraint, 0, -1, -1, -1},
        {FixedConstraint, 5, -1, 3, 5},
        {PartiallyConstrained, 1, 2147483647, -5, 1},
        {ExtendableConstraint, 0, 255, 300, 300},
        {Unconstrained, 0, 0, -7, -7},
    };
    for (const auto& c : cases) {
        Integer value;
        value.SetConstraints(c.type, c.lower, c.upper);
        value.SetValue(c.value);
        EXPECT_EQ(value.GetValue(), c.expected) << c.lower << ".." << c.upper << " " << c.value;
    }
    // Constraints set after the value limit it too, so 500 drops to 255 without another SetValue.
    Integer later;
    later.SetValue(500);
    later.SetConstraints(FixedConstraint, 0, 255);
    EXPECT_EQ(later.GetValue(), 255);
}

TEST(ValueModel, CompareOrdersValues)
{
    // Content decides before length: 02 sorts after 01 02 though it is shorter, and length counts
    // only when one value is the start of the other. The sizes are passed explicitly because a
    // zero octet would end a C string.
    EXPECT_EQ(OctetString("\x01\x02", 2).Compare(OctetString("\x01\x02\x00", 3)), -1);
    EXPECT_EQ(OctetString("\x02", 1).Compare(OctetString("\x01\x02", 2)), 1);
    const std::uint8_t a[] = {0xF0};
    const std::uint8_t b[] = {0x0F};
    EXPECT_EQ(BitString(8, a).Compare(BitString(8, b)), 1);
    EXPECT_EQ(BitString(8, a).Compare(BitString(8, a)), 0);
    Integer minusOne;
    minusOne.SetValue(-1);
    Integer one;
    one.SetValue(1);
    EXPECT_EQ(minusOne.Compare(one), -1);
    EXPECT_EQ(ObjectId("1.2.3").Compare(ObjectId("1.2.4")), -1);
    EXPECT_EQ(ObjectId("1.2").Compare(ObjectId("1.2.0")), -1);
    EXPECT_EQ(Boolean(true).Compare(Boolean(false)), 1);
}

TEST(ValueModel, BitStringSizeFollowsItsConstraintAndClearsDroppedBits)
{
    BitString value(16, nullptr);
    value.SetBit(3, true);
    value.SetBit(12, true);
    // Shrinking to 4 keeps bits 0 to 3 and drops bit 12. Growing back to 16 must bring in zeros,
    // or the old bit 12 would reappear.
    value.SetSize(4);
    value.SetSize(16);
    EXPECT_TRUE(value.GetBit(3));
    EXPECT_FALSE(value.GetBit(12));
    // A new constraint cuts the current size at once, here from 16 bits to the upper bound of 8.
    value.SetConstraints(FixedConstraint, 1, 8);
    EXPECT_EQ(value.GetSize(), 8u);
}

TEST(ValueModel, OctetStringSetValueForms)
{
    OctetString value;
    value.SetConstraints(FixedConstraint, 2, 4);
    value.SetValue("abcdef");
    EXPECT_EQ(value.GetSize(), 4u);
    value = Buffer(Hex("01"));
    EXPECT_EQ(value.GetSize(), 1u);  // cut to the upper bound only, never padded
    value = Buffer(Hex("01 02 03"));
    EXPECT_EQ(value.GetSize(), 3u);
    // A null text leaves the three octets from the assignment above in place. The cast selects the
    // character pointer form of SetValue.
    value.SetValue(static_cast<const char*>(nullptr));
    EXPECT_EQ(value.GetSize(), 3u);
    EXPECT_EQ(OctetString("abc").GetSize(), 3u);
    EXPECT_EQ(OctetString("abc", 2).GetSize(), 2u);
}

TEST(ValueModel, SubTypeCodingKeepsTheSizeConstraint)
{
    OctetString inner("ABCDE");
    OctetString carrier;
    carrier.SetConstraints(FixedConstraint, 1, 4);
    EXPECT_TRUE(carrier.EncodeSubType(inner));  // 6 octets of encoding, 4 kept
    // 05 is the length of inner, followed by the first three of its five octets. The cut does not
    // make EncodeSubType return false.
    EXPECT_EQ(ToHex(Bytes(carrier.GetValue().data, carrier.GetValue().data + carrier.GetSize())), "05 41 42 43");

    OctetString whole;
    EXPECT_TRUE(whole.EncodeSubType(inner));
    OctetString back;
    ASSERT_TRUE(whole.DecodeSubType(back));
    EXPECT_EQ(back.Compare(inner), 0);
    // The cut encoding announces five octets but only three follow, so decoding has to fail.
    EXPECT_FALSE(carrier.DecodeSubType(back));
}

TEST(ValueModel, ObjectIdTextsAndContents)
{
    // The first two arcs share one number, 40 times the first plus the second: 1.2 gives 42, or
    // 2A, and 2.48 gives 128, which needs two octets, 81 00. Later arcs use seven bits per octet,
    // so 2250 = 17 * 128 + 74 becomes 91 4A. An empty arc between dots counts as 0, a trailing dot
    // adds nothing, and a single arc has no contents.
    const struct {
        const char* text;
        const char* dotted;
        const char* contents;
    } cases[] = {
        {"0.0.8.2250.0.2", "0.0.8.2250.0.2", "00 08 91 4A 00 02"},
        {"1..2", "1.0.2", "28 02"},
        {"1.2.", "1.2", "2A"},
        {"", "", ""},
        {"7", "7", ""},
        {"2.48", "2.48", "81 00"},
        {"1.2.4294967295", "1.2.4294967295", "2A 8F FF FF FF 7F"},
    };
    for (const auto& c : cases) {
        ObjectId id(c.text);
        ctl::String dotted;
        id.Print(dotted);
        EXPECT_EQ(dotted, c.dotted) << c.text;
        ctl::MemoryBuffer contents;
        id.EncodeArcs(contents);
        EXPECT_EQ(ToHex(Bytes(contents.data, contents.data + contents.size)), c.contents) << c.text;
        EXPECT_EQ(id.GetDataLength(), contents.size);
    }

    // Splitting the first number reverses that sum: 2A is 42, hence 1.2, and 51 is 81, hence 2.1.
    // Empty contents decode to the single arc 0, whereas an id made from empty text prints
    // nothing.
    const struct {
        const char* contents;
        const char* dotted;
    } decoded[] = {{"2A 03", "1.2.3"}, {"51 01", "2.1.1"}, {"", "0"}};
    for (const auto& d : decoded) {
        const Bytes octets = Hex(d.contents);
        ObjectId id;
        ASSERT_TRUE(id.DecodeArcs(octets.data(), static_cast<std::uint32_t>(octets.size())));
        ctl::String dotted;
        id.Print(dotted);
        EXPECT_EQ(dotted, d.dotted);
    }
}

TEST(ValueModel, OctetOperationsStayInsideTheBuffer)
{
    const Bytes octets = Hex("01 02 03 04");
    PERStream stream(octets.data(), 4);
    ctl::MemoryBuffer got(Hex("AA").data(), 1);
    // Asking for ten octets yields the four that exist, and they replace the AA instead of
    // following it. At the end of the data ReadOctets returns 0 and leaves the size of got alone,
    // and ReadOctet returns 0.
    EXPECT_EQ(stream.ReadOctets(got, 10), 4u);
    EXPECT_EQ(got.size, 4u);
    EXPECT_EQ(stream.ReadOctets(got, 1), 0u);
    EXPECT_EQ(got.size, 4u);
    EXPECT_EQ(stream.ReadOctet(), 0);

    PERStream out;
    // The single bit fills the top of the first octet, and WriteOctet starts on the next octet
    // boundary, so seven zero bits pad it to 80 before 55.
    out.WriteBit(true);
    out.WriteOctet(0x55);
    out.WriteOctets("\x01\x02", 2);
    out.CompleteEncoding();
    EXPECT_EQ(ToHex(Contents(out)), "80 55 01 02");
}

// Values larger than the small blocks (message bodies), of two sizes.
template <std::size_t N>
struct Body : Sequence {
    OctetString parts[N];
};
using SmallerBody = Body<12>;
using LargerBody = Body<24>;

// Made and dropped in turn on several threads, and handed from the thread that
// made them to another that drops them: a block kept for one size is never
// handed out for the other (the sanitizer build sees a constructor writing
// past its block), and what a thread keeps goes back when it ends.
TEST(ValueModel, LargeValuesOfTwoSizesMadeAndDroppedOnManyThreads)
{
    // Stops the build if a change to the value types shrinks the smaller body to 512 octets or
    // less, or makes the two sizes equal, since the test depends on two large sizes.
    static_assert(sizeof(SmallerBody) > 512 && sizeof(LargerBody) > sizeof(SmallerBody));
    std::vector<std::unique_ptr<ASNType>> handed[4];
    const auto churn = [](std::vector<std::unique_ptr<ASNType>>& out) {
        // Each round frees one size just before asking for the other, and writes the last part of
        // a body so that the far end of its block is touched. Rounds 0, 50, 100 and 150 keep a
        // value, which is the four per thread checked below.
        for (int i = 0; i < 200; ++i) {
            auto smaller = std::make_unique<SmallerBody>();
            smaller.reset();
            auto larger = std::make_unique<LargerBody>();
            larger->parts[23].SetValue("end", 3);
            larger.reset();
            auto again = std::make_unique<SmallerBody>();
            again->parts[11].SetValue("end", 3);
            if (i % 50 == 0)
                out.push_back(std::move(again));
        }
    };
    // Each thread fills its own vector, so no lock is needed. std::ref is required because
    // std::thread copies its arguments, and churn takes a reference.
    std::vector<std::thread> threads;
    for (auto& out : handed)
        threads.emplace_back(churn, std::ref(out));
    // The vectors may be read only once all threads have been joined.
    for (auto& thread : threads)
        thread.join();
    for (auto& out : handed) {
        ASSERT_EQ(out.size(), 4u);
        for (auto& value : out)
            EXPECT_EQ(static_cast<SmallerBody&>(*value).parts[11].GetValue().size, 3u);
        out.clear();
    }
    // Runs the same rounds on the main thread after it has dropped blocks made by threads that
    // have ended.
    churn(handed[0]);
}

}  // namespace
}  // namespace x691::testing
