#pragma once

#include <cstdint>

#include "x691/ASNType.h"

namespace x691 {

class PERStream;

// How a SIZE-constrained value writes its length in PER (X.691 10.9 with the
// extension marker): no length at all (a fixed size below 64K), a length within
// bounds below 64K, or the unbounded length form, which fragments from 16384 on.
enum class SizeForm { Fixed, Bounded, Unbounded };

// Base of the values that carry a value or SIZE constraint.
class ASNConstrainedType : public ASNType {
public:
    ASNConstrainedType(unsigned tagNumber, int tagClass) : ASNType(tagNumber, tagClass, false) {}
    ASNConstrainedType(const ASNConstrainedType& other) = default;
    ASNConstrainedType& operator=(const ASNConstrainedType& other) = default;

    // Stores the constraint (type 0 drops the bounds) and sets the extensible
    // flag for type 3 only.
    void SetConstraints(int type, int lower, int upper) override
    {
        constraintType_ = type;
        if (type == Unconstrained) {
            lowerBound_ = 0;
            upperBound_ = -1;
        } else {
            lowerBound_ = lower;
            upperBound_ = upper;
        }
        extensible_ = type == ExtendableConstraint;
    }

    int GetConstraintType() const { return constraintType_; }
    int GetLowerBound() const { return lowerBound_; }
    int GetUpperBound() const { return upperBound_; }

    // True when the 32-bit pattern n lies within lower..upper. Comparing the
    // offset from the lower bound covers signed ranges and unsigned ranges up to
    // 4294967295 (stored as -1) alike.
    bool InBounds(std::uint32_t n) const
    {
        const auto lower = static_cast<std::uint32_t>(lowerBound_);
        const auto upper = static_cast<std::uint32_t>(upperBound_);
        return n - lower <= upper - lower;
    }

    // Length helpers of the SIZE-constrained kinds for lengths below 16384 in
    // the unbounded form; 0 on success, -1 on failure.
    int DecodeConstrainedLength(PERStream& stream, std::uint32_t* length) const;
    void EncodeConstrainedLength(PERStream& stream, std::uint32_t length) const;
    // Writes the extension bit of an extensible constraint and returns true when
    // n lies outside its root; writes nothing and returns false otherwise.
    bool EncodeExtensionBit(PERStream& stream, std::uint32_t n) const;

    // Writes the extension bit and, for the Bounded form, the length. A length
    // that breaks a constraint without extension marker is refused: nothing is
    // written, the stream is marked failed and the result is false.
    bool EncodeSizePrefix(PERStream& stream, std::uint32_t length, SizeForm* form) const;
    // Reads the extension bit and, for the Fixed and Bounded forms, the length.
    // For the Unbounded form the caller reads the fragments and checks the total
    // with SizeAllowed.
    bool DecodeSizePrefix(PERStream& stream, std::uint32_t* length, SizeForm* form, bool* extended) const;
    // Whether a length read in the Unbounded form fits the constraint.
    bool SizeAllowed(std::uint32_t length, bool extended) const;

protected:
    // The lower bound of a SIZE constraint, never below 0.
    std::uint32_t SizeLowerBound() const { return lowerBound_ < 0 ? 0 : static_cast<std::uint32_t>(lowerBound_); }
    // The form of a root length: Fixed, Bounded or Unbounded.
    SizeForm RootSizeForm() const;

    int constraintType_ = Unconstrained;
    int lowerBound_ = 0;
    int upperBound_ = -1;
};

}  // namespace x691
