/*
 * Supplies a tag, a type name and a copy operation, leaving the text handling to
 * ConstrainedString.
 */
#pragma once

#include "x691/ConstrainedString.h"

namespace x691 {

// GeneralString (universal tag 27): the codes 0 to 255.
class GeneralString : public ConstrainedString {
public:
    explicit GeneralString(const char* text = nullptr) : GeneralString(27, Universal, text) {}
    // The null list selects the code range, so until a FROM constraint narrows it no octet is
    // dropped.
    GeneralString(unsigned tagNumber, int tagClass, const char* text = nullptr)
        : ConstrainedString(tagNumber, tagClass, nullptr, 0, 255, text)
    {
    }

    ctl::String GetTypeName() const override { return "General String"; }
    ASNType* Clone() const override { return new GeneralString(*this); }
};

}  // namespace x691
