#pragma once

#include <cstdint>
#include <memory>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "ctl/XMLDocument.h"
#include "platform/crypto/Algorithms.h"

namespace platform::crypto {
class RsaKey;
class SessionKey;
}  // namespace platform::crypto

namespace ctl {

// Algorithm identifiers the codec's callers name.
using platform::crypto::CALG_3DES;
using platform::crypto::CALG_MD5;
using platform::crypto::CALG_RC4;
using platform::crypto::CALG_RSA_KEYX;
using platform::crypto::CALG_SHA1;
using platform::crypto::CALG_SSL3_SHAMD5;

// The engine's cryptography: key exchange with the servers, the session ciphers of
// the connections, signatures of the sign-in data and digests of passwords.
//
// Two process-wide provider contexts, Base (number 1) and Enhanced (number 2), are
// opened by Initialize on one key container, so both see the same long-term key pairs.
// A codec object holds one session key and one peer public key, and is used by one
// connection direction (one thread at a time). Keys leave and enter only in
// CryptoAPI's PUBLICKEYBLOB and SIMPLEBLOB forms; the session-key wire form is the
// provider number (16 bits, little-endian) followed by the SIMPLEBLOB.
//
// No operation throws; failures are false. Every operation with an output buffer
// empties it before filling it, except the key exports, which leave it untouched
// when they fail.
class SecurityCodec {
public:
    SecurityCodec();
    SecurityCodec(const SecurityCodec&) = delete;
    SecurityCodec& operator=(const SecurityCodec&) = delete;
    virtual ~SecurityCodec();

    // Opens the contexts that are not open yet, on the container "Velmora" of the
    // user's key store when the flag is 1, else on the machine store's default
    // container; a missing container is created. True when this call opened the
    // Enhanced context, else when it opened the Base context. Call before other
    // threads use the codec.
    static bool Initialize(unsigned char userStore);
    static void Finalize();
    // Bit 0: the Base context is open; bit 1: the Enhanced context is open.
    static std::uint32_t AvailableProviders();

    // The PUBLICKEYBLOB of the own key-exchange or signature pair (generated when
    // missing), from the Base context.
    static bool ExportExchangeKey(MemoryBuffer& out);
    static bool ExportSignatureKey(MemoryBuffer& out);
    // The exchange key's blob set as the binary value "PK" of the document.
    static bool ExportExchangeKey(XMLDocument& document);

    // CALG_MD5 or CALG_SHA1: the digest. CALG_SSL3_SHAMD5: the signature, with the
    // own signature pair, of MD5 || SHA-1 of the data.
    static bool Hash(const MemoryBuffer& data, std::uint32_t algorithm, MemoryBuffer& out);
    static bool Hash(const String& data, std::uint32_t algorithm, MemoryBuffer& out);

    // The peer's PUBLICKEYBLOB, imported into context 1 or 2, wraps exported session
    // keys.
    bool ImportKey(const MemoryBuffer& blob, std::uint16_t provider);
    // A new session key of the algorithm in context 1 or 2.
    bool GenerateSessionKey(std::uint32_t algorithm, std::uint16_t provider);
    // The session key in its wire form, wrapped for the peer key.
    bool ExportSessionKey(MemoryBuffer& out);
    // The session key from its wire form, unwrapped with the own key-exchange pair.
    bool ImportSessionKey(const MemoryBuffer& wireForm);
    // The same from the document's binary value "SK"; false when it is missing or not
    // Base64.
    bool ImportSessionKey(const XMLDocument& document);

    // Cipher the buffer's bytes in place as one final block; the buffer grows when
    // the cipher needs room and `size` becomes the result's length.
    bool Encrypt(MemoryBuffer& buffer);
    bool Decrypt(MemoryBuffer& buffer);
    // Cipher in place as one final block; true only when the length stays the same,
    // which holds for stream-cipher keys.
    bool EncryptBlock(unsigned char* bytes, std::uint32_t length);
    bool DecryptBlock(unsigned char* bytes, std::uint32_t length);

    // Signature of a 36-byte MD5 || SHA-1 value with the own signature pair.
    bool SignHash(const MemoryBuffer& digest, MemoryBuffer& out);
    // Signature of the data's MD5 digest with the own signature pair.
    bool Sign(const MemoryBuffer& data, MemoryBuffer& out);

private:
    bool Cipher(MemoryBuffer& buffer, bool encrypt);
    bool CipherBlock(unsigned char* bytes, std::uint32_t length, bool encrypt);

    std::unique_ptr<platform::crypto::SessionKey> sessionKey_;
    std::unique_ptr<platform::crypto::RsaKey> peerKey_;
    std::uint16_t providerNumber_ = 0;
};

}  // namespace ctl
