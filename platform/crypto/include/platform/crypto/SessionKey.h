#pragma once

#include <memory>
#include <span>

#include "platform/crypto/Algorithms.h"
#include "platform/crypto/Rc4.h"

namespace platform::crypto {

// A symmetric key made by a provider (generated or unwrapped from a SIMPLEBLOB).
//
// Every Encrypt and Decrypt is one final block, as CryptoAPI does with Final set: the
// cipher starts again from the key's initial state on each call. RC4 keeps the length;
// 3DES runs CBC with a zero IV and PKCS#5 padding, so its cipher text grows by up to
// one block.
class SessionKey {
public:
    ~SessionKey();
    SessionKey(const SessionKey&) = delete;
    SessionKey& operator=(const SessionKey&) = delete;

    std::uint32_t Algorithm() const { return algorithm_; }
    ProviderKind Provider() const { return provider_; }
    // The key bytes as they travel in a SIMPLEBLOB (5 for a 40-bit RC4 key).
    std::size_t KeyLength() const { return material_.size(); }

    // Ciphers the first `length` bytes of `room` in place. When the cipher text does not
    // fit in `room`, nothing changes, `length` becomes the room needed and the result
    // is MoreData. On success `length` is the cipher text's length.
    Status Encrypt(std::span<std::uint8_t> room, std::size_t& length) const;
    // Deciphers the first `length` bytes of `data` in place; on success `length` is the
    // plain text's length.
    Status Decrypt(std::span<std::uint8_t> data, std::size_t& length) const;

private:
    friend class Provider;
    SessionKey(std::uint32_t algorithm, ProviderKind provider, ByteView material);
    Status Run(bool encrypt, std::span<std::uint8_t> buffer, std::size_t& length) const;

    std::uint32_t algorithm_;
    ProviderKind provider_;
    Bytes material_;
    std::unique_ptr<Rc4> rc4_;  // RC4 keys only: the freshly keyed cipher
};

}  // namespace platform::crypto
