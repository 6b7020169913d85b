#pragma once

#include "x691/Sequence.h"

namespace x691 {

// SET: a SEQUENCE with the universal tag 17 and no components of its own. The
// BER object factory makes one for a SET it meets; it keeps every member.
class Set : public Sequence {
public:
    explicit Set(unsigned tagNumber = 17, int tagClass = Universal) : Sequence(tagNumber, tagClass, 0, false, 0) {}

    ctl::String GetTypeName() const override { return "Set"; }
    ASNType* Clone() const override { return new Set(*this); }
};

}  // namespace x691
