#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "x691/ASNConstrainedType.h"

namespace x691 {

// The octets that hold a bit string's bits. Short strings, such as the presence
// maps that every SEQUENCE value carries, live inside the value; longer ones on
// the heap, so that building and decoding a message tree allocates nothing for
// its presence maps.
class BitOctets {
public:
    BitOctets() = default;
    BitOctets(const BitOctets& other);
    BitOctets& operator=(const BitOctets& other);
    ~BitOctets() = default;

    std::uint8_t* Data() { return heap_ ? heap_.get() : local_; }
    const std::uint8_t* Data() const { return heap_ ? heap_.get() : local_; }
    std::uint32_t Size() const { return size_; }
    // Grows to n octets, the new ones 0, or drops the octets from n on.
    void Resize(std::uint32_t n)
    {
        if (n > capacity_) {
            Grow(n);
            return;
        }
        if (n > size_)
            std::memset(Data() + size_, 0, n - size_);
        size_ = n;
    }
    // Replaces the octets with n octets copied from the given ones.
    void Assign(const std::uint8_t* octets, std::uint32_t n);

private:
    // To n octets on the heap, the new ones 0.
    void Grow(std::uint32_t n);

    static constexpr std::uint32_t kLocal = 8;
    std::uint8_t local_[kLocal] = {};
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = kLocal;
};

// BIT STRING: a count of bits and the octets that hold them, the first bit in
// the most significant bit of the first octet. The constraint is a SIZE in bits.
class BitString : public ASNConstrainedType {
public:
    explicit BitString(std::uint32_t bitCount = 0, const std::uint8_t* octets = nullptr)
        : ASNConstrainedType(3, Universal)
    {
        if (bitCount != 0)
            Fill(bitCount, octets);
    }
    BitString(unsigned tagNumber, int tagClass, std::uint32_t bitCount) : ASNConstrainedType(tagNumber, tagClass)
    {
        if (bitCount != 0)
            SetSize(bitCount);
    }

    std::uint32_t GetSize() const { return bitCount_; }
    // Sets the count, limited to a SIZE constraint without extension marker;
    // storage grows zero-filled
    // and bits beyond a smaller count are cleared.
    void SetSize(std::uint32_t n)
    {
        // Sizes outside the root of an extensible constraint are coded as
        // extensions, so only a constraint without "..." limits the size.
        if (constraintType_ != Unconstrained && constraintType_ != ExtendableConstraint) {
            if (n < SizeLowerBound())
                n = SizeLowerBound();
            else if (constraintType_ != PartiallyConstrained && n > static_cast<std::uint32_t>(upperBound_))
                n = static_cast<std::uint32_t>(upperBound_);
        }
        bitCount_ = n;
        const std::uint32_t needed = OctetsForBits(n);
        if (needed > octets_.Size())
            octets_.Resize(needed);
        ClearBitsFrom(n);
    }
    bool GetBit(std::uint32_t index) const
    {
        if (index >= bitCount_ || index / 8 >= octets_.Size())
            return false;
        return (octets_.Data()[index / 8] >> (7 - index % 8)) & 1;
    }
    // Sets or clears a bit below the count.
    void SetBit(std::uint32_t index, bool bit)
    {
        if (index >= bitCount_ || index / 8 >= octets_.Size())
            return;
        const auto mask = static_cast<std::uint8_t>(0x80 >> (index % 8));
        if (bit)
            octets_.Data()[index / 8] |= mask;
        else
            octets_.Data()[index / 8] &= static_cast<std::uint8_t>(~mask);
    }
    const BitOctets& GetOctets() const { return octets_; }
    void SetConstraints(int type, int lower, int upper) override
    {
        ASNConstrainedType::SetConstraints(type, lower, upper);
        SetSize(bitCount_);
    }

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
    static std::uint32_t OctetsForBits(std::uint32_t bits)
    {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(bits) + 7) / 8);
    }
    // The constructor's work for a count above 0: the octets given, or zeros.
    void Fill(std::uint32_t bitCount, const std::uint8_t* octets);
    void ClearBitsFrom(std::uint32_t index)
    {
        std::uint8_t* data = octets_.Data();
        for (std::uint32_t octet = index / 8; octet < octets_.Size(); ++octet) {
            if (octet == index / 8 && index % 8 != 0)
                data[octet] &= static_cast<std::uint8_t>(0xFF << (8 - index % 8));
            else
                data[octet] = 0;
        }
    }

    std::uint32_t bitCount_ = 0;
    BitOctets octets_;
};

}  // namespace x691
