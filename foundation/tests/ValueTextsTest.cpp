/*
 * These tests hold the value helpers to exact results: Base64 text, the text form of identifiers,
 * string helpers, and date conversions. Most expected values are written out by hand, and round
 * trips add the lengths between them. Buffer sizes are tried on both sides of the limit, where a
 * refused call has to leave its target alone. The last test changes the time zone of the whole
 * process and leaves it so.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ctl/Base64.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "ctl/Time.h"

namespace {

// The values wrap at 256: Counting(300) holds 0 to 255 and then 0 to 43.
ctl::MemoryBuffer Counting(int n)
{
    ctl::MemoryBuffer bytes;
    for (int i = 0; i < n; ++i)
        bytes << static_cast<unsigned char>(i);
    return bytes;
}

std::vector<unsigned char> Decoded(const std::string& text)
{
    ctl::MemoryBuffer bytes;
    ctl::Base64::Decode(ctl::String(text), bytes);
    return {bytes.data, bytes.data + bytes.size};
}

}  // namespace

TEST(Base64, EncodesWithALineBreakEvery76Characters)
{
    ctl::String text;
    EXPECT_EQ(ctl::Base64::Encode(ctl::MemoryBuffer("abc", 3), text), 4u);
    EXPECT_EQ(text, "YWJj");
    // The same string is used again: a result replaces the old text and is not appended to it.
    ctl::Base64::Encode(ctl::MemoryBuffer("a", 1), text);
    EXPECT_EQ(text, "YQ==");
    ctl::Base64::Encode(ctl::MemoryBuffer("ab", 2), text);
    EXPECT_EQ(text, "YWI=");

    ctl::Base64::Encode(Counting(57), text);
    // 57 bytes are 19 groups of three, so 76 characters; the line break follows a full line even
    // at the very end, which gives 78.
    ASSERT_EQ(text.size(), 78u);
    EXPECT_EQ(text.substr(76), "\r\n");
    ctl::Base64::Encode(Counting(58), text);
    // One byte more adds a group of four behind the break: 76 + 2 + 4 = 82. The short last line
    // gets no break.
    ASSERT_EQ(text.size(), 82u);
    EXPECT_EQ(text.substr(76, 2), "\r\n");
    EXPECT_EQ(text.substr(80), "==");

    ctl::String untouched("kept");
    // Empty input returns 0 and does not clear the target.
    EXPECT_EQ(ctl::Base64::Encode(ctl::MemoryBuffer(), untouched), 0u);
    EXPECT_EQ(untouched, "kept");

    char area[12] = {};
    EXPECT_EQ(ctl::Base64::Encode("abcdef", 6, area, 11), 0u);  // needs 8 + 4
    EXPECT_EQ(area[0], 0);
    // The result counts the 8 characters of text and not the 4 spare ones the area must have.
    EXPECT_EQ(ctl::Base64::Encode("abcdef", 6, area, 12), 8u);
}

TEST(Base64, RoundTripsEveryLength)
{
    // Up to 300 covers each remainder of division by three and several line breaks, since 300
    // bytes make 400 characters.
    for (int n = 1; n <= 300; ++n) {
        const ctl::MemoryBuffer bytes = Counting(n);
        ctl::String text;
        ctl::Base64::Encode(bytes, text);
        ctl::MemoryBuffer back;
        ASSERT_EQ(ctl::Base64::Decode(text, back), static_cast<std::size_t>(n));
        ASSERT_EQ(std::memcmp(back.data, bytes.data, bytes.size), 0) << n;
    }
}

TEST(Base64, DecodingIsDefinedForForeignAndIncompleteInput)
{
    struct Case {
        std::string text;
        std::vector<unsigned char> bytes;
    };
    // In "YW=jYWJj" the letters stand for 24, 22 and 35, and '=' gives 0. The first group is
    // therefore 0x61, 0x60 and 0x23, that is 'a', 0x60 and '#'. Characters outside the alphabet
    // are skipped and do not count towards a group.
    const Case cases[] = {
        {"YWJj", {'a', 'b', 'c'}},
        {"Y W\r\nJ\tj\x80\xFF", {'a', 'b', 'c'}},
        {"YQ==", {'a'}},
        {"YWI=", {'a', 'b'}},
        {"YWJjZA", {'a', 'b', 'c', 'd'}},   // 2 characters left: one byte
        {"YWJjZGU", {'a', 'b', 'c', 'd', 'e'}},
        {"YWJjZ", {'a', 'b', 'c'}},          // a single character holds no byte
        {"Y", {}},
        {"", {}},
        {"!!!", {}},
        {"====", {0}},                       // the last group always gives its first byte
        {"YW=jYWJj", {'a', 0x60, '#', 'a', 'b', 'c'}},  // '=' before the last group is zero bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;

    unsigned char area[8];
    EXPECT_EQ(ctl::Base64::Decode("YWJjYWJj", 8, area, 9), 0u);  // needs 6 + 4
    EXPECT_EQ(ctl::Base64::Decode("YWJjYWJj", 8, area, 10), 6u);
}

TEST(GlobalUniqueId, TextForm)
{
    ctl::GlobalUniqueId id;
    id.Data1 = 1;
    ctl::String text;
    ASSERT_TRUE(id.ToString(text));
    EXPECT_EQ(text, "00000001-0000-0000-0000-000000000000");

    id.Data1 = 0x89ABCDEF;
    id.Data2 = 0x0123;
    id.Data3 = 0x4567;
    // The first three fields are printed as numbers, highest digit first. These eight bytes are
    // printed in memory order, two before the last dash and six after it.
    const unsigned char data4[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::memcpy(id.Data4, data4, 8);
    text = id;
    EXPECT_EQ(text, "89ABCDEF-0123-4567-FEDC-BA9876543210");

    char area[40] = {};
    // The text has 36 characters and an ending zero. The size must be exactly 37: one less and one
    // more are both refused, and the area stays untouched.
    EXPECT_FALSE(id.ToString(area, 36));
    EXPECT_FALSE(id.ToString(area, 38));
    EXPECT_EQ(area[0], 0);
    EXPECT_TRUE(id.ToString(area, 37));
    EXPECT_STREQ(area, "89ABCDEF-0123-4567-FEDC-BA9876543210");

    ctl::GlobalUniqueId parsed;
    parsed.FromString("89abcdef-0123-4567-fedc-ba9876543210");
    EXPECT_EQ(parsed, id);
    // The four separator positions are skipped without a look at what stands there.
    parsed.FromString("89abcdefX0123Y4567ZfedcWba9876543210");
    EXPECT_EQ(parsed, id);

    const ctl::GlobalUniqueId before = parsed;
    // 35 characters, 37 characters and a null pointer each leave the identifier as it was; the
    // length alone decides here.
    parsed.FromString("00000000-0000-0000-0000-00000000000");
    parsed.FromString("00000000-0000-0000-0000-0000000000000");
    parsed.FromString(static_cast<const char*>(nullptr));
    EXPECT_EQ(parsed, before);

    // With the right length, a character that is no hex digit counts as zero, so "zz000001" reads
    // as 1.
    parsed.FromString("zz000001-0000-0000-0000-00000000000g");
    ctl::GlobalUniqueId one;
    one.Data1 = 1;
    EXPECT_EQ(parsed, one);
}

TEST(String, Helpers)
{
    EXPECT_EQ(ctl::String("   ").Trim(), "");
    EXPECT_EQ(ctl::String("  a b ").Trim(), "a b");
    // Trim removes spaces alone: the tab in front stops it at once, and at the end it stops at the
    // line feed.
    EXPECT_EQ(ctl::String("\t a\r\n ").Trim(), "\t a\r\n");
    EXPECT_EQ(ctl::String("MiXeD 1").ToLower(), "mixed 1");

    const ctl::String absent(static_cast<const char*>(nullptr));
    EXPECT_EQ(absent, "");
    ctl::String assigned("x");
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned, "");

    const std::string longText(1000, 'q');
    // The result has 1003 characters, so formatting must not depend on a small fixed buffer.
    EXPECT_EQ(ctl::String().Format("%s|%d", longText.c_str(), 42), longText + "|42");
    EXPECT_EQ(ctl::String("old").Format("%s", ""), "");
}

TEST(Time, OleDatesAndLocalTime)
{
    struct Case {
        ctl::SYSTEMTIME time;
        double date;
    };
    // The third value is the day of the week, with Sunday as 0. For dates before 30 December 1899
    // the whole part counts days backwards but the fraction still runs forward: -1.25 is one day
    // earlier, at 6 in the morning.
    const Case cases[] = {
        {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},
        {{2000, 1, 6, 1, 12, 0, 0, 0}, 36526.5},
        {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25},
        {{2024, 2, 4, 29, 23, 59, 59, 0}, 45351.0 + 86399.0 / 86400},
    };
    for (const Case& c : cases) {
        double date = 0;
        ASSERT_TRUE(ctl::SystemTimeToVariantTime(c.time, date));
        EXPECT_DOUBLE_EQ(date, c.date);
        ctl::SYSTEMTIME back;
        // Converts the expected number and not the one just computed, so the two directions are
        // tested apart from each other.
        ASSERT_TRUE(ctl::VariantTimeToSystemTime(c.date, back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wMinute, c.time.wMinute);
        EXPECT_EQ(back.wSecond, c.time.wSecond);
    }
    // 29 February does not exist in 2023, and a day number of 1e12 lies far beyond the calendar;
    // both are refused.
    ctl::SYSTEMTIME invalid{2023, 2, 0, 29, 0, 0, 0, 0};
    double date = 0;
    EXPECT_FALSE(ctl::SystemTimeToVariantTime(invalid, date));
    EXPECT_FALSE(ctl::VariantTimeToSystemTime(1e12, invalid));

    // Central European time in winter: one hour ahead of UTC, milliseconds lost.
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // 23:30 on Sunday, 31 December 2000, plus one hour is 00:30 on Monday, 1 January 2001, so
    // hour, day, weekday, month and year all have to carry over.
    ctl::Time time(ctl::SYSTEMTIME{2000, 12, 0, 31, 23, 30, 15, 500});
    time.ToLocal();
    EXPECT_EQ(time.wYear, 2001);
    EXPECT_EQ(time.wMonth, 1);
    EXPECT_EQ(time.wDay, 1);
    EXPECT_EQ(time.wDayOfWeek, 1);
    EXPECT_EQ(time.wHour, 0);
    EXPECT_EQ(time.wMinute, 30);
    EXPECT_EQ(time.wSecond, 15);
    EXPECT_EQ(time.wMilliseconds, 0);
}
