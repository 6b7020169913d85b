#pragma once

#include <cstdint>
#include <vector>

namespace ctl {

// A growable set of switches. Bit i lives in byte i / 8 at bit i mod 8, least
// significant bit first. The array never shrinks.
class BitArray {
public:
    virtual ~BitArray() = default;

    // Grows the array to n bits with the new bits clear; nothing happens when n
    // is 0 or when the allocated bytes already hold n bits.
    void Resize(std::uint32_t n);
    // True when i is below the number of bits and bit i is set.
    bool Test(std::uint32_t i) const;
    // Sets bit i when flag is 1 and clears it for any other flag; an i at or
    // above the number of bits changes nothing.
    void Set(int flag, std::uint32_t i);

    std::uint32_t BitCount() const { return bits_; }
    std::uint32_t ByteCount() const { return static_cast<std::uint32_t>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t bits_ = 0;
};

}  // namespace ctl
