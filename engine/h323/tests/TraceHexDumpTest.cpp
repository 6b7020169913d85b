/*
 * Runs TraceHexDump over a table of octet strings and indents and compares the whole text, line
 * ends and padding included. The rows go from an empty buffer over short lines to a full line and
 * one that spills into a second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h323trace/TraceHexDump.h"

namespace h323::testing {
namespace {

TEST(TraceHexDump, LinesOfSixteenOctetsWithTheCharacterColumnAligned)
{
    // Sixteen octets, 30 to 3F, fill one line exactly; the row that adds a blank gets a second
    // line with just 20.
    const std::string thirtyToThreeF = "0123456789:;<=>?";
    const struct {
        std::string octets;
        int indent;
        const char* text;
    } cases[] = {
        {"", 5, "\r\n\r\n"},
        {std::string("A B"), 2, "\r\n  41 20 42                                           A.B\r\n"},
        {std::string("A\0~", 3), 5, "\r\n     41 00 7E                                           A.~\r\n"},
        {thirtyToThreeF, 2,
         "\r\n  30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F   0123456789:;<=>?\r\n\r\n"},
        {thirtyToThreeF + " ", 0,
         "\r\n30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F   0123456789:;<=>?\r\n"
         "20                                                 .\r\n"},
        {std::string("\x7F\x80\xFF\t", 4), 1,
         "\r\n 7F 80 FF 09                                        ....\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with other text, so a dump that appended instead of replacing would fail even on
        // the empty row.
        ctl::String text = "replaced";
        TraceHexDump(text, ctl::MemoryBuffer(c.octets.data(), static_cast<std::uint32_t>(c.octets.size())),
                     c.indent);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace h323::testing
