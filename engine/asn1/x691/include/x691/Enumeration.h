#pragma once

#include "x691/ASNType.h"
#include "x691/BuildNamesMap.h"

namespace x691 {

// ENUMERATED: the root values are 0 to the highest root value; an extensible
// type may hold values above it (its extension additions, in order).
class Enumeration : public ASNType {
public:
    // names is a names text of this object's own (may be null).
    Enumeration(unsigned tagNumber, int tagClass, bool extensible, std::uint32_t highestRootValue,
                const char* names = nullptr);
    // names is the type's table, shared by all its objects.
    Enumeration(unsigned tagNumber, int tagClass, bool extensible, std::uint32_t highestRootValue,
                NamesTable names)
        : ASNType(tagNumber, tagClass, extensible), highestRoot_(highestRootValue), names_(names)
    {
    }

    std::uint32_t GetValue() const { return value_; }
    void SetValue(std::uint32_t value) { value_ = value; }
    std::uint32_t GetHighestRootValue() const { return highestRoot_; }
    const NamesMap& GetNames() const { return names_.Map(); }

    ctl::String GetTypeName() const override;
    // The name of the value, or "<value>" when the table has none.
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

protected:
    friend class PERStream;
    friend class BERStream;
    std::uint32_t highestRoot_;
    std::uint32_t value_ = 0;
    Names names_;
};

}  // namespace x691
