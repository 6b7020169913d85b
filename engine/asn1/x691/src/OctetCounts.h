#pragma once

#include <cstdint>

namespace x691 {

// Fewest octets (1 to 4) that hold v as an unsigned number.
inline unsigned UnsignedOctets(std::uint32_t v)
{
    unsigned octets = 1;
    while (octets < 4 && (v >> (8 * octets)) != 0)
        ++octets;
    return octets;
}

// Fewest octets (1 to 4) that hold v in two's complement with its sign.
inline unsigned SignedOctets(std::int32_t v)
{
    unsigned octets = 1;
    while (octets < 4) {
        const std::int64_t limit = std::int64_t{1} << (8 * octets - 1);
        if (v >= -limit && v < limit)
            break;
        ++octets;
    }
    return octets;
}

}  // namespace x691
