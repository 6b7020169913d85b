/*
 * Converts bytes to Base64 text and back. The pointer overloads do the work in areas that the
 * caller supplies and return the count written, or 0 when the area is smaller than the matching
 * capacity method asks. The overloads on MemoryBuffer and String size an area with that same
 * method, then set its length to the count. Encoding breaks lines with CR LF; decoding skips
 * characters outside the alphabet, so it reads text with or without breaks.
 */
#include "ctl/Base64.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace ctl {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t LineInputBytes = 57;  // 76 characters per line

constexpr int NotInAlphabet = -1;
// Kept apart from NotInAlphabet because '=' takes a place in its group of four, while other
// foreign characters are skipped.
constexpr int Padding = -2;

constexpr std::array<signed char, 256> MakeDecodeTable()
{
    std::array<signed char, 256> table{};
    // Zero is the value of 'A', so entries that the alphabet does not reach need NotInAlphabet
    // first.
    for (auto& entry : table)
        entry = NotInAlphabet;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<signed char>(i);
    table['='] = Padding;
    return table;
}

constexpr std::array<signed char, 256> DecodeTable = MakeDecodeTable();

int ValueOf(char c)
{
    return DecodeTable[static_cast<unsigned char>(c)];
}

}  // namespace

std::size_t Base64::EncodedCapacity(std::size_t n)
{
    // Four characters per started group of three, two per full line and 4 to spare: 58 bytes give
    // 80 + 2 + 4 = 86, of which Encode writes 82.
    return 4 * ((n + 2) / 3) + 2 * (n / LineInputBytes) + 4;
}

std::size_t Base64::DecodedCapacity(std::size_t textLength)
{
    // The extra 4 covers an incomplete last group: 7 characters give 3 + 4 = 7 and decode to at
    // most 5 bytes.
    return textLength / 4 * 3 + 4;
}

std::size_t Base64::Encode(const void* bytes, std::size_t n, char* out, std::size_t capacity)
{
    if (n == 0 || !bytes || !out || capacity < EncodedCapacity(n))
        return 0;
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::size_t written = 0;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned group = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
        out[written++] = Alphabet[(group >> 18) & 63];
        out[written++] = Alphabet[(group >> 12) & 63];
        out[written++] = Alphabet[(group >> 6) & 63];
        out[written++] = Alphabet[group & 63];
        // 57 is a multiple of 3, so a line ends where a group ends. Input of exactly 57 bytes also
        // gets the break, which makes 78 characters.
        if ((i + 3) % LineInputBytes == 0) {
            out[written++] = '\r';
            out[written++] = '\n';
        }
    }
    if (n - i == 1) {
        const unsigned group = unsigned{in[i]} << 16;
        out[written++] = Alphabet[(group >> 18) & 63];
        out[written++] = Alphabet[(group >> 12) & 63];
        out[written++] = '=';
        out[written++] = '=';
    } else if (n - i == 2) {
        const unsigned group = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8);
        out[written++] = Alphabet[(group >> 18) & 63];
        out[written++] = Alphabet[(group >> 12) & 63];
        out[written++] = Alphabet[(group >> 6) & 63];
        out[written++] = '=';
    }
    return written;
}

std::size_t Base64::Encode(const MemoryBuffer& bytes, String& text)
{
    if (bytes.size == 0)
        return 0;
    std::string area(EncodedCapacity(bytes.size), '\0');
    const std::size_t written = Encode(bytes.data, bytes.size, area.data(), area.size());
    if (written != 0) {
        area.resize(written);
        text = std::move(area);
    }
    return written;
}

std::size_t Base64::Decode(const char* text, std::size_t length, void* out, std::size_t capacity)
{
    if (!text || !out || capacity < DecodedCapacity(length))
        return 0;

    std::size_t count = 0;  // characters of the alphabet or '='
    for (std::size_t i = 0; i < length; ++i)
        if (ValueOf(text[i]) != NotInAlphabet)
            ++count;
    if (count == 0)
        return 0;
    // Index of the last group's first kept character, padding counted: 8 kept characters give 4,
    // and so do 5.
    const std::size_t lastGroupStart = (count - 1) / 4 * 4;

    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t written = 0;
    int values[4] = {};
    bool padded[4] = {};
    std::size_t taken = 0;  // characters of the current group
    std::size_t seen = 0;   // characters kept so far
    for (std::size_t i = 0; i < length; ++i) {
        const int value = ValueOf(text[i]);
        if (value == NotInAlphabet)
            continue;
        padded[taken] = value == Padding;
        values[taken] = padded[taken] ? 0 : value;
        ++taken;
        ++seen;
        const bool last = seen == count;
        if (taken < 4 && !last)
            continue;

        const unsigned group = (unsigned(values[0]) << 18) | (unsigned(values[1]) << 12) |
                               (unsigned(values[2]) << 6) | unsigned(values[3]);
        const unsigned char decoded[3] = {static_cast<unsigned char>(group >> 16),
                                          static_cast<unsigned char>(group >> 8), static_cast<unsigned char>(group)};
        // Groups before the last give three bytes even if they hold '=', which counts as zero
        // bits. In the last group TQ== yields only the byte 77, and a lone character yields
        // nothing.
        if (seen - taken < lastGroupStart) {
            bytes[written++] = decoded[0];
            bytes[written++] = decoded[1];
            bytes[written++] = decoded[2];
        } else {
            if (taken >= 2)
                bytes[written++] = decoded[0];
            if (taken >= 3 && !padded[2])
                bytes[written++] = decoded[1];
            if (taken == 4 && !padded[3])
                bytes[written++] = decoded[2];
        }
        taken = 0;
        values[1] = values[2] = values[3] = 0;
    }
    return written;
}

std::size_t Base64::Decode(const String& text, MemoryBuffer& bytes)
{
    // Emptied first, so that the buffer counts no old bytes when the length check throws.
    bytes.size = 0;
    const std::size_t capacity = DecodedCapacity(text.size());
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Base64 text too long");
    bytes.Reserve(static_cast<std::uint32_t>(capacity));
    const std::size_t written = Decode(text.data(), text.size(), bytes.data, bytes.capacity);
    bytes.size = static_cast<std::uint32_t>(written);
    return written;
}

}  // namespace ctl
