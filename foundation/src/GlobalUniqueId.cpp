/*
 * Converts an id to and from its 36-character text: hexadecimal fields with dashes at offsets 8,
 * 13, 18 and 23. ToString and Parse rely on the same fixed offsets, so a change to one needs the
 * same change in the other. Writing gives upper case, while reading takes either case.
 */
#include "ctl/GlobalUniqueId.h"

#include <cstring>

#include "ctl/String.h"

namespace ctl {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Fills from the right, lowest four bits first, so short values get leading zeros: 0x2F in 4
// digits gives 002F. It writes no terminator.
void PutHex(char* out, std::uint64_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = HexDigits[value & 0xF];
        value >>= 4;
    }
}

unsigned DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return 0;
}

// Each digit moves the earlier ones up four bits: "1A" gives 1, then 16 + 10 = 26.
std::uint64_t ReadHex(const char* text, int digits)
{
    std::uint64_t value = 0;
    for (int i = 0; i < digits; ++i)
        value = (value << 4) | DigitValue(text[i]);
    return value;
}

// Needs 36 readable characters, so both FromString overloads check the length first.
void Parse(GlobalUniqueId& id, const char* text)
{
    id.Data1 = static_cast<std::uint32_t>(ReadHex(text, 8));
    id.Data2 = static_cast<std::uint16_t>(ReadHex(text + 9, 4));
    id.Data3 = static_cast<std::uint16_t>(ReadHex(text + 14, 4));
    id.Data4[0] = static_cast<std::uint8_t>(ReadHex(text + 19, 2));
    id.Data4[1] = static_cast<std::uint8_t>(ReadHex(text + 21, 2));
    for (int i = 0; i < 6; ++i)
        id.Data4[2 + i] = static_cast<std::uint8_t>(ReadHex(text + 24 + 2 * i, 2));
}

}  // namespace

bool GlobalUniqueId::ToString(char* text, std::size_t size) const
{
    // The size must be exactly 37, text plus terminator; a larger buffer is refused too.
    if (!text || size != TextLength + 1)
        return false;
    PutHex(text, Data1, 8);
    text[8] = '-';
    PutHex(text + 9, Data2, 4);
    text[13] = '-';
    PutHex(text + 14, Data3, 4);
    text[18] = '-';
    PutHex(text + 19, Data4[0], 2);
    PutHex(text + 21, Data4[1], 2);
    text[23] = '-';
    for (int i = 0; i < 6; ++i)
        PutHex(text + 24 + 2 * i, Data4[2 + i], 2);
    text[TextLength] = '\0';
    return true;
}

bool GlobalUniqueId::ToString(String& text) const
{
    char area[TextLength + 1];
    if (!ToString(area, sizeof area))
        return false;
    text.assign(area, TextLength);
    return true;
}

// Null or text of another length leaves the id unchanged.
void GlobalUniqueId::FromString(const char* text)
{
    // Bounded: never looks further than one character past the 36 it needs.
    if (text && ::strnlen(text, TextLength + 1) == TextLength)
        Parse(*this, text);
}

void GlobalUniqueId::FromString(const String& text)
{
    if (text.size() == TextLength)
        Parse(*this, text.data());
}

}  // namespace ctl
