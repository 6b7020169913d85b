#pragma once

#include <atomic>
#include <memory>
#include <span>

#include "platform/crypto/Algorithms.h"

namespace platform::crypto {

// The RC4 stream cipher on OpenSSL's implementation. A copy carries the keystream
// position with it. The keyed state is kept beside the running one, so a session key
// that ciphers every final block from the key's start restarts the keystream in a
// state the cipher keeps (ApplyFromStart) instead of copying it to the heap for each
// block. The states are cleansed once, when the cipher goes.
class Rc4 {
public:
    explicit Rc4(ByteView key);  // 1 to 256 key bytes
    Rc4(const Rc4& other);
    Rc4& operator=(const Rc4& other);
    ~Rc4();

    // Ciphers the bytes in place and moves the keystream on.
    void Apply(std::span<std::uint8_t> bytes);
    // Ciphers the bytes in place from the keystream's start, leaving this cipher's
    // running state as it was. Safe to call from several threads at once: a call that
    // finds the cipher's scratch state in use works on a state of its own.
    void ApplyFromStart(std::span<std::uint8_t> bytes) const;

private:
    struct State;
    std::unique_ptr<State> state_;
    // The keyed state copied for ApplyFromStart, and whether a call is using it.
    std::unique_ptr<State> scratch_;
    mutable std::atomic_flag scratchBusy_;
};

}  // namespace platform::crypto
