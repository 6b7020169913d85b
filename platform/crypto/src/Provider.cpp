#include "platform/crypto/Provider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "Internal.h"

namespace platform::crypto {

using namespace detail;
namespace fs = std::filesystem;

namespace {

// OpenSSL frees its per-thread state from an exit handler of its own. At
// process exit that handler can run while a socket watch thread is still
// working with that state, and frees it under the thread's feet. The state
// goes with the process instead: the handler is switched off before anything
// else of the library is used.
[[maybe_unused]] const bool kNoExitCleanup = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

struct Profile {
    ProviderKind kind;
    const char* name;
    unsigned defaultRsaBits;
    std::size_t rc4MaxBytes;
    std::size_t rc4DefaultBytes;
    bool tripleDes;
};

constexpr Profile kProfiles[] = {
    {ProviderKind::Base, "Microsoft Base Cryptographic Provider v1.0", 512, 7, 5, false},
    {ProviderKind::Enhanced, "Microsoft Enhanced Cryptographic Provider v1.0", 1024, 16, 16, true},
};

constexpr std::size_t kRc4MinBytes = 5;
constexpr std::size_t kTripleDesBytes = 24;
constexpr std::size_t kSimpleBlobPrefix = kBlobHeaderSize + 4;  // header, wrapping algorithm

const Profile& ProfileOf(ProviderKind kind)
{
    return kind == ProviderKind::Base ? kProfiles[0] : kProfiles[1];
}

bool KeyLengthAllowed(const Profile& profile, std::uint32_t algorithm, std::size_t bytes)
{
    if (algorithm == CALG_RC4)
        return bytes >= kRc4MinBytes && bytes <= profile.rc4MaxBytes;
    if (algorithm == CALG_3DES)
        return profile.tripleDes && bytes == kTripleDesBytes;
    return false;
}

bool AlgorithmAllowed(const Profile& profile, std::uint32_t algorithm)
{
    return algorithm == CALG_RC4 || (algorithm == CALG_3DES && profile.tripleDes);
}

// DES keys carry odd parity in the low bit of each byte, as CryptoAPI generates them.
void SetOddParity(Bytes& key)
{
    for (auto& b : key) {
        const auto high = std::uint8_t(b & 0xFE);
        b = std::uint8_t(high | ((__builtin_popcount(high) & 1) ? 0 : 1));
    }
}

std::uint32_t PairAlgorithm(KeySpec spec)
{
    return spec == KeySpec::KeyExchange ? CALG_RSA_KEYX : CALG_RSA_SIGN;
}

// Creates every missing folder of the path with mode 0700, as the XDG base directory
// rules ask for folders made on the user's behalf.
bool MakeFolders(const fs::path& path, bool mustBeNew)
{
    std::error_code ec;
    const fs::path parent = path.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec) && !MakeFolders(parent, false))
        return false;
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    return errno == EEXIST && !mustBeNew && fs::is_directory(path, ec);
}

EVP_PKEY* ReadPemFile(const fs::path& file)
{
    std::unique_ptr<BIO, Deleter<BIO_free>> bio(BIO_new_file(file.c_str(), "r"));
    return bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
}

// Writes the pair to a new file of mode 0600 beside `file` and returns its name.
bool WritePemFile(EVP_PKEY* pkey, const fs::path& file, std::string& written)
{
    std::string name = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX"));
    const int fd = ::mkstemp(name.data());  // mode 0600
    if (fd < 0)
        return false;
    std::unique_ptr<BIO, Deleter<BIO_free>> bio(BIO_new(BIO_s_mem()));
    bool ok = bio &&
              PEM_write_bio_PrivateKey(bio.get(), pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (ok) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        ok = ::write(fd, data, std::size_t(size)) == size && ::fsync(fd) == 0;
        OPENSSL_cleanse(data, std::size_t(size));
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(name.c_str());
    written = std::move(name);
    return ok;
}

// One process-wide lock, so that threads asking for a missing pair at once generate it
// once; other processes are kept apart by the exclusive link below.
std::mutex g_generateLock;

Bytes Reversed(ByteView bytes)
{
    Bytes out;
    AppendReversed(out, bytes);
    return out;
}

}  // namespace

Provider::Provider(ProviderKind kind, fs::path container)
    : kind_(kind), container_(std::move(container))
{
}

