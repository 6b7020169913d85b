#pragma once

#include <climits>
#include <cstdint>

#include "x691/ASNConstrainedType.h"

namespace x691 {

// INTEGER held in 32 bits. A range with a non-negative lower bound that reaches
// above 2147483647 (such as 0..4294967295, upper bound stored as -1) holds its
// values as unsigned bit patterns; every other value is signed.
class Integer : public ASNConstrainedType {
public:
    Integer() : ASNConstrainedType(2, Universal) {}
    Integer(unsigned tagNumber, int tagClass) : ASNConstrainedType(tagNumber, tagClass) {}

    int GetValue() const { return value_; }
    std::uint32_t GetUnsignedValue() const { return static_cast<std::uint32_t>(value_); }
    // Stores v, limited to the bounds of a constraint without extension marker; a value
    // below a non-negative lower bound (negative ones included) gives the lower
    // bound.
    void SetValue(int v)
    {
        value_ = v;
        // Values outside the root of an extensible constraint are coded as
        // extensions, so only a constraint without "..." limits the value.
        if (constraintType_ == Unconstrained || constraintType_ == ExtendableConstraint ||
            InBounds(static_cast<std::uint32_t>(v)))
            return;
        Clamp(v);
    }
    // Stores the constraint and limits the present value to it.
    void SetConstraints(int type, int lower, int upper) override
    {
        ASNConstrainedType::SetConstraints(type, lower, upper);
        if (type != Unconstrained)
            SetValue(value_);
    }
    // Whether the value is read as a signed number (Print, Compare).
    bool IsSigned() const
    {
        return constraintType_ == Unconstrained || lowerBound_ < 0 ||
               static_cast<std::uint32_t>(upperBound_) <= static_cast<std::uint32_t>(INT_MAX);
    }

    ctl::String GetTypeName() const override;
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

private:
    // Stores the bound nearest to v, which lies outside a fixed range.
    void Clamp(int v);

    friend class PERStream;
    friend class BERStream;
    int value_ = 0;
};

}  // namespace x691
