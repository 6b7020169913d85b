#pragma once

#include <cstdint>

namespace x691 {

// Most octets one subidentifier takes (a 64-bit number in groups of 7 bits).
constexpr unsigned kMaxSubidentifierOctets = 10;

// Writes one X.690 subidentifier at out: base 128, most significant group
// first, bit 8 set on every octet but the last. Returns the octets written.
inline unsigned PutSubidentifier(std::uint8_t* out, std::uint64_t value)
{
    unsigned groups = 1;
    while (groups < kMaxSubidentifierOctets && (value >> (7 * groups)) != 0)
        ++groups;
    for (unsigned i = groups; i-- > 0;) {
        const auto group = static_cast<std::uint8_t>((value >> (7 * i)) & 0x7F);
        *out++ = static_cast<std::uint8_t>(i > 0 ? group | 0x80 : group);
    }
    return groups;
}

}  // namespace x691