const char* Provider::Name() const
{
    return ProfileOf(kind_).name;
}

fs::path Provider::KeyFile(KeySpec spec) const
{
    return container_ / (spec == KeySpec::KeyExchange ? "exchange.pem" : "signature.pem");
}

Status Provider::Acquire(ProviderKind kind, const fs::path& container, Open open,
                         std::unique_ptr<Provider>& out)
{
    if (kind != ProviderKind::Base && kind != ProviderKind::Enhanced)
        return Report(Status::BadType);
    std::error_code ec;
    if (open == Open::Existing) {
        if (!fs::is_directory(container, ec))
            return Report(Status::BadKeyset);
    } else if (fs::exists(container, ec)) {
        return Report(Status::Exists);
    } else if (!MakeFolders(container, true)) {
        return Report(fs::exists(container, ec) ? Status::Exists : Status::Failed);
    }
    out.reset(new Provider(kind, container));
    return Status::Ok;
}

Status Provider::GetUserKey(KeySpec spec, std::unique_ptr<RsaKey>& out) const
{
    EVP_PKEY* pkey = ReadPemFile(KeyFile(spec));
    if (!pkey || RsaKey::FromPrivateKey(pkey, PairAlgorithm(spec), kind_, out) != Status::Ok)
        return Report(Status::NoKey);
    return Status::Ok;
}

Status Provider::GenerateUserKey(KeySpec spec, unsigned bits, std::unique_ptr<RsaKey>& out) const
{
    std::lock_guard lock(g_generateLock);
    if (GetUserKey(spec, out) == Status::Ok)
        return Status::Ok;

    if (bits == 0)
        bits = ProfileOf(kind_).defaultRsaBits;
    if (bits < 384 || bits > 16384 || bits % 8 != 0)
        return Report(Status::BadLength);
    PkeyPtr pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t(bits)));
    if (!pkey)
        return Report(Status::Failed);

    const fs::path file = KeyFile(spec);
    std::string temp;
    if (!WritePemFile(pkey.get(), file, temp))
        return Report(Status::Failed);
    // link() never replaces: a pair that another process stored first wins. A file that
    // is there but holds no usable pair is replaced.
    bool stored = ::link(temp.c_str(), file.c_str()) == 0;
    if (!stored && errno == EEXIST && GetUserKey(spec, out) == Status::Ok) {
        ::unlink(temp.c_str());
        return Status::Ok;
    }
    if (!stored)
        stored = ::rename(temp.c_str(), file.c_str()) == 0;
    ::unlink(temp.c_str());
    if (!stored)
        return Report(Status::Failed);
    return Report(RsaKey::FromPrivateKey(pkey.release(), PairAlgorithm(spec), kind_, out));
}

Status Provider::ImportPublicKey(ByteView blob, std::unique_ptr<RsaKey>& out) const
{
    return Report(RsaKey::FromPublicKeyBlob(blob, kind_, out));
}

Status Provider::GenerateSessionKey(std::uint32_t algorithm, std::unique_ptr<SessionKey>& out) const
{
    const Profile& profile = ProfileOf(kind_);
    if (!AlgorithmAllowed(profile, algorithm))
        return Report(Status::BadAlgorithm);
    Bytes material(algorithm == CALG_RC4 ? profile.rc4DefaultBytes : kTripleDesBytes);
    if (RAND_bytes(material.data(), int(material.size())) != 1)
        return Report(Status::Failed);
    if (algorithm == CALG_3DES)
        SetOddParity(material);
    out.reset(new SessionKey(algorithm, kind_, material));
    OPENSSL_cleanse(material.data(), material.size());
    return Status::Ok;
}

Status Provider::ExportSessionKey(const SessionKey& key, const RsaKey& wrapping, Bytes& blob) const
{
    if (key.Provider() != kind_ || wrapping.Provider() != kind_ ||
        wrapping.Algorithm() != CALG_RSA_KEYX)
        return Report(Status::BadKey);
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, wrapping.pkey_, nullptr));
    std::size_t length = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length, key.material_.data(), key.material_.size()) !=
            1)
        return Report(Status::Failed);
    Bytes wrapped(length);
    if (EVP_PKEY_encrypt(ctx.get(), wrapped.data(), &length, key.material_.data(),
                         key.material_.size()) != 1)
        return Report(Status::Failed);
    wrapped.resize(length);

    blob.clear();
    AppendBlobHeader(blob, kSimpleBlob, key.Algorithm());
    AppendLe32(blob, CALG_RSA_KEYX);
    AppendReversed(blob, wrapped);
    return Status::Ok;
}

