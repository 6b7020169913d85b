/*
 * Manages RSA key pairs and session keys for exchanging encrypted data, and hashes and signs
 * buffers. Initialize opens two process-wide provider contexts on one key folder, and the codec
 * objects share them until Finalize. Each codec holds its own peer key and session key. To send a
 * key, import the peer's public key, generate a session key and export it; the receiver imports
 * that wire form, and then both sides can use the cipher methods. Failures are reported as false.
 */
#include "ctl/SecurityCodec.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ctl/Exception.h"
#include "platform/crypto/Provider.h"

namespace ctl {

namespace crypto = platform::crypto;
namespace fs = std::filesystem;
using crypto::KeySpec;
using crypto::Provider;
using crypto::ProviderKind;
using crypto::Status;

namespace {

// The two contexts: written by Initialize and Finalize only, before and after the
// threads that use the codec.
std::unique_ptr<Provider> g_base;
std::unique_ptr<Provider> g_enhanced;

// A signature pair made because signing found none is of this length.
constexpr unsigned kFallbackSignatureBits = 2048;
// An exported session key starts with its provider number in this many bytes, low byte first.
constexpr std::uint32_t kWireProviderBytes = 2;
// Names of the binary document values that carry the keys.
constexpr std::string_view kPublicKeyValue = "PK";
constexpr std::string_view kSessionKeyValue = "SK";

fs::path DataHome()
{
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. Next come HOME and the password
    // entry, with "/" as the last resort.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : "/";
    }
    return fs::path(home) / ".local" / "share";
}

fs::path ContainerFolder(unsigned char userStore)
{
    const fs::path keys = DataHome() / "zarno" / "keys";
    // Only the value 1 selects the first folder; any other value selects the machine one. Both lie
    // under DataHome().
    return userStore == 1 ? keys / "Velmora" : keys / "machine" / "Default";
}

// Opens a context on the container, creating the container when it does not
// exist. Another program that starts at the same moment may make it in
// between: then it is opened as it is, so that neither program goes on
// without the context.
bool Acquire(std::unique_ptr<Provider>& context, ProviderKind kind, const fs::path& folder)
{
    // An open context is kept and counts as not acquired, so a second Initialize without Finalize
    // in between returns false if both are already open.
    if (context)
        return false;
    Status status = Provider::Acquire(kind, folder, Provider::Open::Existing, context);
    if (status == Status::BadKeyset)
        status = Provider::Acquire(kind, folder, Provider::Open::CreateNew, context);
    if (status == Status::Exists)
        status = Provider::Acquire(kind, folder, Provider::Open::Existing, context);
    return status == Status::Ok;
}

// Returns null both for an unknown number and for a context that is not open, so callers need a
// single test.
const Provider* Context(std::uint16_t number)
{
    if (number == std::uint16_t(ProviderKind::Base))
        return g_base.get();
    if (number == std::uint16_t(ProviderKind::Enhanced))
        return g_enhanced.get();
    return nullptr;
}

// The own pair of the kind, generated with the context's default length when missing.
std::unique_ptr<crypto::RsaKey> OwnPair(const Provider& context, KeySpec spec)
{
    std::unique_ptr<crypto::RsaKey> key;
    if (context.GetUserKey(spec, key) != Status::Ok &&
        context.GenerateUserKey(spec, 0, key) != Status::Ok)
        key.reset();
    return key;
}

bool ExportOwnKey(KeySpec spec, MemoryBuffer& out)
{
    // Works with the base context only and does not fall back to the enhanced one. Exporting may
    // create the pair, and out is replaced only on success.
    if (!g_base)
        return false;
    const auto key = OwnPair(*g_base, spec);
    if (!key)
        return false;
    const crypto::Bytes blob = key->ExportPublicKeyBlob();
    out.size = 0;
    out.Append(blob.data(), std::uint32_t(blob.size()));
    return true;
}

// Signs a hash value with the own signature pair and appends the signature. A key set
// without a signature pair gets one, not exportable, and the signing is tried again.
bool SignWithSignaturePair(std::uint32_t algorithm, crypto::ByteView value, MemoryBuffer& out)
{
    // Either context will do, the base one being preferred. The signature is appended, so the
    // callers empty out first.
    const Provider* context = g_base ? g_base.get() : g_enhanced.get();
    if (!context)
        return false;
    crypto::Bytes signature;
    Status status = context->SignHash(KeySpec::Signature, algorithm, value, signature);
    if (status == Status::BadKeyset) {
        std::unique_ptr<crypto::RsaKey> pair;
        if (context->GenerateUserKey(KeySpec::Signature, kFallbackSignatureBits, pair) !=
            Status::Ok)
            return false;
        status = context->SignHash(KeySpec::Signature, algorithm, value, signature);
    }
    if (status != Status::Ok)
        return false;
    out.Append(signature.data(), std::uint32_t(signature.size()));
    return true;
}

bool HashBytes(crypto::ByteView data, std::uint32_t algorithm, MemoryBuffer& out)
{
    // Only the size is reset; the block stays, so data may view out's own bytes. They are read
    // into the digest before anything is appended.
    out.size = 0;
    if (!g_base)
        return false;
    crypto::Bytes digest;
    switch (algorithm) {
        case CALG_MD5:
        case CALG_SHA1:
            if (crypto::ComputeDigest(algorithm, data, digest) != Status::Ok)
                return false;
            out.Append(digest.data(), std::uint32_t(digest.size()));
            return true;
        // Unlike the other two cases, this one returns a signature and not the digest itself, and
        // so needs the signature pair.
        case CALG_SSL3_SHAMD5: {
            crypto::Bytes sha1;
            if (crypto::ComputeDigest(CALG_MD5, data, digest) != Status::Ok ||
                crypto::ComputeDigest(CALG_SHA1, data, sha1) != Status::Ok)
                return false;
            // The order matters: 16 bytes of MD5, then 20 of SHA-1, make the 36 bytes that
            // SignHash also expects.
            digest.insert(digest.end(), sha1.begin(), sha1.end());
            return SignWithSignaturePair(CALG_SSL3_SHAMD5, digest, out);
        }
        default:
            return false;
    }
}

crypto::ByteView View(const MemoryBuffer& buffer)
{
    return {buffer.data, buffer.size};
}

}  // namespace

