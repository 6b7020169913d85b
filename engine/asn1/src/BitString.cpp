/*
 * Stores a bit count with its octets and keeps every stored bit past the count at zero. SetSize is
 * the central step: it applies the constraint, grows the storage and clears the tail, and
 * SetConstraints runs it again under the new bounds. The storage never shrinks there, so bitCount_
 * tells the size of the value and octets_.size may be larger.
 */
#include "x691/BitString.h"

#include <cstring>

#include "x691/Stream.h"

namespace x691 {

namespace {

std::uint32_t OctetsForBits(std::uint32_t bits)
{
    // The sum is made in 64 bits because adding 7 could wrap in 32. 9 bits need 2 octets;
    // 0xFFFFFFFF bits need 0x20000000.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(bits) + 7) / 8);
}

}  // namespace

BitString::BitString(std::uint32_t bitCount, const std::uint8_t* octets)
    : ASNConstrainedType(3, Universal), bitCount_(bitCount)
{
    const std::uint32_t n = OctetsForBits(bitCount);
    if (octets)
        octets_.Append(octets, n);
    else
        SetSize(bitCount);
    // Given octets may carry set bits after the last counted one; these are cleared here.
    ClearBitsFrom(bitCount_);
}

BitString::BitString(unsigned tagNumber, int tagClass, std::uint32_t bitCount)
    : ASNConstrainedType(tagNumber, tagClass)
{
    SetSize(bitCount);
}

void BitString::ClearBitsFrom(std::uint32_t index)
{
    for (std::uint32_t octet = index / 8; octet < octets_.size; ++octet) {
        // The octet that index falls into keeps its leading bits: index 10 keeps two bits of octet
        // 1, mask 0xC0. At a multiple of 8 the whole octet is cleared.
        if (octet == index / 8 && index % 8 != 0)
            octets_.data[octet] &= static_cast<std::uint8_t>(0xFF << (8 - index % 8));
        else
            octets_.data[octet] = 0;
    }
}

void BitString::SetSize(std::uint32_t n)
{
    // Sizes outside the root of an extensible constraint are coded as
    // extensions, so only a constraint without "..." limits the size.
    if (constraintType_ != Unconstrained && constraintType_ != ExtendableConstraint) {
        // With SIZE (4..8), 2 becomes 4 and 12 becomes 8. A partial constraint has no upper bound
        // to apply.
        if (n < SizeLowerBound())
            n = SizeLowerBound();
        else if (constraintType_ != PartiallyConstrained && n > static_cast<std::uint32_t>(upperBound_))
            n = static_cast<std::uint32_t>(upperBound_);
    }
    bitCount_ = n;
    const std::uint32_t needed = OctetsForBits(n);
    if (needed > octets_.size) {
        const std::uint32_t old = octets_.size;
        octets_.Reserve(needed);
        std::memset(octets_.data + old, 0, needed - old);
        octets_.size = needed;
    }
    // Clearing the tail means that a later growth within the same storage exposes zeros, not old
    // bits.
    ClearBitsFrom(n);
}

bool BitString::GetBit(std::uint32_t index) const
{
    if (index >= bitCount_ || index / 8 >= octets_.size)
        return false;
    // Bit 0 is the top bit of its octet: index 10 is read from octet 1 with a shift of 5.
    return (octets_.data[index / 8] >> (7 - index % 8)) & 1;
}

void BitString::SetBit(std::uint32_t index, bool bit)
{
    if (index >= bitCount_ || index / 8 >= octets_.size)
        return;
    const auto mask = static_cast<std::uint8_t>(0x80 >> (index % 8));
    if (bit)
        octets_.data[index / 8] |= mask;
    else
        octets_.data[index / 8] &= static_cast<std::uint8_t>(~mask);
}

void BitString::SetConstraints(int type, int lower, int upper)
{
    ASNConstrainedType::SetConstraints(type, lower, upper);
    SetSize(bitCount_);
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
    // The extra octet is the BER count of unused bits, so 12 bits give 1 + 2 = 3.
    return 1 + OctetsForBits(bitCount_);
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
        // At the first difference a set bit sorts after a clear one.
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