Status Provider::ImportSessionKey(ByteView blob, const RsaKey& unwrapping,
                                  std::unique_ptr<SessionKey>& out) const
{
    std::uint32_t algorithm = 0;
    if (Status s = ReadBlobHeader(blob, kSimpleBlob, algorithm); s != Status::Ok)
        return Report(s);
    if (!unwrapping.HasPrivateKey() || unwrapping.Algorithm() != CALG_RSA_KEYX)
        return Report(Status::BadKey);
    const Profile& profile = ProfileOf(kind_);
    if (!AlgorithmAllowed(profile, algorithm))
        return Report(Status::BadAlgorithm);
    if (blob.size() != kSimpleBlobPrefix + unwrapping.Bits() / 8)
        return Report(Status::BadLength);
    if (ReadLe32(blob.data() + kBlobHeaderSize) != CALG_RSA_KEYX)
        return Report(Status::BadAlgorithm);

    const Bytes wrapped = Reversed(blob.subspan(kSimpleBlobPrefix));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, unwrapping.pkey_, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return Report(Status::Failed);
    // A bad padding must fail as it does in CryptoAPI, not yield a substitute key, so
    // the implicit rejection of newer OpenSSL releases is switched off (3.0 ignores it).
    unsigned int implicitRejection = 0;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_uint("rsa_pkcs1_implicit_rejection", &implicitRejection),
        OSSL_PARAM_construct_end()};
    EVP_PKEY_CTX_set_params(ctx.get(), params);

    Bytes material(wrapped.size());
    std::size_t length = material.size();
    const bool unwrapped =
        EVP_PKEY_decrypt(ctx.get(), material.data(), &length, wrapped.data(), wrapped.size()) == 1;
    Status status = Status::Ok;
    if (!unwrapped)
        status = Status::BadData;
    else if (!KeyLengthAllowed(profile, algorithm, length))
        status = Status::BadLength;
    else
        out.reset(new SessionKey(algorithm, kind_, ByteView(material).first(length)));
    OPENSSL_cleanse(material.data(), material.size());
    return Report(status);
}

Status Provider::SignHash(KeySpec spec, std::uint32_t hashAlgorithm, ByteView hashValue,
                          Bytes& signature) const
{
    const EVP_MD* md = nullptr;
    std::size_t valueLength = 0;
    switch (hashAlgorithm) {
        case CALG_MD5:
            md = EVP_md5();
            valueLength = 16;
            break;
        case CALG_SHA1:
            md = EVP_sha1();
            valueLength = 20;
            break;
        // OpenSSL signs MD5-SHA1 without a DigestInfo, as the SSL3 hash is signed.
        case CALG_SSL3_SHAMD5:
            md = EVP_md5_sha1();
            valueLength = 36;
            break;
        default:
            return Report(Status::BadAlgorithm);
    }
    if (hashValue.size() != valueLength)
        return Report(Status::BadHash);
    std::unique_ptr<RsaKey> key;
    if (GetUserKey(spec, key) != Status::Ok)
        return Report(Status::BadKeyset);

    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key->pkey_, nullptr));
    std::size_t length = 0;
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &length, hashValue.data(), hashValue.size()) != 1)
        return Report(Status::Failed);
    Bytes raw(length);
    if (EVP_PKEY_sign(ctx.get(), raw.data(), &length, hashValue.data(), hashValue.size()) != 1)
        return Report(Status::Failed);
    raw.resize(length);
    signature = Reversed(raw);
    return Status::Ok;
}

Status ComputeDigest(std::uint32_t algorithm, ByteView data, Bytes& digest)
{
    const EVP_MD* md = algorithm == CALG_MD5    ? EVP_md5()
                       : algorithm == CALG_SHA1 ? EVP_sha1()
                                                : nullptr;
    if (!md)
        return Report(Status::BadAlgorithm);
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), value, &length, md, nullptr) != 1)
        return Report(Status::Failed);
    digest.assign(value, value + length);
    return Status::Ok;
}

}  // namespace platform::crypto
