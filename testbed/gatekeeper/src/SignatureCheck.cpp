/*
 * Checks RSA signatures laid out the way the Windows CryptoAPI does it, with the help of OpenSSL.
 * VerifySignature picks the digest, has PublicKey turn the blob into an OpenSSL key, reverses the
 * signature bytes and lets EVP_PKEY_verify decide. PasswordDigest and Md5 compute the hash values
 * that are passed in as hashValue. OpenSSL failures come back as a null key, an empty digest or
 * false.
 */
#include "testbed/gatekeeper/SignatureCheck.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

#include "platform/crypto/Algorithms.h"

namespace testbed {

namespace {

// The free function is part of the type, so each alias below releases its object the right way on
// every early return.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

// Reads least significant byte first: 52 53 41 31 in hex gives 0x31415352. The caller must make
// sure that four bytes exist at the offset. The top byte is cast before the shift so that it
// cannot run into the sign bit of an int.
std::uint32_t Read32(const Bytes& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// BLOBHEADER (8 bytes: type 6, version 2), RSAPUBKEY ("RSA1", bit length,
// exponent), then the modulus least significant byte first.
Key PublicKey(const Bytes& blob)
{
    constexpr std::size_t HeaderLength = 20;
    // The size is tested first, which keeps the fixed reads at offsets 8, 12 and 16 within the
    // blob.
    if (blob.size() < HeaderLength || blob[0] != 0x06 || blob[1] != 0x02 || Read32(blob, 8) != 0x31415352)
        return nullptr;
    const std::uint32_t bits = Read32(blob, 12);
    // Only whole bytes up to 16384 bits are taken, and the modulus must be there in full: 1024
    // bits need 20 + 128 = 148 bytes. Bytes after it are ignored.
    if (bits == 0 || bits % 8 != 0 || bits > 16384 || blob.size() < HeaderLength + bits / 8)
        return nullptr;
    Bytes modulus(blob.begin() + HeaderLength, blob.begin() + HeaderLength + bits / 8);
    Number n(BN_lebin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    Number e(BN_new());
    if (!n || !e || !BN_set_word(e.get(), Read32(blob, 16)))
        return nullptr;
    // The builder refers to the numbers pushed into it without copying them, so n and e must live
    // until OSSL_PARAM_BLD_to_param has run.
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return Key(key);
}

Bytes Digest(const EVP_MD* md, const Bytes& data)
{
    // The buffer has room for the longest digest OpenSSL knows and is cut to the real length, 16
    // bytes for MD5 and 20 for SHA-1.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (!EVP_Digest(data.data(), data.size(), digest.data(), &length, md, nullptr))
        return {};
    digest.resize(length);
    return digest;
}

}  // namespace

bool VerifySignature(const Bytes& publicKeyBlob, std::uint32_t hashAlgorithm, const Bytes& hashValue,
                     const Bytes& signature)
{
    // An algorithm other than these two gives a null digest, and the check below then returns
    // false.
    const EVP_MD* md = hashAlgorithm == platform::crypto::CALG_SSL3_SHAMD5 ? EVP_md5_sha1()
                       : hashAlgorithm == platform::crypto::CALG_MD5       ? EVP_md5()
                                                                           : nullptr;
    Key key = PublicKey(publicKeyBlob);
    if (!md || !key || signature.empty())
        return false;
    // OpenSSL expects the most significant byte first, the reverse of how the signature arrives.
    Bytes bigEndian(signature.rbegin(), signature.rend());
    KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
    // Padding and digest can be set only after the init call. Verification returns 1 for a match,
    // 0 for a mismatch and possibly a negative value for an error, so it is compared with 1 rather
    // than tested for non-zero.
    return context && EVP_PKEY_verify_init(context.get()) > 0 &&
           EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) > 0 &&
           EVP_PKEY_CTX_set_signature_md(context.get(), md) > 0 &&
           EVP_PKEY_verify(context.get(), bigEndian.data(), bigEndian.size(), hashValue.data(), hashValue.size()) == 1;
}

Bytes PasswordDigest(const std::string& password)
{
    const Bytes text(password.begin(), password.end());
    // MD5 has to come first: its 16 bytes followed by the 20 of SHA-1 make the 36 that
    // CALG_SSL3_SHAMD5 signs.
    Bytes digest = Digest(EVP_md5(), text);
    const Bytes sha1 = Digest(EVP_sha1(), text);
    digest.insert(digest.end(), sha1.begin(), sha1.end());
    return digest;
}

Bytes Md5(const Bytes& data)
{
    return Digest(EVP_md5(), data);
}

}  // namespace testbed
