/*
 * Keeps bits packed eight to a byte, lowest bit first: bit 10 is bit 2 of byte 1. An index at or
 * past the bit count reads as false and writes nothing.
 */
#include "ctl/BitArray.h"

namespace ctl {

void BitArray::Resize(std::uint32_t n)
{
    if (n == 0)
        return;
    if (!bytes_.empty() && 8ull * bytes_.size() >= n)
        return;
    // Old bytes are kept and the new ones are zero.
    bytes_.resize(n / 8 + 1, 0);
    bits_ = n;
}

bool BitArray::Test(std::uint32_t i) const
{
    return i < bits_ && (bytes_[i / 8] >> (i % 8)) & 1;
}

void BitArray::Set(int flag, std::uint32_t i)
{
    if (i >= bits_)
        return;
    const auto mask = static_cast<std::uint8_t>(1u << (i % 8));
    if (flag == 1)
        bytes_[i / 8] |= mask;
    else
        bytes_[i / 8] &= static_cast<std::uint8_t>(~mask);
}

}  // namespace ctl
