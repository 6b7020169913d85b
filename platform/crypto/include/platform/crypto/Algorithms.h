#pragma once

// Identifiers, result codes and byte types shared by the crypto layer. The numbers are
// CryptoAPI's own: algorithm identifiers travel inside the key blobs that peers read,
// and result codes end up in log lines next to those of the peers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Algorithm identifiers (ALG_ID).
inline constexpr std::uint32_t CALG_RSA_KEYX = 0xA400;
inline constexpr std::uint32_t CALG_RSA_SIGN = 0x2400;
inline constexpr std::uint32_t CALG_RC4 = 0x6801;
inline constexpr std::uint32_t CALG_3DES = 0x6603;
inline constexpr std::uint32_t CALG_MD5 = 0x8003;
inline constexpr std::uint32_t CALG_SHA1 = 0x8004;
inline constexpr std::uint32_t CALG_SSL3_SHAMD5 = 0x8008;

// The two long-term key pairs of a key container.
enum class KeySpec : std::uint32_t {
    KeyExchange = 1,  // AT_KEYEXCHANGE
    Signature = 2,    // AT_SIGNATURE
};

// The two provider profiles; the numbers are the ones peers see in the session-key wire
// form.
enum class ProviderKind : std::uint16_t {
    Base = 1,      // "Microsoft Base Cryptographic Provider v1.0"
    Enhanced = 2,  // "Microsoft Enhanced Cryptographic Provider v1.0"
};

// Outcome of every operation; the values are CryptoAPI's error numbers.
enum class Status : std::uint32_t {
    Ok = 0,
    MoreData = 234,  // ERROR_MORE_DATA: the output needs the length handed back
    BadHash = 0x80090002,
    BadKey = 0x80090003,
    BadLength = 0x80090004,
    BadData = 0x80090005,
    BadVersion = 0x80090007,
    BadAlgorithm = 0x80090008,
    BadType = 0x8009000A,
    NoKey = 0x8009000D,
    Exists = 0x8009000F,
    BadKeyset = 0x80090016,
    Failed = 0x80090020,
};

// The error number of the last failed operation on the calling thread, as CryptoAPI
// leaves it for GetLastError; 0 before any failure. Successes leave it unchanged.
std::uint32_t LastError();

}  // namespace platform::crypto
