#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "x691/testing/NestedTypes.h"
#include "x691/testing/TestBytes.h"

namespace x691::testing {
namespace {

Bytes Encode(ASNType& value, bool aligned = true, bool* failed = nullptr)
{
    PERStream out(aligned);
    value.Encode(out);
    out.CompleteEncoding();
    if (failed)
        *failed = out.Failed();
    else
        EXPECT_FALSE(out.Failed());
    return Contents(out);
}

bool Decode(ASNType& value, const Bytes& octets, bool aligned = true)
{
    PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()), aligned);
    return value.Decode(in);
}

// SEQUENCE { a NULL OPTIONAL, b NULL OPTIONAL, c NULL OPTIONAL [, ...] }: the
// components write nothing, so the octets are the preamble alone.
class ThreeOptionals : public Sequence {
public:
    explicit ThreeOptionals(bool extensible) : Sequence(16, Universal, 3, extensible, 0) {}
};

Record MakeRecord(int id)
{
    Record record;
    record.id.SetValue(id);
    return record;
}

// Case tables: a value, its aligned PER octets, and back.
struct ConstructedCase {
    const char* name;
    std::function<std::unique_ptr<ASNType>()> make;  // the value
    std::function<std::unique_ptr<ASNType>()> blank;  // a decoding target
    const char* octets;
};

template <typename T>
std::function<std::unique_ptr<ASNType>()> Blank()
{
    return [] { return std::unique_ptr<ASNType>(new T); };
}

