/*
 * Carries a tag and no value: the class adds no field to ASNType, so copies differ in nothing of
 * their own.
 */
#pragma once

#include "x691/ASNType.h"

namespace x691 {

// NULL: no contents.
class Null : public ASNType {
public:
    // The false is the extensible flag.
    Null() : ASNType(5, Universal, false) {}
    Null(unsigned tagNumber, int tagClass) : ASNType(tagNumber, tagClass, false) {}

    ctl::String GetTypeName() const override;
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;
};

}  // namespace x691
