#pragma once

#include "ctl/String.h"
#include "x691/ASNType.h"

namespace asn1gen {

// A component's own text, printed into a fresh empty string: most prints
// replace the text they are given, but the bit-string, object-identifier and
// block prints append to it.
inline ctl::String FieldText(const x691::ASNType& value)
{
    ctl::String text;
    value.Print(text);
    return text;
}

}  // namespace asn1gen
