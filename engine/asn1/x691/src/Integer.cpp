/*
 * Holds a 32-bit integer whose bits are read as signed or unsigned depending on its range.
 * Clamping, printing, length and comparison each ask IsSigned() first, as the same bits mean -1 in
 * one reading and 4294967295 in the other.
 */
#include "x691/Integer.h"

#include <climits>

#include "OctetCounts.h"
#include "x691/Stream.h"

namespace x691 {

// Expects a value already known to be out of range, since one inside would become the upper bound.
// With the range 1 to 10, 0 gives 1 and 20 gives 10.
void Integer::Clamp(int v)
{
    if (IsSigned()) {
        value_ = v < lowerBound_ ? lowerBound_ : upperBound_;
        return;
    }
    // A range reaching above 2147483647 holds unsigned bit patterns.
    const auto lower = static_cast<std::uint32_t>(lowerBound_);
    // With the range 10 to 3000000000, 5 gives 10, while -1 reads as 4294967295 and gives the
    // upper bound.
    value_ = static_cast<std::uint32_t>(v) < lower ? lowerBound_ : upperBound_;
}

ctl::String Integer::GetTypeName() const
{
    return "Integer";
}

void Integer::Print(ctl::String& output) const
{
    if (IsSigned())
        output.Format("%d", value_);
    else
        output.Format("%u", static_cast<unsigned>(value_));
}

std::uint32_t Integer::GetDataLength() const
{
    // An unsigned value from 2^31 on needs a leading 0 octet to stay positive.
    if (!IsSigned() && value_ < 0)
        return 5;
    return SignedOctets(value_);
}

ASNType* Integer::Clone() const
{
    return new Integer(*this);
}

int Integer::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Integer*>(&other);
    if (!that)
        return CompareKinds(other);
    // The signedness of this object decides how both values are read.
    if (IsSigned())
        return value_ < that->value_ ? -1 : (value_ > that->value_ ? 1 : 0);
    const auto a = static_cast<std::uint32_t>(value_);
    const auto b = static_cast<std::uint32_t>(that->value_);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool Integer::Decode(Stream& stream)
{
    return stream.DecodeInteger(*this);
}

void Integer::Encode(Stream& stream)
{
    stream.EncodeInteger(*this);
}

}  // namespace x691
