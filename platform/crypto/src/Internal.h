#pragma once

// Helpers shared by the sources of the crypto layer: ownership of OpenSSL objects, the
// thread's last error, and little-endian fields of the key blobs.

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/crypto/Algorithms.h"

namespace platform::crypto::detail {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const
    {
        Free(p);
    }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

// Records a failure as the thread's last error and hands the status back, so that every
// public operation can end with `return Report(status)`.
Status Report(Status status);

inline std::uint32_t ReadLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void AppendLe32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// CryptoAPI writes RSA values least significant byte first, OpenSSL most significant
// first.
inline void AppendReversed(Bytes& out, ByteView bytes)
{
    out.insert(out.end(), bytes.rbegin(), bytes.rend());
}

}  // namespace platform::crypto::detail

namespace platform::crypto::detail {

// BLOBHEADER: type, version, two reserved bytes, then the key's algorithm identifier.
inline constexpr std::size_t kBlobHeaderSize = 8;
inline constexpr std::uint8_t kSimpleBlob = 0x01;
inline constexpr std::uint8_t kPublicKeyBlob = 0x06;
inline constexpr std::uint8_t kBlobVersion = 0x02;

inline void AppendBlobHeader(Bytes& out, std::uint8_t type, std::uint32_t algorithm)
{
    out.insert(out.end(), {type, kBlobVersion, 0, 0});
    AppendLe32(out, algorithm);
}

// Checks type, version and reserved bytes of a blob and reads its algorithm.
inline Status ReadBlobHeader(ByteView blob, std::uint8_t type, std::uint32_t& algorithm)
{
    if (blob.size() < kBlobHeaderSize)
        return Status::BadData;
    if (blob[0] != type)
        return Status::BadType;
    if (blob[1] != kBlobVersion)
        return Status::BadVersion;
    if (blob[2] != 0 || blob[3] != 0)
        return Status::BadData;
    algorithm = ReadLe32(blob.data() + 4);
    return Status::Ok;
}

}  // namespace platform::crypto::detail
