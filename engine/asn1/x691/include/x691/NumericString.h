/*
 * Restricts a ConstrainedString to a listed character set instead of a code range.
 */
#pragma once

#include "x691/ConstrainedString.h"

namespace x691 {

// NumericString (universal tag 18): digits and blank.
class NumericString : public ConstrainedString {
public:
    // In ascending code order blank has position 0 and digit 9 position 10; blank, being first, is
    // also the default padding.
    static constexpr const char* kNumeric = " 0123456789";
    explicit NumericString(const char* text = nullptr) : NumericString(18, Universal, text) {}
    NumericString(unsigned tagNumber, int tagClass, const char* text = nullptr)
        : ConstrainedString(tagNumber, tagClass, kNumeric, 0, 0, text)
    {
    }

    ctl::String GetTypeName() const override { return "Numeric String"; }
    ASNType* Clone() const override { return new NumericString(*this); }
};

}  // namespace x691
