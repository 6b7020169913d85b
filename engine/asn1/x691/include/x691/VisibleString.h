/*
 * Limits a ConstrainedString to the printable ASCII codes by handing it the tag and the range,
 * with no character set of its own; Clone returns a new object that the caller owns.
 */
#pragma once

#include "x691/ConstrainedString.h"

namespace x691 {

// VisibleString (universal tag 26): the codes 32 to 126.
class VisibleString : public ConstrainedString {
public:
    explicit VisibleString(const char* text = nullptr) : VisibleString(26, Universal, text) {}
    VisibleString(unsigned tagNumber, int tagClass, const char* text = nullptr)
        : ConstrainedString(tagNumber, tagClass, nullptr, 32, 126, text)
    {
    }

    ctl::String GetTypeName() const override { return "Visible String"; }
    ASNType* Clone() const override { return new VisibleString(*this); }
};

}  // namespace x691
