#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "x691/ASNConstrainedType.h"

namespace x691 {

// OCTET STRING; the constraint is a SIZE in octets. It can also carry another
// value encoded in aligned PER (EncodeSubType, DecodeSubType).
class OctetString : public ASNConstrainedType {
public:
    // Null data gives an empty value; with data, a length of 0 takes the data as
    // C text.
    explicit OctetString(const char* data = nullptr, std::uint32_t length = 0);
    OctetString(unsigned tagNumber, int tagClass) : ASNConstrainedType(tagNumber, tagClass) {}

    // The octets, cut to the upper bound of a SIZE without extension marker.
    void SetValue(const void* data, std::uint32_t length);
    // A copy of the buffer; one that breaks the SIZE bounds goes through the
    // (data, length) form.
    void SetValue(const ctl::MemoryBuffer& buffer);
    // The characters of the text without its NUL; null changes nothing.
    void SetValue(const char* text);
    OctetString& operator=(const ctl::MemoryBuffer& buffer);
    const ctl::MemoryBuffer& GetValue() const { return value_; }
    std::uint32_t GetSize() const { return value_.size; }

    // Encodes the value into a new aligned PER stream and stores its octets.
    // True unless the encoder refused the value.
    bool EncodeSubType(ASNType& value);
    // Decodes the value from a new aligned PER stream over these octets.
    bool DecodeSubType(ASNType& value) const;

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
    ctl::MemoryBuffer value_;
};

}  // namespace x691
