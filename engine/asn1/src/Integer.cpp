/*
 * Holds a 32-bit value whose bit pattern is read as signed or unsigned, depending on the
 * constraint. IsSigned makes that choice, and SetValue, Print and Compare follow it. SetValue
 * moves a value outside the bounds to the nearer one, and SetConstraints sends the current value
 * through it again.
 */
#include "x691/Integer.h"

#include <climits>

#include "OctetCounts.h"
#include "x691/Stream.h"

namespace x691 {

Integer::Integer() : ASNConstrainedType(2, Universal) {}

Integer::Integer(unsigned tagNumber, int tagClass) : ASNConstrainedType(tagNumber, tagClass) {}

bool Integer::IsSigned() const
{
    // A lower bound of 0 with the upper bound 4294967295, stored as -1, makes the value unsigned;
    // 0 to 100 stays signed.
    return constraintType_ == Unconstrained || lowerBound_ < 0 ||
           static_cast<std::uint32_t>(upperBound_) <= static_cast<std::uint32_t>(INT_MAX);
}

void Integer::SetValue(int v)
{
    value_ = v;
    // Values outside the root of an extensible constraint are coded as
    // extensions, so only a constraint without "..." limits the value.
    if (constraintType_ == Unconstrained || constraintType_ == ExtendableConstraint ||
        InBounds(static_cast<std::uint32_t>(v)))
        return;
    if (IsSigned()) {
        // InBounds has already failed, so a value not below the lower bound lies above the upper
        // one: for 1 to 100, 0 becomes 1 and 500 becomes 100.
        value_ = v < lowerBound_ ? lowerBound_ : upperBound_;
        return;
    }
    // A range reaching above 2147483647 holds unsigned bit patterns.
    const auto lower = static_cast<std::uint32_t>(lowerBound_);
    value_ = static_cast<std::uint32_t>(v) < lower ? lowerBound_ : upperBound_;
}

void Integer::SetConstraints(int type, int lower, int upper)
{
    ASNConstrainedType::SetConstraints(type, lower, upper);
    if (type != Unconstrained)
        SetValue(value_);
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
    // This object's constraint decides for both values. The pattern 0xFFFFFFFF sorts before 1 when
    // signed and after it when unsigned.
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
