/*
 * Checks how XMLDocument keeps named values as text in one NUL-terminated buffer, and that
 * XMLDocumentIndex reads the same values from it. Tests fill a document through SetValue or, for
 * malformed texts, by setting size to 0 and appending raw bytes; they then compare the whole text
 * or read values back by type. Failures are told apart by MessageNumber: 1 for a missing name, 2
 * for a missing closing tag, 3 for an empty binary value, 4 for an appended text without the XML
 * declaration. Each test makes its own documents, so no state is shared between them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ctl/XMLDocument.h"
#include "ctl/XMLDocumentIndex.h"

using ctl::XMLDocument;

namespace {

// The declaration has 22 characters, the root tags 7 and 8; with the NUL that makes the 38 bytes
// expected of a new document.
constexpr const char* Empty = "<?xml version=\"1.0\" ?><VMXML></VMXML>";

std::string TextOf(const XMLDocument& document)
{
    ctl::String text;
    document.GetText(text);
    return text;
}

// The stored text must always be NUL-terminated with size counting the NUL.
void ExpectConsistent(const XMLDocument& document)
{
    // An ASSERT leaves only this helper, not the calling test. It has to come first: size is
    // unsigned, so with 0 the index size - 1 would wrap around.
    ASSERT_GT(document.size, 0u);
    EXPECT_EQ(document.data[document.size - 1], 0);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(document.data)) + 1, document.size);
}

// Returns the MessageNumber of the XMLException thrown by the action, or 0 when it returns
// normally. The plain function pointer admits only lambdas without captures, so what they need
// comes in as the document or is built inside them.
int ErrorNumberOf(void (*action)(XMLDocument&), XMLDocument& document)
{
    try {
        action(document);
    } catch (const ctl::XMLException& e) {
        EXPECT_EQ(e.Type, 4);
        EXPECT_EQ(e.SystemMessageNumber, 0);
        EXPECT_TRUE(e.SystemMessage.empty());
        return e.MessageNumber;
    }
    return 0;
}

}  // namespace

TEST(XMLDocument, NewDocumentIsTheEmptyRoot)
{
    const XMLDocument document;
    EXPECT_EQ(TextOf(document), Empty);
    EXPECT_EQ(document.size, 38u);
    EXPECT_EQ(document.capacity, 256u);
    ExpectConsistent(document);
}

TEST(XMLDocument, SetGetAndRemove)
{
    XMLDocument document;
    document.SetValue("RET.VAL", 0);
    EXPECT_EQ(TextOf(document), "<?xml version=\"1.0\" ?><VMXML><RET.VAL>0</RET.VAL></VMXML>");

    document.SetValue("ID", "7");
    document.SetValue("CX.ID", "12");
    EXPECT_EQ(TextOf(document),
              "<?xml version=\"1.0\" ?><VMXML><RET.VAL>0</RET.VAL><ID>7</ID><CX.ID>12</CX.ID></VMXML>");
    ctl::String value;
    document.GetValue("ID", value);
    EXPECT_EQ(value, "7");
    document.GetValue("CX.ID", value);
    EXPECT_EQ(value, "12");

    // Replacing keeps the element in its first place with the last value.
    for (const char* text : {"ab", "a much longer value than before", ""}) {
        // Each new length moves the CX.ID element behind it, so the text is checked after every
        // step. An empty value keeps its element; RemoveValue is what takes one out.
        document.SetValue("ID", text);
        ExpectConsistent(document);
    }
    EXPECT_EQ(TextOf(document),
              "<?xml version=\"1.0\" ?><VMXML><RET.VAL>0</RET.VAL><ID></ID><CX.ID>12</CX.ID></VMXML>");

    document.RemoveValue("RET.VAL");
    document.RemoveValue("MISSING");
    EXPECT_EQ(TextOf(document), "<?xml version=\"1.0\" ?><VMXML><ID></ID><CX.ID>12</CX.ID></VMXML>");
    ExpectConsistent(document);
}

TEST(XMLDocument, GrowsAcrossItsCapacityWithElementsIntact)
{
    XMLDocument document;
    document.SetValue("A", "first");
    document.SetValue("B", "second");
    // A lies before B, so B has to move back while the buffer grows: 37 characters of empty
    // document, 307 for A, 13 for B and the NUL make 358 bytes, past 256 and within 512.
    document.SetValue("A", std::string(300, 'x').c_str());
    EXPECT_EQ(document.capacity, 512u);
    ctl::String value;
    document.GetValue("B", value);
    EXPECT_EQ(value, "second");
    document.GetValue("A", value);
    EXPECT_EQ(value, std::string(300, 'x'));
    ExpectConsistent(document);

    // Indexed lists with their count, as the engine builds them.
    for (int i = 0; i < 40; ++i)
        document.SetValue(ctl::String().Format("USER.ID.%d", i), i * 3);
    document.SetValue("USER.COUNT", 40);
    for (int i = 0; i < 40; ++i) {
        std::int32_t id = -1;
        document.GetValue(ctl::String().Format("USER.ID.%d", i), id);
        EXPECT_EQ(id, i * 3);
    }
    std::uint32_t count = 0;
    document.GetValue("USER.COUNT", count);
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(document.capacity % 256, 0u);
    ExpectConsistent(document);
}

TEST(XMLDocument, MissingAndBrokenValuesThrow)
{
    XMLDocument document;
    EXPECT_EQ(ErrorNumberOf([](XMLDocument& d) { ctl::String v; d.GetValue("X", v); }, document), 1);
    document.RemoveValue("X");
    EXPECT_EQ(TextOf(document), Empty);

    // A closing tag before the opening one is no closing tag.
    XMLDocument broken;
    // Setting size to 0 drops the initial text, and the qualified call appends raw bytes instead
    // of merging a document. sizeof includes the NUL that the text must end with.
    broken.size = 0;
    const char text[] = "<?xml version=\"1.0\" ?><VMXML></X><X>1</VMXML>";
    broken.MemoryBuffer::Append(text, sizeof text);
    EXPECT_EQ(ErrorNumberOf([](XMLDocument& d) { ctl::String v; d.GetValue("X", v); }, broken), 2);
    // Replacing needs the same pair of tags as reading and fails alike, whereas RemoveValue below
    // leaves the broken text as it is.
    EXPECT_EQ(ErrorNumberOf([](XMLDocument& d) { d.SetValue("X", "2"); }, broken), 2);
    broken.RemoveValue("X");
    EXPECT_EQ(TextOf(broken), text);

    // Without the root closing tag a new value has nowhere to go.
    XMLDocument rootless;
    rootless.size = 0;
    rootless.MemoryBuffer::Append("<VMXML>", 8);
    rootless.SetValue("Y", "1");
    EXPECT_EQ(TextOf(rootless), "<VMXML>");

    // An empty buffer has no text at all.
    XMLDocument empty;
    empty.size = 0;
    ctl::String kept("kept");
    empty.GetText(kept);
    EXPECT_EQ(kept, "kept");
}

TEST(XMLDocument, SpecialCharactersAreEscapedAndRestored)
{
    XMLDocument document;
    // The value holds its own closing tag and the root's, which would end the element or the
    // document early if stored raw. The entity at its end has its ampersand escaped once more, and
    // reading must undo just that one level, or a bare ampersand would come back.
    const char* tricky = "a<b>&c</X></VMXML>&amp;";
    document.SetValue("X", tricky);
    document.SetValue("Y", "after");
    EXPECT_EQ(TextOf(document),
              "<?xml version=\"1.0\" ?><VMXML><X>a&lt;b&gt;&amp;c&lt;/X&gt;&lt;/VMXML&gt;&amp;amp;</X>"
              "<Y>after</Y></VMXML>");
    ctl::String value;
    document.GetValue("X", value);
    EXPECT_EQ(value, tricky);
    document.GetValue("Y", value);
    EXPECT_EQ(value, "after");
}

TEST(XMLDocument, TypedValues)
{
    XMLDocument document;
    // One stored text and what each type reads from it. Numbers skip leading blanks, take a sign,
    // stop at the first other character and keep the low bits: 4294967296 gives 0, and 65537 gives
    // 1 in 16 bits.
    struct TextCase {
        const char* text;
        // Judged from the text, not from the number: of these cases only a lone 0, with or without
        // blanks, is false, while "false", the empty text and 4294967296 are true though they read
        // as 0.
        bool asBool;
        std::uint32_t asUnsigned;
        std::uint16_t asShort;
    };
    const TextCase cases[] = {
        {" 0 ", false, 0, 0},
        {"0", false, 0, 0},
        {"false", true, 0, 0},
        {"2", true, 2, 2},
        {"", true, 0, 0},
        {"4294967295", true, 4294967295u, 0xFFFF},
        {"-1", true, 4294967295u, 0xFFFF},
        {"  +65537xyz", true, 65537, 1},
        {"4294967296", true, 0, 0},
    };
    for (const TextCase& c : cases) {
        document.SetValue("V", c.text);
        // Each output starts at a value its case does not expect, so a read that writes nothing is
        // noticed.
        bool b = !c.asBool;
        std::uint32_t u = 99;
        std::uint16_t s = 99;
        std::int32_t i = 99;
        document.GetValue("V", b);
        document.GetValue("V", u);
        document.GetValue("V", s);
        document.GetValue("V", i);
        EXPECT_EQ(b, c.asBool) << c.text;
        EXPECT_EQ(u, c.asUnsigned) << c.text;
        EXPECT_EQ(s, c.asShort) << c.text;
        EXPECT_EQ(static_cast<std::uint32_t>(i), c.asUnsigned) << c.text;
    }

    document.SetValue("B", true);
    document.SetValue("U", 4294967295u);
    document.SetValue("I", -5);
    document.SetValue("S", std::uint16_t{65535});
    ctl::String text;
    for (auto [name, expected] : {std::pair{"B", "1"}, {"U", "4294967295"}, {"I", "-5"}, {"S", "65535"}}) {
        document.GetValue(name, text);
        EXPECT_EQ(text, expected) << name;
    }

    const double date = 36526.123456789;  // an OLE date
    document.SetValue("D", date);
    double back = 0;
    document.GetValue("D", back);
    // Bits are compared because the double must survive exactly. The stored text is its two 32-bit
    // halves as decimal numbers, the low half first.
    EXPECT_EQ(std::memcmp(&back, &date, sizeof date), 0);
    std::uint64_t bits;
    std::memcpy(&bits, &date, sizeof bits);
    document.GetValue("D", text);
    EXPECT_EQ(text, ctl::String().Format("%u %u", unsigned(bits & 0xFFFFFFFF), unsigned(bits >> 32)));

    // A text with one number instead of two fills both halves with it.
    document.SetValue("D", "7");
    document.GetValue("D", back);
    std::memcpy(&bits, &back, sizeof bits);
    EXPECT_EQ(bits, (std::uint64_t{7} << 32) | 7);
}

TEST(XMLDocument, GuidAndBinaryValues)
{
    XMLDocument document;
    ctl::GlobalUniqueId id;
    id.Data1 = 0xDEADBEEF;
    id.Data4[7] = 0x42;
    document.SetValue("G", id);
    ctl::GlobalUniqueId back;
    document.GetValue("G", back);
    EXPECT_EQ(back, id);

    // A text too short for an id neither throws nor touches the output, which still holds the id
    // read before.
    document.SetValue("G", "too short");
    document.GetValue("G", back);
    EXPECT_EQ(back, id);

    // The low bytes of i * 7 are 200 different values, with 0 and values above 127 among them, so
    // the text form has to carry NULs and high bytes.
    ctl::MemoryBuffer bytes;
    for (int i = 0; i < 200; ++i)
        bytes << static_cast<unsigned char>(i * 7);
    document.SetValue("BIN", bytes);
    ctl::MemoryBuffer decoded;
    decoded << "stale";
    document.GetValue("BIN", decoded);
    ASSERT_EQ(decoded.size, bytes.size);
    EXPECT_EQ(std::memcmp(decoded.data, bytes.data, bytes.size), 0);

    // An empty buffer can be stored and read back as empty text; reading it as binary is what
    // throws.
    document.SetValue("NOTHING", ctl::MemoryBuffer());
    ctl::String text("x");
    document.GetValue("NOTHING", text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ErrorNumberOf([](XMLDocument& d) { ctl::MemoryBuffer b; d.GetValue("NOTHING", b); }, document), 3);
}

TEST(XMLDocument, AppendMergesValuesInOrder)
{
    XMLDocument target;
    target.SetValue("A", "1");
    XMLDocument source;
    source.SetValue("B", "2");
    source.SetValue("A", "3");
    // The source's elements go in before the target's closing root tag, and a repeated name is
    // added rather than replaced.
    target.Append(source);
    EXPECT_EQ(TextOf(target), "<?xml version=\"1.0\" ?><VMXML><A>1</A><B>2</B><A>3</A></VMXML>");
    ctl::String value;
    target.GetValue("A", value);
    EXPECT_EQ(value, "1");  // the first occurrence wins

    target.Append(XMLDocument());
    EXPECT_EQ(TextOf(target), "<?xml version=\"1.0\" ?><VMXML><A>1</A><B>2</B><A>3</A></VMXML>");

    // Source and target are one buffer here: the three elements must be taken as they stood before
    // the insertion shifts the text, giving six.
    target.Append(target);
    EXPECT_EQ(TextOf(target),
              "<?xml version=\"1.0\" ?><VMXML><A>1</A><B>2</B><A>3</A><A>1</A><B>2</B><A>3</A></VMXML>");
    ExpectConsistent(target);

    XMLDocument headerless;
    headerless.size = 0;
    headerless.MemoryBuffer::Append("<VMXML><C>1</C></VMXML>", 24);
    EXPECT_EQ(ErrorNumberOf([](XMLDocument& d) {
                  XMLDocument other;
                  other.size = 0;
                  other.MemoryBuffer::Append("<VMXML><C>1</C></VMXML>", 24);
                  d.Append(other);
              },
                            target),
              4);
}

// The index answers every lookup as the document's own search does, also on
// texts a peer wrote: nested and repeated names, tags that are cut off, a < or
// > inside a tag, values with entities, and names the index cannot hold.
TEST(XMLDocumentIndex, AnswersAsTheDocumentSearchDoes)
{
    const char* const texts[] = {
        "<?xml version=\"1.0\" ?><VMXML><A>1</A><B>x &amp; &lt;y&gt;</B><A>2</A></VMXML>",
        "<?xml version=\"1.0\" ?><VMXML><X><A>inner</A></X><A>outer</A><C></VMXML>",
        "<?xml version=\"1.0\" ?><VMXML><A<B>b</B><A>a</A><</A>z</</A></VMXML>",
        "<?xml version=\"1.0\" ?><VMXML><A>open only<B>b</VMXML>",
        "<?xml version=\"1.0\" ?><VMXML><A>1</A></B><B>2</B><>empty</><a b>sp</a b></VMXML>",
        "<<<>>><A>>1</A><A></A></A>",
    };
    // Put between brackets, "/A" becomes the closing tag of A, "A<B" and "</A" match the odd tags
    // of the third text, and "A>" matches the doubled bracket in the last one.
    const char* const names[] = {"A", "B", "C", "X", "VMXML", "/A", "", "a b", "A<B", "</A", "Z", "A>", "<A"};
    for (const char* text : texts) {
        XMLDocument document;
        document.size = 0;
        document.MemoryBuffer::Append(text, static_cast<std::uint32_t>(std::strlen(text) + 1));
        const ctl::XMLDocumentIndex index(document);
        for (const char* name : names) {
            // Folds a value or an exception into one string, so a single comparison covers value,
            // error number and message. The prefixes keep a value from passing for an error.
            const auto answer = [name](const auto& source) {
                try {
                    ctl::String value;
                    source.GetValue(name, value);
                    return "value " + std::string(value);
                } catch (const ctl::XMLException& e) {
                    return "error " + std::to_string(e.MessageNumber) + " " + std::string(e.what());
                }
            };
            EXPECT_EQ(answer(index), answer(document)) << text << " / " << name;
        }
    }
}

TEST(XMLDocumentIndex, ReadsTypedValuesAsTheDocument)
{
    XMLDocument document;
    document.SetValue("N", std::int32_t{-42});
    document.SetValue("U", std::uint32_t{4000000000u});
    document.SetValue("F", false);
    document.SetValue("D", 45000.25);
    ctl::MemoryBuffer bytes("\x01\x02\x03", 3);
    document.SetValue("BIN", bytes);
    const ctl::XMLDocumentIndex index(document);
    std::int32_t n = 0;
    std::uint32_t u = 0;
    bool f = true;
    double d = 0;
    ctl::MemoryBuffer read;
    index.GetValue("N", n);
    index.GetValue("U", u);
    index.GetValue("F", f);
    index.GetValue("D", d);
    index.GetValue("BIN", read);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_FALSE(f);
    EXPECT_EQ(d, 45000.25);
    ASSERT_EQ(read.size, 3u);
    EXPECT_EQ(std::memcmp(read.data, "\x01\x02\x03", 3), 0);
    document.SetValue("EMPTY", "");
    const ctl::XMLDocumentIndex again(document);
    EXPECT_THROW(again.GetValue("EMPTY", read), ctl::XMLException);
}
