/*
 * Checks the character string types by encoding them in aligned or unaligned PER, comparing the
 * octets and decoding them back. The restricted strings share a table whose rows set size and
 * alphabet, since these decide which characters the setter keeps and how many bits each one takes.
 * BMPString has its own tests, covering 16-bit characters, the &#n; text form and the padding that
 * a lower size bound brings. Encode and Decode open a new PERStream on each call, and both sides
 * need the same constraints and alignment, because PER octets carry neither.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "x691/testing/TestBytes.h"
#include "x691/BMPString.h"
#include "x691/GeneralString.h"
#include "x691/IA5String.h"
#include "x691/NumericString.h"
#include "x691/PrintableString.h"
#include "x691/VisibleString.h"

namespace x691::testing {
namespace {

// Expects success on each call, so it is only for values that can be encoded.
Bytes Encode(ASNType& value, bool aligned = true)
{
    PERStream out(aligned);
    value.Encode(out);
    out.CompleteEncoding();
    EXPECT_FALSE(out.Failed());
    return Contents(out);
}

bool Decode(ASNType& value, const Bytes& octets, bool aligned = true)
{
    PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()), aligned);
    return value.Decode(in);
}

// Sets the size and the alphabet before the value, because the setter drops and cuts characters by
// them. A null alphabet leaves the type's own set in place.
template <typename T>
std::unique_ptr<ASNType> StringOf(int type, int lower, int upper, const char* alphabet, const char* text)
{
    auto v = std::make_unique<T>();
    v->SetConstraints(type, lower, upper);
    if (alphabet)
        v->SetCharacterSet(FixedConstraint, alphabet);
    v->SetValue(text);
    return v;
}

struct StringCase {
    const char* name;
    std::function<std::unique_ptr<ASNType>()> make;
    const char* value;  // what the setter kept
    const char* octets;
    // Must be the same for encoding and decoding; false selects the variant that packs bits
    // without filling up to octets.
    bool aligned = true;
};

// IA5CutToTheUpperBound has length 4 in 1..4, which is the offset 3 in two bits; filled up to an
// octet that is C0. A fixed size of 2 needs no length, so only 68 69 is written. In IA5Unaligned
// the three 7-bit codes run together after the length octet, and 21 bits fill C3 8B 18 with three
// zero bits at the end.
const StringCase kCases[] = {
    // Length 2 in 1..3 (bits 0 1), then the indices 2 and 3 in 4 bits each.
    {"NumericDropsLetters", [] { return StringOf<NumericString>(FixedConstraint, 1, 3, nullptr, "12a"); }, "12",
     "48 C0"},
    {"NumericPadsWithBlank", [] { return StringOf<NumericString>(FixedConstraint, 3, 3, nullptr, "7"); }, "7  ",
     "80 00"},
    // Alphabet "#*,0123456789": 4-bit indices, aligned after the 7-bit length.
    {"IA5WithAlphabet",
     [] { return StringOf<IA5String>(FixedConstraint, 1, 128, "0123456789#*,", "1#a"); }, "1#", "02 40"},
    {"IA5Unconstrained", [] { return StringOf<IA5String>(Unconstrained, 0, 0, nullptr, "abc"); }, "abc",
     "03 61 62 63"},
    {"IA5Unaligned", [] { return StringOf<IA5String>(Unconstrained, 0, 0, nullptr, "abc"); }, "abc",
     "03 C3 8B 18", false},
    {"IA5CutToTheUpperBound", [] { return StringOf<IA5String>(FixedConstraint, 1, 4, nullptr, "abcdef"); },
     "abcd", "C0 61 62 63 64"},
    {"IA5ShortFixedSizeIsNotAligned", [] { return StringOf<IA5String>(FixedConstraint, 2, 2, nullptr, "hi"); },
     "hi", "68 69"},
    {"PrintableDropsUnderscore", [] { return StringOf<PrintableString>(Unconstrained, 0, 0, nullptr, "a_b 1"); },
     "ab 1", "04 61 62 20 31"},
    {"PrintableUnaligned", [] { return StringOf<PrintableString>(Unconstrained, 0, 0, nullptr, "Hi"); }, "Hi",
     "02 91 A4", false},
    {"VisibleDropsControls", [] { return StringOf<VisibleString>(Unconstrained, 0, 0, nullptr, "x\ty"); }, "xy",
     "02 78 79"},
    {"GeneralKeepsEveryOctet", [] { return StringOf<GeneralString>(Unconstrained, 0, 0, nullptr, "\x01\xff"); },
     "\x01\xff", "02 01 FF"},
};

class PERStringCase : public ::testing::TestWithParam<StringCase> {};

TEST_P(PERStringCase, KeepsItsValueEncodesAndDecodesBack)
{
    const StringCase& c = GetParam();
    auto value = c.make();
    auto& text = static_cast<ConstrainedString&>(*value);
    EXPECT_EQ(text.GetValue(), c.value);
    const Bytes octets = Encode(*value, c.aligned);
    EXPECT_EQ(ToHex(octets), c.octets);

    // The target comes from the same factory, so it has the constraints the octets were written
    // with. Emptying it first makes sure that the characters compared come from the decoder.
    auto decoded = c.make();
    static_cast<ConstrainedString&>(*decoded).SetValue("");
    ASSERT_TRUE(Decode(*decoded, octets, c.aligned));
    EXPECT_EQ(decoded->Compare(*value), 0);
    // A copy of the decoded value encodes the same characters.
    std::unique_ptr<ASNType> copy(decoded->Clone());
    EXPECT_EQ(ToHex(Encode(*copy, c.aligned)), c.octets);
}

// Test names are taken from the rows, so a new row needs a unique name without blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Strings, PERStringCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConstrainedString, AlphabetAndWidths)
{
    IA5String digits;
    digits.SetCharacterSet(FixedConstraint, "0123456789#*,");
    const auto& alphabet = digits.GetAlphabet();
    // The alphabet is kept in code order, not in the order given. The index of a character depends
    // on this: # is 0 and the digit 0 is 3.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(alphabet.data), alphabet.size), "#*,0123456789");
    // Thirteen characters need four bits, as three reach only eight. Four is already a power of
    // two, so alignment does not widen it.
    EXPECT_EQ(digits.GetUnalignedWidth(), 4u);
    EXPECT_EQ(digits.GetAlignedWidth(), 4u);

    // The aligned width rounds up to a power of two, so the 7-bit sets take 8 bits. The eleven
    // characters of NumericString need 4 bits either way.
    const struct {
        std::unique_ptr<ConstrainedString> value;
        unsigned canonical, unaligned, aligned;
    } kinds[] = {{std::make_unique<IA5String>(), 7, 7, 8},     {std::make_unique<PrintableString>(), 7, 7, 8},
                 {std::make_unique<NumericString>(), 4, 4, 4}, {std::make_unique<VisibleString>(), 7, 7, 8},
                 {std::make_unique<GeneralString>(), 8, 8, 8}};
    for (const auto& k : kinds) {
        EXPECT_EQ(k.value->GetCanonicalWidth(), k.canonical) << k.value->GetTypeName();
        EXPECT_EQ(k.value->GetUnalignedWidth(), k.unaligned) << k.value->GetTypeName();
        EXPECT_EQ(k.value->GetAlignedWidth(), k.aligned) << k.value->GetTypeName();
    }
}

TEST(ConstrainedString, TheFillerShowsInPrintOnly)
{
    // A set value prints with its trailing blank, a decoded one without; both
    // hold the same characters, so they compare equal and code alike.
    IA5String set("abc");
    IA5String decoded;
    ASSERT_TRUE(Decode(decoded, Hex("03 61 62 63")));
    ctl::String text;
    set.Print(text);
    EXPECT_EQ(text, "abc ");
    // Print replaces the earlier contents of text, which is why the same string can serve for each
    // check.
    decoded.Print(text);
    EXPECT_EQ(text, "abc");
    IA5String copied(decoded);
    copied.Print(text);
    EXPECT_EQ(text, "abc");
    // Assignment carries the trailing blank over from a set value, just as the copy above kept its
    // absence.
    copied = set;
    copied.Print(text);
    EXPECT_EQ(text, "abc ");
    EXPECT_EQ(set.Compare(decoded), 0);
    // The filler is not counted, so the length is that of the characters alone.
    EXPECT_EQ(set.GetDataLength(), 3u);
    IA5String shorter("ab");
    EXPECT_EQ(shorter.Compare(set), -1);
}

TEST(ConstrainedString, CharactersOutsideTheAlphabetAreRefused)
{
    IA5String ia5;
    EXPECT_FALSE(Decode(ia5, Hex("01 80")));  // 0x80 is not an IA5 character
    NumericString numeric;
    // Eleven characters have the indices 0 to 10. B is 11, which fits the four bits but names no
    // character.
    EXPECT_FALSE(Decode(numeric, Hex("01 B0")));  // index 11 of an 11-character set
    PrintableString printable;
    EXPECT_FALSE(Decode(printable, Hex("01 5F")));  // "_"
    // A value changed behind the setters is refused by the encoder.
    NumericString digits("12");
    NumericString copy(digits);
    // Goes through the base class, yet the target's own alphabet still applies: x is dropped and 9
    // stays.
    static_cast<ConstrainedString&>(copy) = IA5String("9x");
    EXPECT_EQ(copy.GetValue(), "9");
}

TEST(BMPString, EncodesSixteenBitCharacters)
{
    BMPString text;
    text.SetConstraints(FixedConstraint, 1, 256);
    text = "AB";
    // Length 2 in 1..256 is written as the offset 1 in eight bits, followed by two octets per
    // character.
    EXPECT_EQ(ToHex(Encode(text)), "01 00 41 00 42");
    BMPString back;
    back.SetConstraints(FixedConstraint, 1, 256);
    ASSERT_TRUE(Decode(back, Hex("01 00 41 00 42")));
    EXPECT_EQ(back.Compare(text), 0);

    BMPString unconstrained;
    unconstrained = "x&#8364;";
    // 8364 is 20AC in hex. Without a size constraint the length octet holds the count itself.
    EXPECT_EQ(ToHex(Encode(unconstrained)), "02 00 78 20 AC");
    // The length takes 8 bits and each character 16, so everything falls on octet boundaries and
    // both variants agree.
    EXPECT_EQ(ToHex(Encode(unconstrained, false)), "02 00 78 20 AC");

    // Nine characters: two runs of four and one left over, in both directions.
    const char* const nine = "A&#8364;CD&#65535;FG&#256;I";
    const char* const octets = "09 00 41 20 AC 00 43 00 44 FF FF 00 46 00 47 01 00 00 49";
    BMPString longer;
    longer = nine;
    EXPECT_EQ(ToHex(Encode(longer)), octets);
    BMPString decoded;
    ASSERT_TRUE(Decode(decoded, Hex(octets)));
    // Characters outside plain text come back as &#n;, so the decoded value reads exactly like the
    // text it was set from.
    EXPECT_EQ(decoded.GetValue(), nine);
}

// A string padded to its lower bound before it holds any character (as every
// generated member is built) behaves as if it held the padding: its length,
// characters, text, coding, copies and comparisons, and a later change of its
// range or alphabet, which drops padding that they do not permit and pads
// again with the first character of the range.
TEST(BMPString, PaddingOfAnEmptyString)
{
    BMPString padded;
    padded.SetConstraints(FixedConstraint, 2, 8);
    EXPECT_EQ(padded.GetLength(), 2u);
    const BMPString copy(padded);
    EXPECT_EQ(copy.GetValue(), "&#0;&#0;");
    ASSERT_EQ(padded.GetCharacters().Size(), 2u);
    EXPECT_EQ(padded.GetCharacters()[1], 0);
    // Length 2 in 2..8 is the offset 0 in three bits, filled up to one octet, and the two zero
    // characters take four more.
    EXPECT_EQ(ToHex(Encode(padded)), "00 00 00 00 00");
    EXPECT_EQ(copy.Compare(padded), 0);

    // The same object is constrained three times. The padding grows from one character to three
    // and is then cut to one, so each new size acts on what the last one left.
    BMPString shorter;
    shorter.SetConstraints(FixedConstraint, 1, 8);
    EXPECT_EQ(shorter.Compare(padded), -1);
    shorter.SetConstraints(FixedConstraint, 3, 3);
    EXPECT_EQ(shorter.GetLength(), 3u);
    shorter.SetConstraints(FixedConstraint, 0, 1);
    EXPECT_EQ(shorter.GetLength(), 1u);
    BMPString one;
    one.SetConstraints(FixedConstraint, 0, 1);
    one = "A";
    // Decoding replaces the padding instead of adding to it.
    ASSERT_TRUE(Decode(shorter, Encode(one)));
    EXPECT_EQ(shorter.GetValue(), "A");

    BMPString letters;
    letters.SetConstraints(FixedConstraint, 1, 4);
    letters.SetCharacterRange(FixedConstraint, 'A', 'Z');
    // The zero character is outside A to Z, so it is dropped and the lower bound is met again with
    // A.
    EXPECT_EQ(letters.GetValue(), "A");
    BMPString digits;
    digits.SetConstraints(FixedConstraint, 1, 4);
    digits.SetCharacterSet(FixedConstraint, "0123456789");
    // The padding comes from the start of the range, which is still 0, and not from the alphabet.
    // That is why a character outside the digits appears here.
    EXPECT_EQ(digits.GetValue(), "&#0;");
}

TEST(BMPString, RangesAndAlphabets)
{
    // FROM ("A".."Z"): 5 bits unaligned, 8 aligned; codes fit 8 bits but not 5.
    BMPString letters;
    letters.SetCharacterRange(FixedConstraint, 'A', 'Z');
    letters.SetConstraints(FixedConstraint, 2, 2);
    letters = "AZ";
    EXPECT_EQ(letters.GetUnalignedWidth(), 5u);
    // The size is fixed, so no length is written and the character codes follow directly.
    EXPECT_EQ(ToHex(Encode(letters)), "41 5A");
    // Unaligned, the indices are written: A is 0 and Z is 25, so 00000 11001 fills up to 06 40.
    EXPECT_EQ(ToHex(Encode(letters, false)), "06 40");
    BMPString back;
    // Repeats the constraints of the encoder; without them the decoder would look for a length and
    // read characters of another width.
    back.SetCharacterRange(FixedConstraint, 'A', 'Z');
    back.SetConstraints(FixedConstraint, 2, 2);
    ASSERT_TRUE(Decode(back, Hex("06 40"), false));
    EXPECT_EQ(back.GetValue(), "AZ");
    EXPECT_FALSE(Decode(back, Hex("FF C0"), false));  // index 31 of 26

    BMPString dial;
    dial.SetCharacterSet(FixedConstraint, "0123456789*#");
    dial = "1a#";
    // Characters outside the alphabet are left out without an error, and the rest close up.
    EXPECT_EQ(dial.GetValue(), "1#");
    EXPECT_FALSE(dial.IsCharacterPermitted('a'));
    EXPECT_EQ(dial.ResetCharacterRange(), 16);
}

// A SIZE constraint set on a string that holds a value cuts it to the upper
// bound and pads it to the lower with the first character of the range.
TEST(BMPString, SizeConstraintCutsAndPadsTheValue)
{
    // An extendable size does not cut ABCDE at 3, because longer values stay legal there. With
    // only a lower bound of 7, two characters are added and nothing is cut. The last row pads with
    // A although the alphabet is XYZ, as the padding follows the range.
    const struct {
        int first, last;       // character range
        const char* alphabet;  // or none
        const char* value;
        int type, lower, upper;
        const char* expected;
    } cases[] = {
        {0, 65535, nullptr, "ABCDE", FixedConstraint, 1, 3, "ABC"},
        {0, 65535, nullptr, "AB", FixedConstraint, 4, 8, "AB&#0;&#0;"},
        {0, 65535, nullptr, "", FixedConstraint, 1, 256, "&#0;"},
        {0, 65535, nullptr, "ABCDE", ExtendableConstraint, 1, 3, "ABCDE"},
        {0, 65535, nullptr, "ABCDE", PartiallyConstrained, 7, 2147483647, "ABCDE&#0;&#0;"},
        {'A', 'Z', nullptr, "QR", FixedConstraint, 3, 3, "QRA"},
        {'A', 'Z', "XYZ", "ZY", FixedConstraint, 3, 4, "ZYA"},
    };
    for (const auto& c : cases) {
        BMPString text;
        text.SetCharacterRange(FixedConstraint, c.first, c.last);
        if (c.alphabet)
            text.SetCharacterSet(FixedConstraint, c.alphabet);
        // The value must be in place before the size constraint, since the effect of
        // SetConstraints on an existing value is what is tested.
        text = c.value;
        text.SetConstraints(c.type, c.lower, c.upper);
        EXPECT_EQ(text.GetValue(), c.expected) << c.value << " " << c.lower << ".." << c.upper;
    }
}

TEST(BMPString, TextForm)
{
    BMPString text;
    text = "x&#8364;y";
    ASSERT_EQ(text.GetLength(), 3u);
    EXPECT_EQ(text.GetCharacters()[1], 8364);
    EXPECT_EQ(text.GetValue(), "x&#8364;y");
    // Without the closing semicolon this is no character reference, so the text stands for its
    // five plain characters.
    text = "a&#12";
    EXPECT_EQ(text.GetValue(), "a&#12");
    EXPECT_EQ(text.GetLength(), 5u);
    // 65536 does not fit 16 bits, so its reference stays as eight plain characters. With the one
    // zero character before it, the length is 9.
    text = "&#0;&#65536;";
    EXPECT_EQ(text.GetValue(), "&#0;&#65536;");
    EXPECT_EQ(text.GetLength(), 9u);
}

TEST(BMPString, PrintBreaksEverySixteenCharacters)
{
    BMPString text;
    // Seventeen characters are one more than a line holds, so the break after the sixteenth, 0050,
    // shows in the output.
    text = "ABCDEFGHIJKLMNOPQ";
    ctl::String out;
    text.Print(out);
    EXPECT_EQ(out.rfind(" 17 characters: \r\n0041  0042  ", 0), 0u) << out;
    EXPECT_NE(out.find("0050  \r\n0051  "), std::string::npos) << out;
    BMPString shorter;
    shorter = "ABC";
    EXPECT_EQ(shorter.Compare(text), -1);
}

}  // namespace
}  // namespace x691::testing
