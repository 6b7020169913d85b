#pragma once

#include "ctl/MemoryBuffer.h"
#include "x691/ASNType.h"

namespace x691 {

// REAL, held as a double.
class Real : public ASNType {
public:
    explicit Real(double value = 0);

    double GetValue() const { return value_; }
    void SetValue(double value) { value_ = value; }

    ctl::String GetTypeName() const override;
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

    // The X.690 contents octets of the value (DER form: binary, base 2).
    void EncodeContents(ctl::MemoryBuffer& buffer) const;
    // Reads the X.690 contents octets (binary and decimal forms).
    bool DecodeContents(const std::uint8_t* octets, std::uint32_t n);

private:
    friend class PERStream;
    friend class BERStream;
    double value_;
};

}  // namespace x691