SecurityCodec::SecurityCodec() = default;
SecurityCodec::~SecurityCodec() = default;

bool SecurityCodec::Initialize(unsigned char userStore)
{
    const fs::path folder = ContainerFolder(userStore);
    const bool base = Acquire(g_base, ProviderKind::Base, folder);
    const bool enhanced = Acquire(g_enhanced, ProviderKind::Enhanced, folder);
    // One context is enough for success; AvailableProviders tells which are there.
    return enhanced || base;
}

void SecurityCodec::Finalize()
{
    g_base.reset();
    g_enhanced.reset();
}

std::uint32_t SecurityCodec::AvailableProviders()
{
    // Bit 0 stands for the base context and bit 1 for the enhanced one, so both together give 3.
    return (g_base ? 1u : 0u) | (g_enhanced ? 2u : 0u);
}

bool SecurityCodec::ExportExchangeKey(MemoryBuffer& out)
{
    return ExportOwnKey(KeySpec::KeyExchange, out);
}

bool SecurityCodec::ExportExchangeKey(XMLDocument& document)
{
    MemoryBuffer blob;
    if (!ExportExchangeKey(blob))
        return false;
    document.SetValue(kPublicKeyValue, blob);
    return true;
}

bool SecurityCodec::ExportSignatureKey(MemoryBuffer& out)
{
    return ExportOwnKey(KeySpec::Signature, out);
}

bool SecurityCodec::Hash(const MemoryBuffer& data, std::uint32_t algorithm, MemoryBuffer& out)
{
    return HashBytes(View(data), algorithm, out);
}

