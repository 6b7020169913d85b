/*
 * Checks the BER coding of the ASN.1 value types by encoding values, comparing the octets with hex
 * text and decoding them back. A table of cases drives two parameterized tests, one for the round
 * trip and one for truncated input, and single tests cover length forms, malformed input, kept
 * members and nesting depth. Values pass through Encode and Decode, which put a fresh BERStream
 * around each call, so no stream state carries over between steps. The last test hands an encoding
 * to the external dumpasn1 program and looks for the expected lines in its output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

#include "x691/testing/NestedTypes.h"
#include "x691/testing/TestBytes.h"
#include "testsupport/TempDir.h"
#include "x691/BERStream.h"
#include "x691/BMPString.h"
#include "x691/BitString.h"
#include "x691/Enumeration.h"
#include "x691/ObjectId.h"
#include "x691/Real.h"
#include "x691/Set.h"

namespace x691::testing {
namespace {

Bytes Contents(const BERStream& stream)
{
    return Bytes(stream.data, stream.data + stream.size);
}

// Without a failed pointer the encoding is expected to succeed, and a failure is reported here. A
// caller that wants to see a failure passes the pointer and checks the flag itself.
Bytes Encode(ASNType& value, bool* failed = nullptr)
{
    BERStream out;
    value.Encode(out);
    // Must come before Contents, because it cuts size to the octets really written.
    out.CompleteEncoding();
    if (failed)
        *failed = out.Failed();
    else
        EXPECT_FALSE(out.Failed());
    return Contents(out);
}

// Reports only whether the value decoded. Octets left over after the value go unnoticed, so a test
// that cares has to hold the stream itself and look at its position.
bool Decode(ASNType& value, const Bytes& octets)
{
    BERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
    return value.Decode(in);
}

// A SEQUENCE whose components are any values, for building trees by hand.
class Members : public Sequence {
public:
    explicit Members(unsigned tagNumber = 16, int tagClass = Universal) : Sequence(tagNumber, tagClass) {}
    ASNType* Clone() const override { return nullptr; }
    // Takes ownership of value, which must come from new, and returns the object so that calls can
    // be chained.
    Members& Add(ASNType* value)
    {
        members.emplace_back(value);
        return *this;
    }
    // Writes the header first, then the members in the order they were added, then whatever
    // unknown members the base class holds.
    void Encode(Stream& stream) override
    {
        PreambleEncode(stream);
        for (auto& m : members)
            m->Encode(stream);
        UnknownExtensionsEncode(stream);
    }
    // Sums the members' full lengths, headers included. Members that were added by hand are the
    // only ones counted here.
    std::uint32_t GetDataLength() const override
    {
        std::uint32_t length = 0;
        for (const auto& m : members)
            length += m->GetObjectLength();
        return length;
    }
    std::vector<std::unique_ptr<ASNType>> members;
};

// One row of the value table. The two factories build a new object on each call, so the tests that
// share a row cannot disturb each other.
struct BERCase {
    const char* name;
    std::function<std::unique_ptr<ASNType>()> make;
    // Builds the target for decoding. Where it can, it starts with another value than make gives,
    // as IntegerZero does with 5, so that a decoder which stores nothing fails the comparison.
    std::function<std::unique_ptr<ASNType>()> blank;
    // The expected hex text, or null when the row checks only the round trip and the lengths.
    const char* octets;
};

// Builds n octets of 0x41 under the given tag; with n of 0 it serves as an empty decode target.
std::unique_ptr<ASNType> OctetsOf(std::uint32_t n, unsigned tag = 4, int tagClass = Universal)
{
    auto v = std::make_unique<OctetString>(tag, tagClass);
    const Bytes octets(n, 0x41);
    v->SetValue(octets.data(), n);
    return v;
}

std::unique_ptr<ASNType> IntegerOf(int value, int type = Unconstrained, int lower = 0, int upper = -1)
{
    auto v = std::make_unique<Integer>();
    // The constraint is set before the value, so that the value is stored under the range it will
    // be coded with.
    v->SetConstraints(type, lower, upper);
    v->SetValue(value);
    return v;
}

// Appends n octets of 0x41 to a header given as hex text, for contents too long to spell out.
std::string Long(const char* head, std::uint32_t n)
{
    std::string text = head;
    for (std::uint32_t i = 0; i < n; ++i)
        text += " 41";
    return text;
}

// Tags above 30 leave the first octet: application tag 101 on a constructed type gives 7F, then
// 65. Integers are two's complement, so 128 needs a leading 00 to stay positive, while -129 is FF
// 7F. In the object identifier, 0.0 folds into one octet 00, and 2250 is 17 * 128 + 74, hence 91
// 4A.
const BERCase kCases[] = {
    {"ApplicationTag101", [] { return std::unique_ptr<ASNType>(new Sequence(101, Application)); },
     [] { return std::unique_ptr<ASNType>(new Sequence(101, Application)); }, "7F 65 00"},
    {"UniversalSequence", [] { return std::unique_ptr<ASNType>(new Sequence); },
     [] { return std::unique_ptr<ASNType>(new Sequence); }, "30 00"},
    {"ContextPrimitive2", [] { return OctetsOf(1, 2, ContextSpecific); },
     [] { return OctetsOf(0, 2, ContextSpecific); }, "82 01 41"},
    {"Tag128", [] { return OctetsOf(0, 128, Universal); }, [] { return OctetsOf(1, 128, Universal); },
     "1F 81 00 00"},
    {"Length127", [] { return OctetsOf(127); }, [] { return OctetsOf(0); }, nullptr},
    {"Length128", [] { return OctetsOf(128); }, [] { return OctetsOf(0); }, nullptr},
    {"Length256", [] { return OctetsOf(256); }, [] { return OctetsOf(0); }, nullptr},
    {"IntegerZero", [] { return IntegerOf(0); }, [] { return IntegerOf(5); }, "02 01 00"},
    {"Integer128", [] { return IntegerOf(128); }, [] { return IntegerOf(5); }, "02 02 00 80"},
    {"IntegerMinus129", [] { return IntegerOf(-129); }, [] { return IntegerOf(5); }, "02 02 FF 7F"},
    {"IntegerUnsignedLargest", [] { return IntegerOf(-1, FixedConstraint, 0, -1); },
     [] { return IntegerOf(5, FixedConstraint, 0, -1); }, "02 05 00 FF FF FF FF"},
    {"BooleanTrue", [] { return std::unique_ptr<ASNType>(new Boolean(true)); },
     [] { return std::unique_ptr<ASNType>(new Boolean); }, "01 01 01"},
    {"Enumeration", [] { return std::unique_ptr<ASNType>(new Enumeration(10, Universal, false, 4)); },
     [] { return std::unique_ptr<ASNType>(new Enumeration(10, Universal, false, 4)); }, "0A 01 00"},
    {"Null", [] { return std::unique_ptr<ASNType>(new Null); }, [] { return std::unique_ptr<ASNType>(new Null); },
     "05 00"},
    {"ObjectId", [] { return std::unique_ptr<ASNType>(new ObjectId("0.0.8.2250.0.2")); },
     [] { return std::unique_ptr<ASNType>(new ObjectId); }, "06 06 00 08 91 4A 00 02"},
    {"RealOne", [] { return std::unique_ptr<ASNType>(new Real(1)); },
     [] { return std::unique_ptr<ASNType>(new Real(3)); }, "09 03 80 00 01"},
    {"BitString16", [] {
         const std::uint8_t bits[] = {0xAB, 0xCD};
         return std::unique_ptr<ASNType>(new BitString(16, bits));
     }, [] { return std::unique_ptr<ASNType>(new BitString); }, "03 03 00 AB CD"},
    {"BitString3", [] {
         // Three bits fill the top of one octet, so the contents begin with 05, the number of
         // unused bits.
         const std::uint8_t bits[] = {0xA0};
         return std::unique_ptr<ASNType>(new BitString(3, bits));
     }, [] { return std::unique_ptr<ASNType>(new BitString); }, "03 02 05 A0"},
    {"EmptyBitString", [] { return std::unique_ptr<ASNType>(new BitString); },
     [] { return std::unique_ptr<ASNType>(new BitString(5)); }, "03 01 00"},
    {"IA5String", [] { return std::unique_ptr<ASNType>(new IA5String("abc")); },
     [] { return std::unique_ptr<ASNType>(new IA5String); }, "16 03 61 62 63"},
    {"BMPString", [] {
         auto v = std::make_unique<BMPString>();
         *v = "AB";
         return std::unique_ptr<ASNType>(std::move(v));
     }, [] { return std::unique_ptr<ASNType>(new BMPString); }, "1E 04 00 41 00 42"},
    {"ChoiceWritesItsAlternativeOnly", [] {
         auto v = std::make_unique<Pdu>();
         // The tag selects the alternative, so it has to be set before GetObject is asked for the
         // record.
         v->SetTag(101, Application);
         static_cast<Record*>(v->GetObject())->id.SetValue(5);
         return std::unique_ptr<ASNType>(std::move(v));
     }, [] { return std::unique_ptr<ASNType>(new Pdu); }, "7F 65 03 02 01 05"},
    {"ListOfRecords", [] {
         auto v = std::make_unique<RecordList>();
         // Both records exist after this call. The first keeps its id of 0 and is written as 30 03
         // 02 01 00, so two records of five octets give the outer length 0A.
         v->SetSize(2);
         static_cast<Record&>((*v)[1]).id.SetValue(7);
         return std::unique_ptr<ASNType>(std::move(v));
     }, [] { return std::unique_ptr<ASNType>(new RecordList); }, "30 0A 30 03 02 01 00 30 03 02 01 07"},
};

class BERValueCase : public ::testing::TestWithParam<BERCase> {};

TEST_P(BERValueCase, EncodesToItsOctetsAndDecodesBack)
{
    const BERCase& c = GetParam();
    auto value = c.make();
    const Bytes octets = Encode(*value);
    if (c.octets) {
        EXPECT_EQ(ToHex(octets), c.octets);
    }
    // The length a value announces must match what it writes, header included.
    EXPECT_EQ(value->GetObjectLength(), octets.size());
    auto decoded = c.blank();
    BERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
    ASSERT_TRUE(decoded->Decode(in));
    // The decoder has to consume the value to its last octet, not merely accept it.
    EXPECT_EQ(in.GetPosition(), static_cast<int>(octets.size()));
    EXPECT_EQ(decoded->Compare(*value), 0);
    EXPECT_EQ(decoded->GetTagClass(), value->GetTagClass());
}

// Tries each proper prefix of the encoding, from no octets up to all but the last. Each must fail,
// since either the header is incomplete or its length promises more than is there.
TEST_P(BERValueCase, EveryTruncationFailsCleanly)
{
    const BERCase& c = GetParam();
    auto value = c.make();
    const Bytes octets = Encode(*value);
    for (std::size_t n = 0; n < octets.size(); ++n) {
        auto target = c.blank();
        EXPECT_FALSE(Decode(*target, Bytes(octets.begin(), octets.begin() + static_cast<std::ptrdiff_t>(n))))
            << n << " of " << octets.size();
    }
}

// The row names become part of the test names, so they have to be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(BER, BERValueCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BERStream, LengthForms)
{
    // A length up to 127 is one octet. From 128 on, the first octet is 80 plus the number of
    // length octets that follow: 81 up to 255, 82 from 256. Two octets take five characters of hex
    // text, which is where the substr counts come from.
    EXPECT_EQ(ToHex(Encode(*OctetsOf(127))).substr(0, 5), "04 7F");
    EXPECT_EQ(ToHex(Encode(*OctetsOf(128))).substr(0, 8), "04 81 80");
    EXPECT_EQ(ToHex(Encode(*OctetsOf(255))).substr(0, 8), "04 81 FF");
    EXPECT_EQ(ToHex(Encode(*OctetsOf(256))).substr(0, 11), "04 82 01 00");
    // One tag octet, three length octets and 256 octets of contents.
    EXPECT_EQ(OctetsOf(256)->GetObjectLength(), 260u);

    auto read = OctetsOf(0);
    // 01 9A is 1 * 256 + 154, or 410.
    ASSERT_TRUE(Decode(*read, Hex(Long("04 82 01 9A", 410))));
    EXPECT_EQ(static_cast<OctetString&>(*read).GetSize(), 410u);
}

// Each row breaks one rule. FiveLengthOctets is refused for the count of length octets, although
// the length itself is only 1. In MemberPastItsContainer the member claims five octets where its
// container has one left. TagTooLarge spells 16 * 2^28, which is 2^32 and no longer fits 32 bits.
TEST(BERStream, MalformedInputIsRefused)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<ASNType>()> type;
        const char* octets;
    } cases[] = {
        {"IndefiniteLength", [] { return std::unique_ptr<ASNType>(new Sequence); }, "30 80 00 00"},
        {"FiveLengthOctets", [] { return OctetsOf(0); }, "04 85 00 00 00 00 01 41"},
        {"LengthPastTheData", [] { return OctetsOf(0); }, "04 05 41"},
        {"MemberPastItsContainer", [] { return std::unique_ptr<ASNType>(new Sequence); }, "30 03 04 05 41 42 43"},
        {"TagTooLarge", [] { return OctetsOf(0); }, "1F 90 80 80 80 00 00"},
        {"WrongTag", [] { return OctetsOf(0); }, "05 00"},
        {"EmptyInteger", [] { return IntegerOf(0); }, "02 00"},
        {"SixOctetInteger", [] { return IntegerOf(0); }, "02 06 01 02 03 04 05 06"},
        {"IntegerOutsideItsRange", [] { return IntegerOf(0, FixedConstraint, 0, 10); }, "02 01 0B"},
        {"TwoOctetBoolean", [] { return std::unique_ptr<ASNType>(new Boolean); }, "01 02 00 01"},
        {"EmptyBitString", [] { return std::unique_ptr<ASNType>(new BitString); }, "03 00"},
        {"EightUnusedBits", [] { return std::unique_ptr<ASNType>(new BitString); }, "03 02 08 00"},
        {"OddBMPString", [] { return std::unique_ptr<ASNType>(new BMPString); }, "1E 03 00 41 00"},
        {"IA5StringWithEightBitOctet", [] { return std::unique_ptr<ASNType>(new IA5String); }, "16 01 80"},
        {"EnumerationBeyondItsRoot",
         [] { return std::unique_ptr<ASNType>(new Enumeration(10, Universal, false, 2)); }, "0A 01 03"},
        {"ChoiceOfNoAlternative", [] { return std::unique_ptr<ASNType>(new Pdu); }, "7F 67 00"},
    };
    for (const auto& c : cases) {
        const Bytes octets = Hex(c.octets);
        BERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        // A new object is made for each row, so nothing from an earlier failure remains.
        EXPECT_FALSE(c.type()->Decode(in)) << c.name;
    }
}

// The tag 05 does not match the octet string's 04. The position must stay at 0, so that a caller
// can go on to test the same header against another type.
TEST(BERStream, FailedHeaderCheckLeavesThePosition)
{
    const Bytes octets = Hex("05 00");
    BERStream in(octets.data(), 2);
    std::uint32_t length = 0;
    EXPECT_FALSE(in.CheckHeader(OctetString(), &length));
    EXPECT_EQ(in.GetPosition(), 0);
}

TEST(BERStream, ComponentAfterAListIsReadFromTheNextOctet)
{
    // SEQUENCE { list SEQUENCE OF SEQUENCE OF INTEGER, value INTEGER }
    class GridAndByte : public Sequence {
    public:
        bool Decode(Stream& stream) override
        {
            // Components are read in the order they are written, and the first failure stops the
            // rest. The unknown extensions come last, since they take what the container still
            // holds.
            return PreambleDecode(stream) && grid.Decode(stream) && byte.Decode(stream) &&
                   UnknownExtensionsDecode(stream);
        }
        Grid grid;
        Byte byte;
    };
    GridAndByte value;
    // The outer 0A covers a list of seven octets and an integer of three. The list must stop at
    // its own end, or it would swallow 02 01 07 and leave nothing for byte.
    ASSERT_TRUE(Decode(value, Hex("30 0A 30 05 30 03 02 01 05 02 01 07")));
    EXPECT_EQ(value.grid.GetSize(), 1u);
    EXPECT_EQ(value.byte.GetValue(), 7);
    EXPECT_EQ(value.GetKeptCount(), 0u);
}

TEST(BERStream, SetKeepsItsMembersAndWritesThemBackInThisStreamsForm)
{
    Set set;
    ASSERT_TRUE(Decode(set, Hex("31 81 09 01 01 FF 02 01 05 82 01 41")));
    ASSERT_EQ(set.GetKeptCount(), 3u);
    EXPECT_EQ(set.GetKept(0).GetTypeName(), "Boolean");
    EXPECT_EQ(set.GetKept(2).GetTagClass(), ContextSpecific);
    // The input spells the length 9 in the long form, 81 09, and TRUE as FF. Both are legal BER,
    // but the encoder writes the short form and 01, so the octets differ while the members are the
    // same.
    EXPECT_EQ(ToHex(Encode(set)), "31 09 01 01 01 02 01 05 82 01 41");
    ctl::String text;
    set.Print(text);
    EXPECT_EQ(text.rfind("{field[0]Universal-1-Boolean > = TRUE\nfield[1]Universal-2-Integer > = 5\n", 0), 0u)
        << text;
}

TEST(BERStream, MembersATypeDoesNotDeclareAreKept)
{
    // Connect-Initial-like: [APPLICATION 101] { INTEGER, IA5String, [3] { OCTET STRING } }
    const char* octets = "7F 65 0E 02 01 05 16 02 61 62 A3 05 04 03 01 02 03";
    Pdu pdu;
    ASSERT_TRUE(Decode(pdu, Hex(octets)));
    auto* record = dynamic_cast<Record*>(pdu.GetObject());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id.GetValue(), 5);
    // The integer goes to id. The IA5String and the [3] element have no declared place and are
    // kept in the order they arrived.
    ASSERT_EQ(record->GetKeptCount(), 2u);
    // The constructed element [3] is held as a Sequence although its tag is not 16, and so its
    // inner octet string survives the trip back.
    EXPECT_EQ(record->GetKept(1).GetTypeName(), "Sequence");
    EXPECT_EQ(ToHex(Encode(pdu)), octets);
}

TEST(BERStream, KnownAdditionsAreReadByTheirTags)
{
    Record record;
    ASSERT_TRUE(Decode(record, Hex("30 07 02 01 01 04 02 41 42")));
    // BER carries no presence bits, so the field is marked present because an element with its tag
    // was found.
    EXPECT_TRUE(record.HasOptionalField(2));
    EXPECT_EQ(record.note.GetSize(), 2u);
    EXPECT_EQ(ToHex(Encode(record)), "30 07 02 01 01 04 02 41 42");
}

TEST(BERStream, ListElementThatReadsNothingFails)
{
    class Nothing : public Null {
    public:
        // Claims success without moving the position. A BER list has no element count and is read
        // until its contents end, so accepting such an element could repeat forever.
        bool Decode(Stream&) override { return true; }
    };
    ListOf<Nothing> list;
    EXPECT_FALSE(Decode(list, Hex("30 02 05 00")));
}

// Builds from the innermost empty SEQUENCE outwards, wrapping what exists so far once per turn. A
// depth of 1 is just 30 00.
Bytes NestedSequences(unsigned depth)
{
    Bytes octets = Hex("30 00");
    for (unsigned i = 1; i < depth; ++i) {
        Bytes outer = {0x30};
        const auto n = static_cast<std::uint32_t>(octets.size());
        // The length form follows the size of what is wrapped. Two length octets reach 65535,
        // which is enough here: a level adds at most four octets, so depth 5000 stays under 20000.
        if (n < 128) {
            outer.push_back(static_cast<std::uint8_t>(n));
        } else if (n < 256) {
            outer.push_back(0x81);
            outer.push_back(static_cast<std::uint8_t>(n));
        } else {
            outer.push_back(0x82);
            outer.push_back(static_cast<std::uint8_t>(n >> 8));
            outer.push_back(static_cast<std::uint8_t>(n));
        }
        outer.insert(outer.end(), octets.begin(), octets.end());
        octets = outer;
    }
    return octets;
}

TEST(BERStream, NestingStopsAtAHundredLevels)
{
    Sequence top;
    // The limit is exact: 100 levels decode and encode back unchanged, and one more is refused.
    ASSERT_TRUE(Decode(top, NestedSequences(100)));
    EXPECT_EQ(ToHex(Encode(top)), ToHex(NestedSequences(100)));
    EXPECT_FALSE(Decode(top, NestedSequences(101)));
    EXPECT_FALSE(Decode(top, NestedSequences(5000)));
}

TEST(BERStream, LengthsAreTrueEvenWhenATypeCountsWrongly)
{
    // Record counts only its root components; its kept members and a long
    // list still get correct lengths.
    Pdu pdu;
    ASSERT_TRUE(Decode(pdu, Hex("7F 65 0E 02 01 05 16 02 61 62 A3 05 04 03 01 02 03")));
    RecordList list(102, Application);
    list.SetSize(40);
    static_cast<Record&>(list[39]) = *static_cast<Record*>(pdu.GetObject());
    // Gives the element the SEQUENCE tag whatever tag came with the copied record, so that it
    // begins with 30 like the others.
    list[39].SetTag(16, Universal);
    const Bytes octets = Encode(list);
    // 39 records of 5 octets and one of 16.
    EXPECT_EQ(ToHex(Bytes(octets.begin(), octets.begin() + 5)), "7F 66 81 D3 30");
    RecordList back(102, Application);
    ASSERT_TRUE(Decode(back, octets));
    EXPECT_EQ(ToHex(Encode(back)), ToHex(octets));
}

TEST(BERStream, ChoiceWithoutAlternativeIsRefused)
{
    Pdu pdu;
    bool failed = false;
    // Passing the flag keeps Encode from reporting the failure that is wanted here. Nothing may be
    // written, not even a header.
    EXPECT_EQ(ToHex(Encode(pdu, &failed)), "");
    EXPECT_TRUE(failed);
}

// dumpasn1, an independent BER reader, shows the structure of our encodings.
std::string DumpAsn1(const Bytes& octets)
{
    testsupport::TempDir dir;
    const auto file = dir / "value.ber";
    // The temporary stream closes the file at the end of this statement, so the octets are on disk
    // before the command runs.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(octets.data()),
                                                static_cast<std::streamsize>(octets.size()));
    const std::string command = "dumpasn1 -a '" + file.string() + "' 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        // A line longer than the buffer arrives in pieces, and appending joins them again.
        while (fgets(line, sizeof line, pipe))
            text += line;
        // A nonzero exit status leaves a mark in the text, which then shows up in the message of a
        // failed search. If the pipe could not be opened, the text is empty and the first search
        // fails.
        if (pclose(pipe) != 0)
            text += "<failed>";
    }
    return text;
}

TEST(BEROracle, DumpAsn1ReadsTheStructure)
{
    // A missing tool fails the test instead of skipping it, so the check cannot drop out silently.
    if (std::system("command -v dumpasn1 >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "dumpasn1 is not installed (scripts/setup installs it)";

    Members inner;
    inner.Add(new Boolean(false)).Add(new Null).Add(new ObjectId("1.2.840.113549"));
    auto* bmp = new BMPString;
    *bmp = "Hi";
    Members top(17, Universal);
    auto* big = new Integer;
    big->SetValue(300);
    const std::uint8_t bits[] = {0xA0};
    // From here on top owns these objects; release gives up the unique_ptr's hold so that the
    // octets are not freed twice.
    top.Add(big).Add(new IA5String("zarno")).Add(new BitString(3, bits)).Add(bmp).Add(OctetsOf(200).release());
    // Moves the children out of inner, which must not be used afterwards.
    top.members.emplace_back(new Members(std::move(inner)));
    // Add returns a reference to the temporary, so it has to be moved from before this full
    // expression ends.
    top.members.emplace_back(new Members(std::move(Members(101, Application).Add(new Boolean(false)))));

    const std::string text = DumpAsn1(Encode(top));
    // The columns are the offset of the element and the length of its contents. The SET header
    // takes three octets, so INTEGER 300 starts at 3 and, being four octets long, puts the
    // IA5String at 7.
    const char* expected[] = {
        "  0 245: SET {",
        "  3   2:   INTEGER 300",
        "  7   5:   IA5String 'zarno'",
        " 14   2:   BIT STRING 5 unused bits",
        " 18   4:   BMPString 'Hi'",
        " 24 200:   OCTET STRING",
        "227  13:   SEQUENCE {",
        "229   1:     BOOLEAN FALSE",
        "232   0:     NULL",
        "234   6:     OBJECT IDENTIFIER '1 2 840 113549'",
        "242   3:   [APPLICATION 101] {",
        "245   1:     BOOLEAN FALSE",
        "0 warnings, 0 errors.",
    };
    // Each search starts where the last match began, so the lines must appear in this order,
    // though others may stand between them.
    std::size_t at = 0;
    for (const char* line : expected) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << line << "\" in\n" << text;
        at = found;
    }
}

}  // namespace
}  // namespace x691::testing
