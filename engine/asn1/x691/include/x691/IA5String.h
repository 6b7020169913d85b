/*
 * Fixes the tag, name and character range of a ConstrainedString, which does the text handling.
 */
#pragma once

#include "x691/ConstrainedString.h"

namespace x691 {

// IA5String (universal tag 22): the codes 0 to 127.
class IA5String : public ConstrainedString {
public:
    explicit IA5String(const char* text = nullptr) : IA5String(22, Universal, text) {}
    // Codes from 128 up lie outside the range, so SetValue drops an octet such as 0xE9.
    IA5String(unsigned tagNumber, int tagClass, const char* text = nullptr)
        : ConstrainedString(tagNumber, tagClass, nullptr, 0, 127, text)
    {
    }

    ctl::String GetTypeName() const override { return "IA5 String"; }
    ASNType* Clone() const override { return new IA5String(*this); }
};

}  // namespace x691