bool SecurityCodec::Hash(const String& data, std::uint32_t algorithm, MemoryBuffer& out)
{
    return HashBytes({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, algorithm,
                     out);
}

bool SecurityCodec::ImportKey(const MemoryBuffer& blob, std::uint16_t provider)
{
    const Provider* context = Context(provider);
    if (context)
        providerNumber_ = provider;
    // The old peer key goes before the attempt, whatever its outcome, so a later ExportSessionKey
    // does not use the key of an earlier peer.
    peerKey_.reset();
    return context && context->ImportPublicKey(View(blob), peerKey_) == Status::Ok;
}

bool SecurityCodec::GenerateSessionKey(std::uint32_t algorithm, std::uint16_t provider)
{
    // An unknown number changes nothing. A known one is recorded even if its context is not open,
    // and in that case the previous session key stays.
    if (provider != std::uint16_t(ProviderKind::Base) &&
        provider != std::uint16_t(ProviderKind::Enhanced))
        return false;
    providerNumber_ = provider;
    const Provider* context = Context(provider);
    if (!context)
        return false;
    sessionKey_.reset();
    return context->GenerateSessionKey(algorithm, sessionKey_) == Status::Ok;
}

bool SecurityCodec::ExportSessionKey(MemoryBuffer& out)
{
    if (!sessionKey_ || providerNumber_ == 0 || !peerKey_)
        return false;
    // The provider is taken from the session key, because a later ImportKey may have set
    // providerNumber_ to another one.
    const Provider* context = Context(std::uint16_t(sessionKey_->Provider()));
    crypto::Bytes blob;
    if (!context || context->ExportSessionKey(*sessionKey_, *peerKey_, blob) != Status::Ok)
        return false;
    // Emptied only after the export has succeeded, so a failure leaves out untouched.
    out.size = 0;
    out << std::uint16_t(sessionKey_->Provider());
    out.Append(blob.data(), std::uint32_t(blob.size()));
    return true;
}

bool SecurityCodec::ImportSessionKey(const MemoryBuffer& wireForm)
{
    sessionKey_.reset();
    // The bytes 02 01 would read as 0x0102, or 258. Input too short for a number counts as 0,
    // which ExportSessionKey also treats as no provider.
    const std::uint16_t number = wireForm.size >= kWireProviderBytes
                                     ? std::uint16_t(wireForm.data[0] | wireForm.data[1] << 8)
                                     : 0;
    const Provider* context = Context(number);
    if (!context)
        return false;
    providerNumber_ = number;
    // The blob is opened with this side's own exchange pair, so the sender must have used the
    // public key of that pair.
    const auto exchange = OwnPair(*context, KeySpec::KeyExchange);
    return exchange && context->ImportSessionKey(View(wireForm).subspan(kWireProviderBytes),
                                                 *exchange, sessionKey_) == Status::Ok;
}

bool SecurityCodec::ImportSessionKey(const XMLDocument& document)
{
    MemoryBuffer wireForm;
    try {
        document.GetValue(kSessionKeyValue, wireForm);
    } catch (const Exception&) {
        // A missing value drops the old session key too, just as a failed import of the binary
        // form does.
        sessionKey_.reset();
        return false;
    }
    return ImportSessionKey(wireForm);
}

bool SecurityCodec::Cipher(MemoryBuffer& buffer, bool encrypt)
{
    if (!sessionKey_)
        return false;
    std::size_t length = buffer.size;
    Status status = Status::Ok;
    // At most twice: the first answer may name the room the result needs.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Built anew in each round, because Reserve may move the block. It spans the whole
        // capacity, so the result can grow into the spare room, while length says how much is
        // input.
        const std::span<std::uint8_t> room(buffer.data, buffer.capacity);
        length = buffer.size;
        status = encrypt ? sessionKey_->Encrypt(room, length) : sessionKey_->Decrypt(room, length);
        if (status != Status::MoreData)
            break;
        // The length now holds the room needed. If 16 bytes in a block of 16 call for 24, Reserve
        // carries the content into a block of 24 and the second round works there. A second
        // MoreData ends in false.
        buffer.Reserve(std::uint32_t(length));
    }
    if (status != Status::Ok)
        return false;
    // Set only on success; after a failure the buffer keeps its old size, though it may have a
    // larger block.
    buffer.size = std::uint32_t(length);
    return true;
}

bool SecurityCodec::CipherBlock(unsigned char* bytes, std::uint32_t length, bool encrypt)
{
    if (!sessionKey_)
        return false;
    const std::span<std::uint8_t> block(bytes, length);
    std::size_t result = length;
    const Status status =
        encrypt ? sessionKey_->Encrypt(block, result) : sessionKey_->Decrypt(block, result);
    // The caller's block cannot grow, so a result of any other length counts as failure.
    return status == Status::Ok && result == length;
}

bool SecurityCodec::Encrypt(MemoryBuffer& buffer)
{
    return Cipher(buffer, true);
}
bool SecurityCodec::Decrypt(MemoryBuffer& buffer)
{
    return Cipher(buffer, false);
}

bool SecurityCodec::EncryptBlock(unsigned char* bytes, std::uint32_t length)
{
    return CipherBlock(bytes, length, true);
}

bool SecurityCodec::DecryptBlock(unsigned char* bytes, std::uint32_t length)
{
    return CipherBlock(bytes, length, false);
}

bool SecurityCodec::SignHash(const MemoryBuffer& digest, MemoryBuffer& out)
{
    // The digest and out must be different buffers, since out is emptied before the digest's size
    // is tested.
    out.size = 0;
    constexpr std::uint32_t kShaMd5Length = 36;
    return digest.size == kShaMd5Length &&
           SignWithSignaturePair(CALG_SSL3_SHAMD5, View(digest), out);
}

bool SecurityCodec::Sign(const MemoryBuffer& data, MemoryBuffer& out)
{
    // Here too data must not be the same buffer as out. Unlike Hash, this works with only the
    // enhanced context open.
    out.size = 0;
    crypto::Bytes digest;
    return crypto::ComputeDigest(CALG_MD5, View(data), digest) == Status::Ok &&
           SignWithSignaturePair(CALG_MD5, digest, out);
}

}  // namespace ctl