const ConstructedCase kCases[] = {
    {"PresenceBitsFirstAndThird",
     [] {
         auto v = std::make_unique<ThreeOptionals>(false);
         v->IncludeOptionalField(0);
         v->IncludeOptionalField(2);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     [] { return std::unique_ptr<ASNType>(new ThreeOptionals(false)); }, "A0"},
    {"PresenceBitsAfterTheExtensionBit",
     [] {
         auto v = std::make_unique<ThreeOptionals>(true);
         v->IncludeOptionalField(0);
         v->IncludeOptionalField(2);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     [] { return std::unique_ptr<ASNType>(new ThreeOptionals(true)); }, "50"},
    // Extension bit 1, presence bits 0 0, id in an aligned octet, the map
    // (length 1 as 0 000000, then the bit 1), then the note as an open type.
    {"KnownAdditionPresent",
     [] {
         auto v = std::make_unique<Record>(MakeRecord(5));
         v->note.SetValue("AB");
         v->IncludeOptionalField(2);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     Blank<Record>(), "80 05 01 03 02 41 42"},
    {"OptionalRootComponents",
     [] {
         auto v = std::make_unique<Record>(MakeRecord(7));
         v->name.SetValue("ab");
         v->flag.SetValue(true);
         v->IncludeOptionalField(0);
         v->IncludeOptionalField(1);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     Blank<Record>(), "60 07 10 61 62 80"},
    {"ChoiceRootAlternative",
     [] {
         auto v = std::make_unique<Shape>();
         v->SetTag(0, DefaultTagClass);
         static_cast<Integer*>(v->GetObject())->SetValue(300);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     Blank<Shape>(), "00 01 2C"},
    // Extension bit 1, the normally small number 0, and the open type.
    {"ChoiceExtensionAlternative",
     [] {
         auto v = std::make_unique<Shape>();
         v->SetTag(4, DefaultTagClass);
         static_cast<Boolean*>(v->GetObject())->SetValue(true);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     Blank<Shape>(), "81 01 80"},
    {"ListCountThenElements",
     [] {
         auto v = std::make_unique<Row>();
         v->SetSize(2);
         static_cast<Integer&>((*v)[0]).SetValue(1);
         static_cast<Integer&>((*v)[1]).SetValue(2);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     Blank<Row>(), "02 01 02"},
    {"EmptyList", Blank<Row>(), Blank<Row>(), "00"},
    // SIZE (1..4, ...): extension bit 0, count 2 - 1 in 2 bits, then each
    // shape's extension bit and index (2 bits) before its value.
    {"ConstrainedListOfChoices",
     [] {
         auto v = std::make_unique<ShapeList>();
         v->SetSize(2);
         static_cast<Choice&>((*v)[0]).SetTag(1, DefaultTagClass);
         static_cast<Choice&>((*v)[1]).SetTag(1, DefaultTagClass);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     Blank<ShapeList>(), "24 80"},
    {"NestedLists",
     [] {
         auto v = std::make_unique<Grid>();
         v->SetSize(2);
         static_cast<Row&>((*v)[0]).SetSize(1);
         return std::unique_ptr<ASNType>(std::move(v));
     },
     Blank<Grid>(), "02 01 00 00"},
};

class PERConstructedCase : public ::testing::TestWithParam<ConstructedCase> {};

TEST_P(PERConstructedCase, EncodesToItsOctetsAndDecodesBack)
{
    const ConstructedCase& c = GetParam();
    auto value = c.make();
    const Bytes octets = Encode(*value);
    EXPECT_EQ(ToHex(octets), c.octets);
    auto decoded = c.blank();
    ASSERT_TRUE(Decode(*decoded, octets));
    EXPECT_EQ(decoded->Compare(*value), 0);
    EXPECT_EQ(ToHex(Encode(*decoded)), c.octets);
}

TEST_P(PERConstructedCase, EveryTruncationFailsCleanly)
{
    const ConstructedCase& c = GetParam();
    auto value = c.make();
    const Bytes octets = Encode(*value);
    for (std::size_t n = 0; n < octets.size(); ++n) {
        auto target = c.blank();
        EXPECT_FALSE(Decode(*target, Bytes(octets.begin(), octets.begin() + static_cast<std::ptrdiff_t>(n))))
            << n << " of " << octets.size() << " octets";
    }
}

INSTANTIATE_TEST_SUITE_P(Constructed, PERConstructedCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

RecordV2 ThreeAdditions(bool middle)
{
    RecordV2 record;
    record.id.SetValue(9);
    record.note.SetValue("xyz");
    record.count.SetValue(-2);
    record.done.SetValue(true);
    record.IncludeOptionalField(2);
    if (middle)
        record.IncludeOptionalField(3);
    record.IncludeOptionalField(4);
    return record;
}

TEST(PERSequence, AdditionsTheTypeDoesNotKnowAreWrittenBackUnchanged)
{
    for (const bool middle : {true, false}) {
        RecordV2 sent = ThreeAdditions(middle);
        const Bytes octets = Encode(sent);

        Record older;
        ASSERT_TRUE(Decode(older, octets));
        EXPECT_EQ(older.note.GetSize(), 3u);
        // Only the additions that were sent are kept; an absent one leaves its
        // zero bit in the map and nothing more.
        ASSERT_EQ(older.GetKeptCount(), middle ? 2u : 1u);
        EXPECT_EQ(static_cast<OctetString&>(older.GetKept(0)).GetSize(), middle ? 2u : 1u);
        EXPECT_EQ(ToHex(Encode(older)), ToHex(octets)) << "middle addition " << middle;

        // A copy keeps them as well, and the newer type reads them again.
        Record copy(older);
        RecordV2 again;
        ASSERT_TRUE(Decode(again, Encode(copy)));
        EXPECT_EQ(again.done.GetValue(), true);
        EXPECT_EQ(again.HasOptionalField(3), middle);
    }
}

TEST(PERSequence, PresenceMapsBecomeExactlyWhatWasReceived)
{
    Record record = MakeRecord(1);
    record.IncludeOptionalField(0);
    record.IncludeOptionalField(2);
    ASSERT_TRUE(Decode(record, Hex("00 03")));
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_FALSE(record.HasOptionalField(k)) << k;
    EXPECT_EQ(record.id.GetValue(), 3);

    // Kept additions of an earlier decoding go as well.
    RecordV2 sent = ThreeAdditions(true);
    ASSERT_TRUE(Decode(record, Encode(sent)));
    ASSERT_EQ(record.GetKeptCount(), 2u);
    ASSERT_TRUE(Decode(record, Hex("00 03")));
    EXPECT_EQ(record.GetKeptCount(), 0u);
    EXPECT_EQ(ToHex(Encode(record)), "00 03");
}

TEST(PERSequence, KnownAdditionEndsAtTheEndOfItsOpenType)
{
    // The note's open type carries two octets more than the note uses; a
    // BOOLEAN TRUE follows the record.
    const Bytes octets = Hex("80 05 01 05 02 41 42 FF FF 80");
    PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
    Record record;
    Boolean after;
    ASSERT_TRUE(record.Decode(in));
    ASSERT_TRUE(after.Decode(in));
    EXPECT_TRUE(after.GetValue());
    EXPECT_EQ(record.note.GetSize(), 2u);
}

TEST(PERSequence, UnreadableOrEmptyExtensionMapFailsTheDecode)
{
    Record record;
    EXPECT_FALSE(Decode(record, Hex("80 05")));
    EXPECT_FALSE(Decode(record, Hex("80 05 04 00")));  // three map bits, none set
}

// A Record (id 5) whose extension map has `bits` bits past its one known
// addition, only the last of them set, followed by that addition's open type.
Bytes SparseRecord(std::uint32_t bits)
{
    PERStream out;
    out.WriteBits(0b100, 3);
    out.EncodeConstrainedNumber(5, 0, 255);
    out.EncodeNormallySmallLength(1 + bits);
    for (std::uint32_t i = 0; i <= bits; ++i)
        out.WriteBit(i == bits);
    const std::uint8_t addition[] = {0xAB, 0xCD};
    ctl::MemoryBuffer octets;
    octets.Append(addition, sizeof addition);
    out.EncodeOctetRun(octets);
    out.CompleteEncoding();
    return Contents(out);
}

TEST(PERSequence, LongSparseMapsKeepOnlyTheAdditionsSent)
{
    const Bytes one = SparseRecord(16000);
    Record record;
    ASSERT_TRUE(Decode(record, one));
    ASSERT_EQ(record.GetKeptCount(), 1u);
    EXPECT_EQ(static_cast<OctetString&>(record.GetKept(0)).GetSize(), 2u);
    EXPECT_EQ(Encode(record), one);
    Record copy(record);
    EXPECT_EQ(Encode(copy), one);

    // A list of such records keeps one object per addition sent, not one per
    // map bit, and writes every map back as it came.
    Bytes list{64};  // the count, as a one-octet unbounded length
    for (int i = 0; i < 64; ++i)
        list.insert(list.end(), one.begin(), one.end());
    RecordList records;
    ASSERT_TRUE(Decode(records, list));
    ASSERT_EQ(records.GetSize(), 64u);
    EXPECT_EQ(static_cast<Record&>(records[63]).GetKeptCount(), 1u);
    EXPECT_EQ(Encode(records), list);
}

TEST(PERSequence, MapsAroundWordEdgesAreWrittenBackUnchanged)
{
    // Extension maps whose set bit lies just before, on and after the edges
    // of 64-bit words.
    for (const std::uint32_t bits : {62u, 63u, 64u, 65u, 126u, 127u, 128u, 200u}) {
        const Bytes octets = SparseRecord(bits);
        Record record;
        ASSERT_TRUE(Decode(record, octets)) << bits;
        EXPECT_EQ(record.GetKeptCount(), 1u) << bits;
        EXPECT_TRUE(record.HasOptionalField(record.GetOptionalCount() + bits)) << bits;
        EXPECT_FALSE(record.HasOptionalField(record.GetOptionalCount() + bits - 1)) << bits;
        EXPECT_FALSE(record.HasOptionalField(record.GetOptionalCount() + bits + 1)) << bits;
        EXPECT_EQ(Encode(record), octets) << bits;
        Record copy;
        copy = record;
        EXPECT_EQ(Encode(copy), octets) << bits;
    }
}

TEST(PERLimits, ObjectsOfOneDecodingAreBounded)
{
    // BOOLEAN elements in fragments of 65536, one bit each: exactly the bound
    // decodes, one element more does not.
    const auto booleans = [](std::uint32_t tail) {
        Bytes octets;
        for (int fragment = 0; fragment < 16; ++fragment) {
            octets.push_back(0xC4);
            octets.insert(octets.end(), 65536 / 8, 0x00);
        }
        octets.push_back(static_cast<std::uint8_t>(tail));
        if (tail > 0)
            octets.push_back(0x00);
        return octets;
    };
    ListOf<Boolean> flags;
    ASSERT_TRUE(Decode(flags, booleans(0)));
    EXPECT_EQ(flags.GetSize(), Stream::kMaxObjects);
    EXPECT_FALSE(Decode(flags, booleans(1)));
}

TEST(PERSequence, MarksBeyondTheKnownAdditionsAreNotWritten)
{
    Record record = MakeRecord(5);
    record.IncludeOptionalField(5);
    EXPECT_EQ(ToHex(Encode(record)), "00 05");
}

TEST(PERSequence, PrintShowsKeptAdditions)
{
    Record empty;
    ctl::String text;
    empty.Print(text);
    EXPECT_EQ(text, "{none}");

    Record older;
    RecordV2 sent = ThreeAdditions(false);
    ASSERT_TRUE(Decode(older, Encode(sent)));
    older.Print(text);
    EXPECT_EQ(text.rfind("{field[0]Universal-4-Octet String > = 1 octets\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("field[1]"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');
}

TEST(PERSequence, CompareLooksAtKeptAdditions)
{
    Record a;
    Record b;
    RecordV2 sent = ThreeAdditions(true);
    ASSERT_TRUE(Decode(a, Encode(sent)));
    EXPECT_EQ(a.Compare(b), 1);
    EXPECT_EQ(b.Compare(a), -1);
    b = a;
    EXPECT_EQ(a.Compare(b), 0);
}

TEST(PERChoice, IndexBitsFollowTheRootCount)
{
    struct Plain : Choice {
        explicit Plain(std::uint32_t root) : Choice(0, Universal, false, root) {}
        ASNType* Clone() const override { return new Plain(*this); }
        bool CreateObject() override
        {
            SetObject(std::make_unique<Null>());
            return true;
        }
    };
    Plain one(1);
    one.SetTag(0, DefaultTagClass);
    EXPECT_EQ(ToHex(Encode(one)), "");
    Plain thirteen(13);
    thirteen.SetTag(12, DefaultTagClass);
    EXPECT_EQ(ToHex(Encode(thirteen)), "C0");
    Plain back(13);
    ASSERT_TRUE(Decode(back, Hex("C0")));
    EXPECT_EQ(back.GetIndex(), 12u);
    // 4 bits reach 15, but the table ends at 12.
    EXPECT_FALSE(Decode(back, Hex("D0")));
}

// A choice of twelve root alternatives whose extension alternatives are
// NULL values up to the index `known`.
class Wide : public Choice {
public:
    explicit Wide(std::uint32_t known) : Choice(0, Universal, true, 12), known_(known) {}
    ASNType* Clone() const override { return new Wide(*this); }
    bool CreateObject() override
    {
        if (GetIndex() >= 12 + known_) {
            SetObject(nullptr);
            return false;
        }
        SetObject(std::make_unique<Null>());
        return true;
    }

private:
    std::uint32_t known_;
};

TEST(PERChoice, UnknownExtensionAlternativeIsKeptAndWrittenBack)
{
    Wide newer(3);
    newer.SetTag(14, DefaultTagClass);
    const Bytes octets = Encode(newer);
    EXPECT_EQ(ToHex(octets), "82 01 00");

    Wide older(0);
    ASSERT_TRUE(Decode(older, octets));
    EXPECT_EQ(older.GetIndex(), 14u);
    EXPECT_TRUE(older.IsUnknownAlternative());
    EXPECT_EQ(ToHex(Encode(older)), "82 01 00");

    // Longer unknown alternatives too, inside a list.
    Shape record;
    record.SetTag(3, DefaultTagClass);
    static_cast<Record*>(record.GetObject())->id.SetValue(200);
    ListOf<Shape> list;
    list.SetSize(1);
    static_cast<Shape&>(list[0]) = record;
    const Bytes listOctets = Encode(list);
    ListOf<ShapeV1> oldList;
    ASSERT_TRUE(Decode(oldList, listOctets));
    EXPECT_TRUE(static_cast<Choice&>(oldList[0]).IsUnknownAlternative());
    EXPECT_EQ(ToHex(Encode(oldList)), ToHex(listOctets));
}

TEST(PERChoice, EmptyUnknownAlternativeFails)
{
    Wide older(0);
    EXPECT_FALSE(Decode(older, Hex("82 00")));
}

TEST(PERChoice, IndexOutsideTheTableIsRefused)
{
    Node node;  // two root alternatives, no extension marker
    node.SetTag(2, DefaultTagClass);
    bool failed = false;
    EXPECT_EQ(ToHex(Encode(node, true, &failed)), "");
    EXPECT_TRUE(failed);

    Shape shape;  // an extension index that no alternative has
    shape.SetTag(7, DefaultTagClass);
    failed = false;
    EXPECT_EQ(ToHex(Encode(shape, true, &failed)), "");
    EXPECT_TRUE(failed);
}

TEST(PERChoice, PrintAndNames)
{
    Shape shape;
    ctl::String text;
    shape.SetTag(1, DefaultTagClass);
    shape.Print(text);
    EXPECT_EQ(text, "square <<null>>");
    shape.SetTag(9, DefaultTagClass);
    shape.Print(text);
    EXPECT_EQ(text, "No Tag Name <9> (NULL)");
    EXPECT_EQ(shape.GetTagName(), "No Tag Name <9>");
}

TEST(PERChoice, CompareOrdersBySelectionThenValue)
{
    Shape none;
    Shape other;
    other.SetTag(8, DefaultTagClass);
    EXPECT_EQ(none.Compare(other), -1);  // two choices without object: by index
    Shape circle;
    circle.SetTag(0, DefaultTagClass);
    Shape square;
    square.SetTag(1, DefaultTagClass);
    EXPECT_EQ(none.Compare(circle), -1);
    EXPECT_EQ(circle.Compare(none), 1);
    EXPECT_EQ(circle.Compare(square), -1);
    Shape bigger(circle);
    static_cast<Integer*>(bigger.GetObject())->SetValue(3);
    EXPECT_EQ(bigger.Compare(circle), 1);
    EXPECT_EQ(Shape(bigger).Compare(bigger), 0);
}

TEST(PERChoice, AssignmentKeepsNamesAndCopiesTheObject)
{
    Node named;  // "leaf node "
    Shape shape;
    shape.SetTag(2, DefaultTagClass);
    static_cast<Choice&>(named) = shape;
    EXPECT_EQ(named.GetTagName(), "label");
    named.SetTag(0, DefaultTagClass);
    EXPECT_EQ(named.GetTagName(), "leaf");  // its own name stays
    EXPECT_NE(shape.GetObject(), nullptr);
}

TEST(PERArray, SizeGrowsOnlyAndFollowsTheLowerBound)
{
    Row row;
    row.SetSize(3);
    row.SetSize(1);
    EXPECT_EQ(row.GetSize(), 3u);
    Row bounded;
    bounded.SetConstraints(FixedConstraint, 2, 5);
    EXPECT_EQ(bounded.GetSize(), 2u);
}

TEST(PERArray, Print)
{
    Row row;
    ctl::String text;
    row.Print(text);
    EXPECT_EQ(text, "0 entries\r\n         {\r\n         }\r\n");
    row.SetSize(1);
    row.Print(text);
    EXPECT_EQ(text, "1 entries\r\n         {\r\n         [0] = 0\r\n         }\r\n");
}

TEST(PERArray, CountsTheDataCannotBackFail)
{
    Row row;
    EXPECT_FALSE(Decode(row, Hex("BF FF 01 02")));  // 16383 elements promised, two sent
    ShapeList shapes;
    EXPECT_FALSE(Decode(shapes, Hex("60")));  // 4 promised, none sent
    EXPECT_FALSE(Decode(shapes, Hex("80 05 20 20 20 20 20")));  // outside the root, within the data: fine
}

TEST(PERArray, ElementsMadeOfNothingAreLimited)
{
    ListOf<Null> nulls;
    ASSERT_TRUE(Decode(nulls, Hex("02")));
    EXPECT_EQ(nulls.GetSize(), 2u);
    ASSERT_TRUE(Decode(nulls, Hex("C4 00")));  // one fragment of 65536 NULLs
    EXPECT_EQ(nulls.GetSize(), 65536u);
    ListOf<ListOf<Null>> lists;
    EXPECT_FALSE(Decode(lists, Hex("03 C4 00 C4 00 C4 00")));
}

Bytes Nodes(unsigned depth)
{
    // depth - 1 times the alternative node (bit 1), then a leaf (bit 0).
    PERStream out;
    for (unsigned i = 1; i < depth; ++i)
        out.WriteBit(true);
    out.WriteBit(false);
    out.CompleteEncoding();
    return Contents(out);
}

TEST(PERLimits, NestingStopsAtAHundredLevels)
{
    Node node;
    EXPECT_TRUE(Decode(node, Nodes(100)));
    EXPECT_EQ(ToHex(Encode(node)), ToHex(Nodes(100)));
    EXPECT_FALSE(Decode(node, Nodes(101)));
    EXPECT_FALSE(Decode(node, Nodes(100000)));

    // Open types do not start the count again.
    Bag bag;
    bag.shapes.SetSize(1);
    auto& shape = static_cast<Shape&>(bag.shapes[0]);
    shape.SetTag(3, DefaultTagClass);
    EXPECT_TRUE(Decode(bag, Encode(bag)));
}

// Deep ::= CHOICE { leaf NULL, ..., deeper Deep }: every level is an open type.
class Deep : public Choice {
public:
    Deep() : Choice(0, Universal, true, 1) {}
    ASNType* Clone() const override { return new Deep(*this); }
    bool CreateObject() override
    {
        if (GetIndex() == 0)
            SetObject(std::make_unique<Null>());
        else if (GetIndex() == 1)
            SetObject(std::make_unique<Deep>());
        else
            SetObject(nullptr);
        return GetObject() != nullptr;
    }
};

Bytes DeepChain(unsigned depth)
{
    Deep top;
    Choice* level = &top;
    for (unsigned i = 1; i < depth; ++i) {
        level->SetTag(1, DefaultTagClass);
        level = static_cast<Choice*>(level->GetObject());
    }
    level->SetTag(0, DefaultTagClass);
    return Encode(top);
}

TEST(PERLimits, OpenTypesCountTowardsTheNesting)
{
    Deep deep;
    EXPECT_TRUE(Decode(deep, DeepChain(100)));
    EXPECT_FALSE(Decode(deep, DeepChain(101)));
}

}  // namespace
}  // namespace x691::testing
