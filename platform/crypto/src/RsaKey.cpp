#include "platform/crypto/RsaKey.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>

#include "Internal.h"

namespace platform::crypto {

using namespace detail;

namespace {

constexpr std::uint32_t kRsa1Magic = 0x31415352;  // "RSA1"
constexpr std::size_t kRsaPubKeySize = 12;        // magic, bit length, public exponent
// The key lengths CryptoAPI's RSA providers accept, in steps of 8 bits.
constexpr unsigned kMinRsaBits = 384;
constexpr unsigned kMaxRsaBits = 16384;

bool PublicNumbers(EVP_PKEY* pkey, BignumPtr& n, BignumPtr& e)
{
    BIGNUM* nRaw = nullptr;
    BIGNUM* eRaw = nullptr;
    const bool ok = EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &nRaw) == 1 &&
                    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &eRaw) == 1;
    n.reset(nRaw);
    e.reset(eRaw);
    return ok;
}

// What a PUBLICKEYBLOB can carry: a whole number of bytes of modulus with its top byte
// set, and an odd exponent of at least 3 that fits 32 bits.
bool Representable(const BIGNUM* n, const BIGNUM* e)
{
    const int bits = BN_num_bits(n);
    return bits >= int(kMinRsaBits) && bits <= int(kMaxRsaBits) && bits % 8 == 0 && BN_is_odd(n) &&
           BN_num_bits(e) <= 32 && BN_is_odd(e) && !BN_is_one(e);
}

}  // namespace

RsaKey::RsaKey(EVP_PKEY* pkey, std::uint32_t algorithm, ProviderKind provider, bool hasPrivate)
    : pkey_(pkey), algorithm_(algorithm), provider_(provider), private_(hasPrivate)
{
}

RsaKey::~RsaKey()
{
    EVP_PKEY_free(pkey_);
}

unsigned RsaKey::Bits() const
{
    return unsigned(EVP_PKEY_get_bits(pkey_));
}

Bytes RsaKey::ExportPublicKeyBlob() const
{
    BignumPtr n, e;
    PublicNumbers(pkey_, n, e);  // checked when the key was made
    const unsigned bits = Bits();
    Bytes modulus(bits / 8);
    BN_bn2lebinpad(n.get(), modulus.data(), int(modulus.size()));

    Bytes blob;
    blob.reserve(kBlobHeaderSize + kRsaPubKeySize + modulus.size());
    AppendBlobHeader(blob, kPublicKeyBlob, algorithm_);
    AppendLe32(blob, kRsa1Magic);
    AppendLe32(blob, bits);
    AppendLe32(blob, std::uint32_t(BN_get_word(e.get())));
    blob.insert(blob.end(), modulus.begin(), modulus.end());
    return blob;
}

Status RsaKey::FromPublicKeyBlob(ByteView blob, ProviderKind provider, std::unique_ptr<RsaKey>& out)
{
    std::uint32_t algorithm = 0;
    if (Status s = ReadBlobHeader(blob, kPublicKeyBlob, algorithm); s != Status::Ok)
        return s;
    if (algorithm != CALG_RSA_KEYX && algorithm != CALG_RSA_SIGN)
        return Status::BadAlgorithm;
    if (blob.size() < kBlobHeaderSize + kRsaPubKeySize)
        return Status::BadData;
    const std::uint8_t* rsaPubKey = blob.data() + kBlobHeaderSize;
    if (ReadLe32(rsaPubKey) != kRsa1Magic)
        return Status::BadData;
    const std::uint32_t bits = ReadLe32(rsaPubKey + 4);
    if (bits < kMinRsaBits || bits > kMaxRsaBits || bits % 8 != 0)
        return Status::BadLength;
    if (blob.size() != kBlobHeaderSize + kRsaPubKeySize + bits / 8)
        return Status::BadLength;

    const ByteView modulus = blob.subspan(kBlobHeaderSize + kRsaPubKeySize);
    BignumPtr n(BN_lebin2bn(modulus.data(), int(modulus.size()), nullptr));
    BignumPtr e(BN_new());
    if (!n || !e || BN_set_word(e.get(), ReadLe32(rsaPubKey + 8)) != 1)
        return Status::Failed;
    if (!Representable(n.get(), e.get()) || unsigned(BN_num_bits(n.get())) != bits)
        return Status::BadData;

    std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>> build(OSSL_PARAM_BLD_new());
    if (!build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return Status::Failed;
    std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>> params(
        OSSL_PARAM_BLD_to_param(build.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* pkey = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return Status::BadData;
    out.reset(new RsaKey(pkey, algorithm, provider, false));
    return Status::Ok;
}

Status RsaKey::FromPrivateKey(EVP_PKEY* pkey, std::uint32_t algorithm, ProviderKind provider,
                              std::unique_ptr<RsaKey>& out)
{
    PkeyPtr owned(pkey);
    BignumPtr n, e;
    if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA || !PublicNumbers(pkey, n, e) ||
        !Representable(n.get(), e.get()))
        return Status::BadKey;
    out.reset(new RsaKey(owned.release(), algorithm, provider, true));
    return Status::Ok;
}

}  // namespace platform::crypto
