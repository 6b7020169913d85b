#pragma once

#include <openssl/types.h>

#include <memory>

#include "platform/crypto/Algorithms.h"

namespace platform::crypto {

// An RSA key: one of the container's own pairs (with its private half) or a public key
// imported from a peer's PUBLICKEYBLOB.
class RsaKey {
public:
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    // CALG_RSA_KEYX or CALG_RSA_SIGN.
    std::uint32_t Algorithm() const { return algorithm_; }
    ProviderKind Provider() const { return provider_; }
    unsigned Bits() const;
    bool HasPrivateKey() const { return private_; }

    // The PUBLICKEYBLOB: BLOBHEADER (type 0x06, version 2, the key's algorithm), "RSA1",
    // bit length, public exponent, then the modulus least significant byte first.
    Bytes ExportPublicKeyBlob() const;

private:
    friend class Provider;
    RsaKey(EVP_PKEY* pkey, std::uint32_t algorithm, ProviderKind provider, bool hasPrivate);

    // Builds a public key from a PUBLICKEYBLOB, checking every field before it is used.
    static Status FromPublicKeyBlob(ByteView blob, ProviderKind provider,
                                    std::unique_ptr<RsaKey>& out);
    // Takes a pair read from the key container when it can be written as a blob.
    static Status FromPrivateKey(EVP_PKEY* pkey, std::uint32_t algorithm, ProviderKind provider,
                                 std::unique_ptr<RsaKey>& out);

    EVP_PKEY* pkey_;
    std::uint32_t algorithm_;
    ProviderKind provider_;
    bool private_;
};

}  // namespace platform::crypto
