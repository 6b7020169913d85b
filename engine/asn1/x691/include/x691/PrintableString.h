/*
 * Fixes the alphabet and default tag of a constrained string type and inherits the rest of its
 * string handling from the base.
 */
#pragma once

#include "x691/ConstrainedString.h"

namespace x691 {

// PrintableString (universal tag 19): letters, digits, blank and '()+,-./:=?.
class PrintableString : public ConstrainedString {
public:
    // The 74 characters stand in ascending ASCII order, blank first.
    static constexpr const char* kPrintable =
        " '()+,-./0123456789:=?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    explicit PrintableString(const char* text = nullptr) : PrintableString(19, Universal, text) {}
    PrintableString(unsigned tagNumber, int tagClass, const char* text = nullptr)
        : ConstrainedString(tagNumber, tagClass, kPrintable, 0, 0, text)
    {
    }

    ctl::String GetTypeName() const override { return "Printable String"; }
    // The caller owns the copy; a derived class must override this, or its clones are cut down to
    // a plain PrintableString.
    ASNType* Clone() const override { return new PrintableString(*this); }
};

}  // namespace x691
