#pragma once

#include <filesystem>
#include <memory>

#include "platform/crypto/Algorithms.h"
#include "platform/crypto/RsaKey.h"
#include "platform/crypto/SessionKey.h"

namespace platform::crypto {

// A provider context: one of the two provider profiles opened on a key container.
//
// The key container is a folder (mode 0700) holding the two long-term RSA pairs as PEM
// files of mode 0600. Contexts of both profiles may be open on one folder at once and
// then see the same pairs. All operations are safe to call from several threads.
//
// The profiles differ as CryptoAPI's providers do:
//   Base      RSA pairs of 512 bits by default; RC4 keys of 40 to 56 bits, 40 by default.
//   Enhanced  RSA pairs of 1024 bits by default; RC4 keys of 40 to 128 bits, 128 by
//             default; 3DES keys.
// A 40-bit RC4 key ciphers as its 5 bytes followed by 11 zero salt bytes.
class Provider {
public:
    enum class Open {
        Existing,   // the folder must exist, else BadKeyset
        CreateNew,  // the folder must not exist, else Exists; it is created
    };

    static Status Acquire(ProviderKind kind, const std::filesystem::path& container, Open open,
                          std::unique_ptr<Provider>& out);

    ProviderKind Kind() const { return kind_; }
    const char* Name() const;
    const std::filesystem::path& Container() const { return container_; }

    // The container's own pair of the kind; NoKey when it has none (or only an unreadable
    // file).
    Status GetUserKey(KeySpec spec, std::unique_ptr<RsaKey>& out) const;
    // Generates the pair of the kind with `bits` (0: the profile's default) and stores
    // it. When a pair appears meanwhile (another thread or process of the same user was
    // quicker), that pair is kept and returned, so that everybody goes on with one pair.
    Status GenerateUserKey(KeySpec spec, unsigned bits, std::unique_ptr<RsaKey>& out) const;

    // Imports a peer's PUBLICKEYBLOB.
    Status ImportPublicKey(ByteView blob, std::unique_ptr<RsaKey>& out) const;

    // A new random session key of the algorithm (CALG_RC4 or CALG_3DES) and default
    // length.
    Status GenerateSessionKey(std::uint32_t algorithm, std::unique_ptr<SessionKey>& out) const;
    // The SIMPLEBLOB of `key` wrapped for the key-exchange public key `wrapping`:
    // BLOBHEADER (type 0x01, the session key's algorithm), CALG_RSA_KEYX, then the
    // PKCS#1 v1.5 type-2 encryption of the key bytes, least significant byte first.
    Status ExportSessionKey(const SessionKey& key, const RsaKey& wrapping, Bytes& blob) const;
    // Unwraps a SIMPLEBLOB with the own key-exchange pair `unwrapping`.
    Status ImportSessionKey(ByteView blob, const RsaKey& unwrapping,
                            std::unique_ptr<SessionKey>& out) const;

    // Signs a hash value with the own pair of the kind: PKCS#1 v1.5, with the DigestInfo
    // of MD5 or SHA-1, or for CALG_SSL3_SHAMD5 the 36 bytes MD5 || SHA-1 alone; the
    // signature is written least significant byte first. BadKeyset when the container
    // has no pair of the kind.
    Status SignHash(KeySpec spec, std::uint32_t hashAlgorithm, ByteView hashValue,
                    Bytes& signature) const;

private:
    Provider(ProviderKind kind, std::filesystem::path container);
    std::filesystem::path KeyFile(KeySpec spec) const;

    ProviderKind kind_;
    std::filesystem::path container_;
};

// The MD5 (16 bytes) or SHA-1 (20 bytes) digest of the data.
Status ComputeDigest(std::uint32_t algorithm, ByteView data, Bytes& digest);

}  // namespace platform::crypto
