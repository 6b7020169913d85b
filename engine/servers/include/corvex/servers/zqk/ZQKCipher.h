#pragma once

#include <cstdint>

namespace qsp {

// The cipher of one direction of a ZQK connection. Frames are ciphered in
// place, header and body each as a final block of its own, and a cipher never
// changes a length, so a frame's length field keeps counting plain bytes.
class ZQKCipher {
public:
    virtual ~ZQKCipher() = default;

    // Both return true only when the bytes were ciphered in place with their
    // length unchanged.
    virtual bool EncryptBlock(std::uint8_t* bytes, std::uint32_t length) = 0;
    virtual bool DecryptBlock(std::uint8_t* bytes, std::uint32_t length) = 0;

    // The system's error code of the last failed call, 0 when it gave none.
    virtual std::int32_t LastError() const { return 0; }
};

}  // namespace qsp
