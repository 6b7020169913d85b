#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "x691/ASNConstrainedType.h"

namespace x691 {

// BIT STRING: a count of bits and the octets that hold them, the first bit in
// the most significant bit of the first octet. The constraint is a SIZE in bits.
class BitString : public ASNConstrainedType {
public:
    explicit BitString(std::uint32_t bitCount = 0, const std::uint8_t* octets = nullptr);
    BitString(unsigned tagNumber, int tagClass, std::uint32_t bitCount);

    std::uint32_t GetSize() const { return bitCount_; }
    // Sets the count, limited to a SIZE constraint without extension marker;
    // storage grows zero-filled
    // and bits beyond a smaller count are cleared.
    void SetSize(std::uint32_t n);
    bool GetBit(std::uint32_t index) const;
    // Sets or clears a bit below the count.
    void SetBit(std::uint32_t index, bool bit);
    const ctl::MemoryBuffer& GetOctets() const { return octets_; }
    void SetConstraints(int type, int lower, int upper) override;

    ctl::String GetTypeName() const override;
    // Appends "1" or "0" for each bit.
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    // Bit by bit over the common length, then the shorter first.
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

private:
    friend class PERStream;
    friend class BERStream;
    void ClearBitsFrom(std::uint32_t index);

    std::uint32_t bitCount_ = 0;
    ctl::MemoryBuffer octets_;
};

}  // namespace x691
