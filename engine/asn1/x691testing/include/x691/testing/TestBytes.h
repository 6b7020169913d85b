/*
 * Turns spaced hex text into octets and back, and copies the octets a PERStream holds, so that
 * tests can compare encodings as readable text.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "x691/ASNType.h"
#include "x691/PERStream.h"

namespace x691::testing {

using Bytes = std::vector<std::uint8_t>;

// "01 2C" -> {0x01, 0x2C}.
inline Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream in(text);
    std::string octet;
    // std::stoul throws on a word that does not start as hex, and the cast keeps the low eight
    // bits.
    while (in >> octet)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(octet, nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const Bytes& bytes)
{
    std::string text;
    static const char kDigits[] = "0123456789ABCDEF";
    for (const auto b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

inline Bytes Contents(const PERStream& stream)
{
    return Bytes(stream.data, stream.data + stream.size);
}

}  // namespace x691::testing
