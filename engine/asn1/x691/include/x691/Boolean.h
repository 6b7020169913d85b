/*
 * Keeps a truth value as an octet that the constructors and SetValue set to exactly 0 or 1, with
 * the type name, printing, comparison and coding declared as overrides.
 */
#pragma once

#include "x691/ASNType.h"

namespace x691 {

// BOOLEAN.
class Boolean : public ASNType {
public:
    explicit Boolean(bool value = false) : ASNType(1, Universal, false), value_(value ? 1 : 0) {}
    Boolean(unsigned tagNumber, int tagClass, bool value = false)
        : ASNType(tagNumber, tagClass, false), value_(value ? 1 : 0)
    {
    }

    bool GetValue() const { return value_ != 0; }
    void SetValue(bool value) { value_ = value ? 1 : 0; }

    ctl::String GetTypeName() const override;
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

private:
    friend class PERStream;
    friend class BERStream;
    // GetValue tests for non-zero, so 0xFF stored here directly by a friend would also read as
    // true.
    std::uint8_t value_;
};

}  // namespace x691
