#pragma once

#include "ctl/String.h"
#include "x691/ASNType.h"

namespace x691 {

// A component's own text, printed into a fresh empty string: most prints
// replace the text they are given, but the bit-string, object-identifier and
// block prints append to it. The generated types print their components
// through it.
inline ctl::String FieldText(const ASNType& value)
{
    ctl::String text;
    value.Print(text);
    return text;
}

}  // namespace x691
