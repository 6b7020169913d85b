/*
 * Turns a double into the contents octets of an ASN.1 REAL and back. Encode and Decode hand the
 * object to the stream; the PER stream then calls EncodeContents or DecodeContents and carries the
 * octets behind a length of its own. Both work on value_ alone, and the decoder accepts more forms
 * than the encoder writes: bases 8 and 16, a scale factor, long exponents and decimal text. A
 * failed DecodeContents leaves value_ as it was.
 */
#include "x691/Real.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "x691/Stream.h"

namespace x691 {

Real::Real(double value) : ASNType(9, Universal, false), value_(value) {}

ctl::String Real::GetTypeName() const
{
    return "Real";
}

void Real::Print(ctl::String& output) const
{
    output.Format("%g", value_);
}

// Runs the real encoder into a scratch buffer, so the length cannot drift from what EncodeContents
// writes.
std::uint32_t Real::GetDataLength() const
{
    ctl::MemoryBuffer contents;
    EncodeContents(contents);
    return contents.size;
}

ASNType* Real::Clone() const
{
    return new Real(*this);
}

int Real::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Real*>(&other);
    if (!that)
        return CompareKinds(other);
    if (value_ == that->value_)
        return 0;
    return value_ > that->value_ ? 1 : -1;
}

bool Real::Decode(Stream& stream)
{
    return stream.DecodeReal(*this);
}

void Real::Encode(Stream& stream)
{
    stream.EncodeReal(*this);
}

// X.690 8.5 in its DER form: zero has no octets; the special values one octet;
// any other value the binary form with base 2, an odd mantissa and the fewest
// exponent octets.
void Real::EncodeContents(ctl::MemoryBuffer& buffer) const
{
    if (std::isnan(value_)) {
        buffer << static_cast<unsigned char>(0x42);
        return;
    }
    if (std::isinf(value_)) {
        buffer << static_cast<unsigned char>(value_ > 0 ? 0x40 : 0x41);
        return;
    }
    // Negative zero also compares equal to 0, so only the sign bit tells it apart.
    if (value_ == 0) {
        if (std::signbit(value_))
            buffer << static_cast<unsigned char>(0x43);
        return;
    }
    // Scales the fraction to a 53-bit integer, which loses nothing, then moves trailing zero bits
    // into the exponent. For 10.0, frexp gives 0.625 and 4; the mantissa 5 x 2^50 with exponent
    // -49 becomes 5 with exponent 1, written as 80 01 05. Zero must be gone by now, or the loop
    // would not end.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value_), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    const unsigned exponentOctets = (exponent >= -128 && exponent <= 127) ? 1 : 2;
    buffer << static_cast<unsigned char>(0x80 | (value_ < 0 ? 0x40 : 0) | (exponentOctets - 1));
    // High octet first, in two's complement: -200 goes out as FF 38.
    for (unsigned i = exponentOctets; i-- > 0;)
        buffer << static_cast<unsigned char>(static_cast<unsigned>(exponent) >> (8 * i));
    unsigned mantissaOctets = 1;
    while (mantissaOctets < 8 && (mantissa >> (8 * mantissaOctets)) != 0)
        ++mantissaOctets;
    for (unsigned i = mantissaOctets; i-- > 0;)
        buffer << static_cast<unsigned char>(mantissa >> (8 * i));
}

bool Real::DecodeContents(const std::uint8_t* octets, std::uint32_t n)
{
    if (n == 0) {
        value_ = 0;
        return true;
    }
    const std::uint8_t first = octets[0];
    if (first & 0x80) {
        static const int kBaseBits[] = {1, 3, 4, 0};
        const int baseBits = kBaseBits[(first >> 4) & 3];
        if (baseBits == 0)
            return false;
        const int scale = (first >> 2) & 3;
        std::uint32_t at = 1;
        std::uint32_t exponentOctets = (first & 3) + 1;
        // A length code of 3 means the next octet holds the number of exponent octets.
        if ((first & 3) == 3) {
            if (n < 2)
                return false;
            exponentOctets = octets[1];
            at = 2;
        }
        // Exponents beyond 32 bits have no double anyway.
        if (exponentOctets < 1 || exponentOctets > 4 || n < at + exponentOctets)
            return false;
        // Only the first octet carries the sign; FF 38 gives -1 x 256 + 56 = -200.
        std::int64_t exponent = static_cast<std::int8_t>(octets[at]);
        for (std::uint32_t i = 1; i < exponentOctets; ++i)
            exponent = exponent * 256 + octets[at + i];
        at += exponentOctets;
        double mantissa = 0;
        for (; at < n; ++at)
            mantissa = mantissa * 256 + octets[at];
        // The clamp keeps the cast to int in range; its limits lie far outside what a double can
        // hold.
        const double magnitude =
            std::ldexp(mantissa, static_cast<int>(std::clamp<std::int64_t>(exponent * baseBits + scale, -100000, 100000)));
        value_ = (first & 0x40) ? -magnitude : magnitude;
        return true;
    }
    if (first & 0x40) {
        if (n != 1 || first > 0x43)
            return false;
        // In the order of the codes 0x40 to 0x43 that EncodeContents writes.
        static const double kSpecial[] = {HUGE_VAL, -HUGE_VAL, std::nan(""), -0.0};
        value_ = kSpecial[first & 3];
        return true;
    }
    // Decimal forms of ISO 6093 (NR1, NR2, NR3), with "," as a decimal mark.
    const int form = first & 0x3F;
    if (form < 1 || form > 3)
        return false;
    std::string text(reinterpret_cast<const char*>(octets + 1), n - 1);
    for (char& c : text)
        if (c == ',')
            c = '.';
    // strtod would also take words such as "inf" and hexadecimal, so the characters are checked
    // first.
    if (text.find_first_not_of(" +-.0123456789Ee") != std::string::npos || text.find_first_of("0123456789") == std::string::npos)
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (!end || *end != '\0')
        return false;
    value_ = parsed;
    return true;
}

}  // namespace x691
