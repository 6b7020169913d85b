/*
 * Checks how a growable byte buffer reserves, edits, copies, encodes and dumps its content. The
 * tests look straight at the data, size and capacity fields, since the exact capacity is part of
 * what they fix. Where many inputs share one check, a table pairs a small function with the
 * expected bytes, and a loop runs each on a new buffer. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ctl/MemoryBuffer.h"

using ctl::MemoryBuffer;

namespace {

// Copies size bytes, not capacity, so two buffers that differ just in spare room compare equal.
std::vector<unsigned char> Bytes(const MemoryBuffer& buffer)
{
    return {buffer.data, buffer.data + buffer.size};
}

// strlen leaves the closing NUL out, so "abcdef" becomes six bytes.
MemoryBuffer FromText(const char* text)
{
    return MemoryBuffer(text, static_cast<std::uint32_t>(std::strlen(text)));
}

}  // namespace

TEST(MemoryBuffer, GrowsToExactlyWhatIsAsked)
{
    MemoryBuffer buffer;
    buffer.Reserve(0);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);

    // Appending to a full buffer adds room for exactly the new byte, so capacity follows size from
    // 1 to 20 with no slack.
    for (unsigned char i = 0; i < 20; ++i) {
        buffer.Append(&i, 1);
        EXPECT_EQ(buffer.capacity, buffer.size);
    }
    // The block's address is kept to show that a null source (even with length 5) and a zero
    // length are both ignored: nothing moves and size stays 20.
    const unsigned char* block = buffer.data;
    buffer.Append(nullptr, 5);
    buffer.Append(block, 0);
    EXPECT_EQ(buffer.data, block);
    EXPECT_EQ(buffer.size, 20u);

    // Asking for less than the buffer has does not shrink it.
    buffer.Reserve(10);
    EXPECT_EQ(buffer.capacity, 20u);
    // 257 comes out as 512. That fits rounding up to a multiple of 256 as well as to a power of
    // two, so this test does not tell the two apart.
    buffer.ReserveRounded(257);
    EXPECT_EQ(buffer.capacity, 512u);
    buffer.ReserveRounded(512);
    EXPECT_EQ(buffer.capacity, 512u);
    for (unsigned char i = 0; i < 20; ++i)
        EXPECT_EQ(buffer.data[i], i);

    MemoryBuffer fresh;
    fresh.Reserve(7);
    EXPECT_EQ(fresh.capacity, 7u);
    EXPECT_EQ(fresh.size, 0u);
}

TEST(MemoryBuffer, CompactKeepsContentOrFreesTheBlock)
{
    MemoryBuffer buffer = FromText("hello");
    // The spare room gives Compact something to cut: capacity falls from at least 300 to the five
    // bytes in use.
    buffer.Reserve(300);
    buffer.Compact();
    EXPECT_EQ(buffer.capacity, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), buffer.size), "hello");

    // Setting size to 0 by hand keeps the block; Compact then releases it and leaves a null
    // pointer rather than a block of no length.
    buffer.size = 0;
    buffer.Compact();
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
}

TEST(MemoryBuffer, InsertAndEraseFollowTheirPositionRules)
{
    struct Case {
        const char* name;
        void (*edit)(MemoryBuffer&);
        const char* expected;
    };
    // "abcdef" has size 6, so inserting at 6 appends while 7 is ignored, and Erase(4, 100) is
    // clipped to the two bytes left. In the last two cases the source lies inside the buffer
    // itself, which may move or shift as it grows. Inserting "ab" at 1 must still use the original
    // bytes: "a" + "ab" + "bcdef" gives "aabbcdef".
    const Case cases[] = {
        {"insert at front", [](MemoryBuffer& b) { b.Insert("xy", 2, 0); }, "xyabcdef"},
        {"insert in middle", [](MemoryBuffer& b) { b.Insert("xy", 2, 3); }, "abcxydef"},
        {"insert at size appends", [](MemoryBuffer& b) { b.Insert("xy", 2, 6); }, "abcdefxy"},
        {"insert beyond size", [](MemoryBuffer& b) { b.Insert("xy", 2, 7); }, "abcdef"},
        {"erase inside", [](MemoryBuffer& b) { b.Erase(1, 2); }, "adef"},
        {"erase past the end", [](MemoryBuffer& b) { b.Erase(4, 100); }, "abcd"},
        {"erase at size", [](MemoryBuffer& b) { b.Erase(6, 3); }, "abcdef"},
        {"erase beyond size", [](MemoryBuffer& b) { b.Erase(9, 3); }, "abcdef"},
        {"append own bytes", [](MemoryBuffer& b) { b.Append(b.data + 2, 3); }, "abcdefcde"},
        {"insert own bytes", [](MemoryBuffer& b) { b.Insert(b.data, 2, 1); }, "aabbcdef"},
    };
    for (const Case& c : cases) {
        MemoryBuffer buffer = FromText("abcdef");
        c.edit(buffer);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), buffer.size), c.expected) << c.name;
    }
}

TEST(MemoryBuffer, CopyAndAssignment)
{
    MemoryBuffer source = FromText("abc");
    // Three bytes in a block of 40 show that the copy constructor takes over the capacity as well
    // as the content.
    source.Reserve(40);
    const MemoryBuffer copy(source);
    EXPECT_EQ(copy.capacity, 40u);
    EXPECT_EQ(Bytes(copy), Bytes(source));

    MemoryBuffer target;
    target.Reserve(100);
    target = source;
    EXPECT_EQ(target.capacity, 100u);  // assignment never shrinks
    EXPECT_EQ(Bytes(target), Bytes(source));

    // Through the reference this is a self-assignment, which must not drop the bytes before it has
    // copied them.
    auto& alias = target;
    target = alias;
    EXPECT_EQ(Bytes(target), Bytes(source));

    const MemoryBuffer empty;
    const MemoryBuffer emptyCopy(empty);
    EXPECT_EQ(emptyCopy.data, nullptr);
}

TEST(MemoryBuffer, FieldEncodingIsLittleEndianWithoutPadding)
{
    // The bytes of the three number fields all differ, so a wrong order shows. The numbers are
    // written low byte first, while the eight bytes of Data4 keep their order.
    ctl::GlobalUniqueId id;
    id.Data1 = 0x01020304;
    id.Data2 = 0x0506;
    id.Data3 = 0x0708;
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = static_cast<std::uint8_t>(0x10 + i);
    const MemoryBuffer nested = FromText("xyz");

    struct Case {
        const char* name;
        void (*write)(MemoryBuffer&, const ctl::GlobalUniqueId&, const MemoryBuffer&);
        std::vector<unsigned char> expected;
    };
    // Texts carry their closing NUL, so an empty string is one zero byte, while a nested buffer is
    // preceded by its length in four bytes. For the i32 case, -0x01020304 is 0xFEFDFCFC in two's
    // complement, written as FC FC FD FE. The chained case shows that no gap is left between a
    // one-byte and a two-byte value.
    const Case cases[] = {
        {"char", [](auto& b, auto&, auto&) { b << 'A'; }, {0x41}},
        {"bool", [](auto& b, auto&, auto&) { b << true << false; }, {1, 0}},
        {"u8", [](auto& b, auto&, auto&) { b << std::uint8_t{0xFE}; }, {0xFE}},
        {"i16", [](auto& b, auto&, auto&) { b << std::int16_t{-2}; }, {0xFE, 0xFF}},
        {"u16", [](auto& b, auto&, auto&) { b << std::uint16_t{0x1234}; }, {0x34, 0x12}},
        {"u32 one", [](auto& b, auto&, auto&) { b << std::uint32_t{1}; }, {1, 0, 0, 0}},
        {"i32", [](auto& b, auto&, auto&) { b << std::int32_t{-0x01020304}; }, {0xFC, 0xFC, 0xFD, 0xFE}},
        {"f64", [](auto& b, auto&, auto&) { b << 1.0; }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"ole date", [](auto& b, auto&, auto&) { b << 36526.5; },
         {0x00, 0x00, 0x00, 0x00, 0xD0, 0xD5, 0xE1, 0x40}},
        {"text", [](auto& b, auto&, auto&) { b << "hi"; }, {'h', 'i', 0}},
        {"string", [](auto& b, auto&, auto&) { b << ctl::String("ok"); }, {'o', 'k', 0}},
        {"empty string", [](auto& b, auto&, auto&) { b << ctl::String(); }, {0}},
        {"guid", [](auto& b, auto& g, auto&) { b << g; },
         {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}},
        {"nested", [](auto& b, auto&, auto& n) { b << n; }, {3, 0, 0, 0, 'x', 'y', 'z'}},
        {"nested empty", [](auto& b, auto&, auto&) { b << MemoryBuffer(); }, {0, 0, 0, 0}},
        {"chained", [](auto& b, auto&, auto&) { b << std::uint8_t{1} << std::uint16_t{2} << "a"; },
         {1, 2, 0, 'a', 0}},
    };
    for (const Case& c : cases) {
        MemoryBuffer buffer;
        c.write(buffer, id, nested);
        EXPECT_EQ(Bytes(buffer), c.expected) << c.name;
    }
}

TEST(MemoryBuffer, HexDumpLines)
{
    MemoryBuffer buffer;
    // Seventeen bytes, from 'A' and 0x43 up to 0x70, fill one line of sixteen and start a second.
    // The dump is added after the text already there, and the short line is padded so that its
    // text column stays in place.
    for (int i = 0; i < 17; ++i)
        buffer << static_cast<unsigned char>(i == 0 ? 'A' : 0x40 + i * 3);
    ctl::String dump("before|");
    buffer.HexDump(dump);
    EXPECT_EQ(dump,
              "before|"
              "\t000000  41 43 46 49 4C 4F 52 55  58 5B 5E 61 64 67 6A 6D  ACFILORUX[^adgjm\r\n"
              "\t000010  70                                                p");

    // These values sit on both sides of the printable range: 0x20 and 0x7E appear as themselves,
    // while 0x1F and 0x7F become dots.
    const unsigned char controls[] = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0xFF};
    ctl::String shortDump;
    MemoryBuffer(controls, sizeof controls).HexDump(shortDump);
    EXPECT_EQ(shortDump, "\t000000  00 1F 20 7E 7F FF                                 .. ~..");

    // Six bytes and ten make exactly one full line, which ends in a line break although nothing
    // follows. The six-byte dump above has none.
    MemoryBuffer sixteen(controls, 6);
    sixteen.Append("0123456789", 10);
    ctl::String fullDump;
    sixteen.HexDump(fullDump);
    EXPECT_EQ(fullDump, "\t000000  00 1F 20 7E 7F FF 30 31  32 33 34 35 36 37 38 39  .. ~..0123456789\r\n");

    ctl::String nothing("kept");
    MemoryBuffer().HexDump(nothing);
    EXPECT_EQ(nothing, "kept");
}
