/*
 * Renders a buffer as rows of up to 16 octets, hex beside printable characters, replacing whatever
 * the output held.
 */
#include "h323trace/TraceHexDump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace h323 {

void TraceHexDump(ctl::String& output, ctl::MemoryBuffer buffer, int indent)
{
    output = "\r\n";
    for (std::uint32_t line = 0; line < buffer.size; line += 16) {
        const std::uint32_t count = std::min<std::uint32_t>(16, buffer.size - line);
        ctl::String hex;
        ctl::String text;
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char octet = buffer.data[line + i];
            char cell[4];
            std::snprintf(cell, sizeof cell, "%02X ", octet);
            hex += cell;
            if (i == 7)
                hex += ' ';
            text += std::isgraph(octet) ? static_cast<char>(octet) : '.';
        }
        output.append(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ');
        // A full row's hex takes 16 * 3 characters plus the gap after the eighth octet, 49 in all;
        // padding a short row keeps its text aligned.
        if (count < 16)
            hex.resize(49, ' ');
        output += hex;
        output += "  ";
        output += text;
        if (count == 16)
            output += "\r\n";
    }
    // Ends a short last row; after a full one, or with an empty buffer, it adds a blank line.
    output += "\r\n";
}

}  // namespace h323
