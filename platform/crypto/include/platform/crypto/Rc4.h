#pragma once

#include <memory>
#include <span>

#include "platform/crypto/Algorithms.h"

namespace platform::crypto {

// The RC4 stream cipher on OpenSSL's implementation. A copy carries the keystream
// position with it, so a session key keeps one freshly keyed instance and ciphers each
// final block with a copy of it.
class Rc4 {
public:
    explicit Rc4(ByteView key);  // 1 to 256 key bytes
    Rc4(const Rc4& other);
    Rc4& operator=(const Rc4& other);
    ~Rc4();

    // Ciphers the bytes in place and moves the keystream on.
    void Apply(std::span<std::uint8_t> bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::crypto
