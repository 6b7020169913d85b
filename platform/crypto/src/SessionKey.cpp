#include "platform/crypto/SessionKey.h"

#include <openssl/crypto.h>

#include <cassert>

#include "Internal.h"

namespace platform::crypto {

using namespace detail;

namespace {

constexpr std::size_t kDesBlock = 8;
// CryptoAPI keeps 11 bytes of salt with 40-bit keys, zero unless set, so a 40-bit key
// ciphers as 16 key bytes.
constexpr std::size_t kFortyBitKey = 5;
constexpr std::size_t kSaltLength = 11;

// One final CBC block run of 3DES with a zero IV, in place.
Status TripleDes(bool encrypt, const Bytes& key, std::span<std::uint8_t> buffer,
                 std::size_t& length)
{
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    const std::uint8_t iv[kDesBlock] = {};
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, key.data(), iv,
                                  encrypt ? 1 : 0) != 1)
        return Status::Failed;
    int part = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), buffer.data(), &part, buffer.data(), int(length)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), buffer.data() + part, &last) != 1)
        return encrypt ? Status::Failed : Status::BadData;
    length = std::size_t(part) + std::size_t(last);
    return Status::Ok;
}

}  // namespace

SessionKey::SessionKey(std::uint32_t algorithm, ProviderKind provider, ByteView material)
    : algorithm_(algorithm), provider_(provider), material_(material.begin(), material.end())
{
    if (algorithm_ == CALG_RC4) {
        Bytes cipherKey(material_);
        if (cipherKey.size() == kFortyBitKey)
            cipherKey.resize(kFortyBitKey + kSaltLength, 0);
        rc4_ = std::make_unique<Rc4>(cipherKey);
        OPENSSL_cleanse(cipherKey.data(), cipherKey.size());
    }
}

SessionKey::~SessionKey()
{
    OPENSSL_cleanse(material_.data(), material_.size());
}

Status SessionKey::Encrypt(std::span<std::uint8_t> room, std::size_t& length) const
{
    return Run(true, room, length);
}

Status SessionKey::Decrypt(std::span<std::uint8_t> data, std::size_t& length) const
{
    return Run(false, data, length);
}

Status SessionKey::Run(bool encrypt, std::span<std::uint8_t> buffer, std::size_t& length) const
{
    if (length > buffer.size())
        return Report(Status::BadLength);
    if (rc4_) {  // one keystream for both directions, from the initial state
        rc4_->ApplyFromStart(buffer.first(length));
        return Status::Ok;
    }
    assert(algorithm_ == CALG_3DES);
    if (encrypt) {
        const std::size_t needed = (length / kDesBlock + 1) * kDesBlock;
        if (needed > buffer.size()) {
            length = needed;
            return Report(Status::MoreData);
        }
    } else if (length == 0 || length % kDesBlock != 0) {
        return Report(Status::BadData);
    }
    return Report(TripleDes(encrypt, material_, buffer, length));
}

}  // namespace platform::crypto
