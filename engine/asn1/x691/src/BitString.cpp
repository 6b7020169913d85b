/*
 * Stores a bit string as a bit count and the octets that hold the bits, and prints and compares it
 * bit by bit. BitOctets owns the storage and moves to a larger heap block through Grow; BitString
 * keeps the count and derives the number of octets from it.
 */
#include "x691/BitString.h"

#include <cstring>

#include "x691/Stream.h"

namespace x691 {

BitOctets::BitOctets(const BitOctets& other)
{
    Assign(other.Data(), other.size_);
}

BitOctets& BitOctets::operator=(const BitOctets& other)
{
    if (this != &other)
        Assign(other.Data(), other.size_);
    return *this;
}

// Needs n to be at least the current size. The old octets are copied before heap_ is replaced,
// because Data() may point into the block that the move frees. The octets added are zero, as
// make_unique clears the array.
void BitOctets::Grow(std::uint32_t n)
{
    auto block = std::make_unique<std::uint8_t[]>(n);
    std::memcpy(block.get(), Data(), size_);
    heap_ = std::move(block);
    capacity_ = n;
    size_ = n;
}

void BitOctets::Assign(const std::uint8_t* octets, std::uint32_t n)
{
    // With the size at 0, growing copies none of the old octets, which are overwritten anyway. The
    // source must therefore not lie in this object's own block.
    size_ = 0;
    Resize(n);
    if (n != 0)
        std::memcpy(Data(), octets, n);
}

void BitString::Fill(std::uint32_t bitCount, const std::uint8_t* octets)
{
    bitCount_ = bitCount;
    if (octets)
        octets_.Assign(octets, BitString::OctetsForBits(bitCount));
    else
        SetSize(bitCount);
    ClearBitsFrom(bitCount_);
}


ctl::String BitString::GetTypeName() const
{
    return "Bit String";
}

void BitString::Print(ctl::String& output) const
{
    for (std::uint32_t i = 0; i < bitCount_; ++i)
        output += GetBit(i) ? '1' : '0';
}

std::uint32_t BitString::GetDataLength() const
{
    // BER puts one octet with the number of unused bits before the bits: 10 bits give 1 + 2 = 3.
    return 1 + BitString::OctetsForBits(bitCount_);
}

ASNType* BitString::Clone() const
{
    return new BitString(*this);
}

int BitString::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const BitString*>(&other);
    if (!that)
        return CompareKinds(other);
    const std::uint32_t common = std::min(bitCount_, that->bitCount_);
    for (std::uint32_t i = 0; i < common; ++i) {
        const bool a = GetBit(i);
        const bool b = that->GetBit(i);
        if (a != b)
            return a ? 1 : -1;
    }
    if (bitCount_ == that->bitCount_)
        return 0;
    return bitCount_ < that->bitCount_ ? -1 : 1;
}

bool BitString::Decode(Stream& stream)
{
    return stream.DecodeBitString(*this);
}

void BitString::Encode(Stream& stream)
{
    stream.EncodeBitString(*this);
}

}  // namespace x691
