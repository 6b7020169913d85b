#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/testing/CryptoFixtures.h"
#include "platform/crypto/Provider.h"
#include "platform/crypto/Rc4.h"
#include "testsupport/TempDir.h"

using namespace platform::crypto;
using cryptotest::FromHex;
using cryptotest::ReadFixture;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<Provider> Open(ProviderKind kind, const fs::path& container)
{
    std::unique_ptr<Provider> provider;
    EXPECT_EQ(Provider::Acquire(kind, container, Provider::Open::Existing, provider), Status::Ok);
    return provider;
}

// A provider on a container holding the fixture keys.
struct FixtureContainer {
    testsupport::TempDir dir;
    fs::path path = dir / "Velmora";
    FixtureContainer() { cryptotest::InstallFixtureKeys(path); }
    std::unique_ptr<Provider> Open(ProviderKind kind) const { return ::Open(kind, path); }
};

std::unique_ptr<RsaKey> UserKey(const Provider& provider, KeySpec spec)
{
    std::unique_ptr<RsaKey> key;
    EXPECT_EQ(provider.GetUserKey(spec, key), Status::Ok);
    return key;
}

std::unique_ptr<SessionKey> ImportFixtureSessionKey(const Provider& provider,
                                                    const std::string& name)
{
    std::unique_ptr<SessionKey> key;
    EXPECT_EQ(
        provider.ImportSessionKey(ReadFixture(name), *UserKey(provider, KeySpec::KeyExchange), key),
        Status::Ok);
    return key;
}

Bytes EncryptCopy(const SessionKey& key, Bytes data)
{
    std::size_t length = data.size();
    data.resize(data.size() + 16);
    EXPECT_EQ(key.Encrypt(data, length), Status::Ok);
    data.resize(length);
    return data;
}

void ExpectKeystream(const Bytes& stream, std::span<const cryptotest::KeystreamRow> rows)
{
    for (const auto& row : rows)
        EXPECT_EQ(Bytes(stream.begin() + row.offset, stream.begin() + row.offset + 16),
                  FromHex(row.bytes))
            << "offset " << row.offset;
}

}  // namespace

TEST(CryptoRc4, KeystreamMatchesRfc6229)
{
    for (auto [key, rows] : {std::pair{FromHex("0102030405"), std::span(cryptotest::kRfc6229Key40)},
                             std::pair{FromHex("0102030405060708090a0b0c0d0e0f10"),
                                       std::span(cryptotest::kRfc6229Key128)}}) {
        Bytes stream(cryptotest::kRfc6229Span, 0);
        Rc4 cipher(key);
        // In two pieces: the stream goes on across calls.
        cipher.Apply(std::span(stream).first(1000));
        cipher.Apply(std::span(stream).subspan(1000));
        ExpectKeystream(stream, rows);
    }
}

TEST(CryptoRc4, EveryBlockFromTheStartLeavesTheRunningStreamAlone)
{
    const Bytes key = FromHex("0102030405060708090a0b0c0d0e0f10");
    Rc4 cipher(key);
    Bytes running(16, 0);
    cipher.Apply(running);  // the running stream moves 16 bytes on
    for (int block = 0; block < 2; ++block) {
        Bytes stream(cryptotest::kRfc6229Span, 0);
        cipher.ApplyFromStart(stream);
        ExpectKeystream(stream, cryptotest::kRfc6229Key128);
    }
    // Blocks ciphered from the start at the same time, on threads of their own.
    std::vector<Bytes> streams(4, Bytes(cryptotest::kRfc6229Span, 0));
    std::vector<std::thread> threads;
    for (Bytes& stream : streams)
        threads.emplace_back([&cipher, &stream] {
            for (int i = 0; i < 50; ++i) {
                std::fill(stream.begin(), stream.end(), 0);
                cipher.ApplyFromStart(stream);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const Bytes& stream : streams)
        ExpectKeystream(stream, cryptotest::kRfc6229Key128);
    Bytes next(16, 0);
    cipher.Apply(next);
    Bytes reference(32, 0);
    Rc4(key).Apply(reference);
    EXPECT_EQ(next, Bytes(reference.begin() + 16, reference.end()));
}

TEST(CryptoContainer, OpensExistingFolderAndCreatesNewOneOnlyOnce)
{
    testsupport::TempDir dir;
    const fs::path container = dir / "keys" / "Velmora";
    std::unique_ptr<Provider> provider;
    EXPECT_EQ(Provider::Acquire(ProviderKind::Base, container, Provider::Open::Existing, provider),
              Status::BadKeyset);
    EXPECT_EQ(LastError(), 0x80090016u);
    EXPECT_FALSE(provider);

    ASSERT_EQ(Provider::Acquire(ProviderKind::Base, container, Provider::Open::CreateNew, provider),
              Status::Ok);
    EXPECT_EQ(cryptotest::FileMode(container), 0700u);
    EXPECT_EQ(cryptotest::FileMode(dir / "keys"), 0700u);
    EXPECT_STREQ(provider->Name(), "Microsoft Base Cryptographic Provider v1.0");

    std::unique_ptr<Provider> again;
    EXPECT_EQ(
        Provider::Acquire(ProviderKind::Enhanced, container, Provider::Open::CreateNew, again),
        Status::Exists);
    EXPECT_EQ(Provider::Acquire(ProviderKind::Enhanced, container, Provider::Open::Existing, again),
              Status::Ok);
}

TEST(CryptoContainer, GeneratedPairIsStoredPrivatelyAndSharedByBothProfiles)
{
    testsupport::TempDir dir;
    std::unique_ptr<Provider> base;
    ASSERT_EQ(Provider::Acquire(ProviderKind::Base, dir / "c", Provider::Open::CreateNew, base),
              Status::Ok);
    auto enhanced = Open(ProviderKind::Enhanced, dir / "c");
    std::unique_ptr<RsaKey> key;
    EXPECT_EQ(base->GetUserKey(KeySpec::KeyExchange, key), Status::NoKey);

    ASSERT_EQ(base->GenerateUserKey(KeySpec::KeyExchange, 0, key), Status::Ok);
    EXPECT_EQ(key->Bits(), 512u);
    EXPECT_EQ(key->Algorithm(), CALG_RSA_KEYX);
    EXPECT_EQ(cryptotest::FileMode(dir / "c" / "exchange.pem"), 0600u);
    // The other profile finds the pair, and asking it to generate keeps the stored one.
    std::unique_ptr<RsaKey> seen;
    ASSERT_EQ(enhanced->GenerateUserKey(KeySpec::KeyExchange, 0, seen), Status::Ok);
    EXPECT_EQ(seen->ExportPublicKeyBlob(), key->ExportPublicKeyBlob());

    ASSERT_EQ(enhanced->GenerateUserKey(KeySpec::Signature, 0, key), Status::Ok);
    EXPECT_EQ(key->Bits(), 1024u);
    EXPECT_EQ(key->Algorithm(), CALG_RSA_SIGN);
    EXPECT_EQ(fs::directory_iterator(dir / "c") == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(dir / "c"))
        EXPECT_EQ(entry.path().filename().string()[0] != '.', true) << "temporary file left";
}

TEST(CryptoContainer, UnreadableKeyFileCountsAsMissingAndIsReplaced)
{
    testsupport::TempDir dir;
    fs::create_directories(dir / "c");
    std::ofstream(dir / "c" / "exchange.pem") << "-----BEGIN PRIVATE KEY-----\nAAAA\n";
    auto provider = Open(ProviderKind::Base, dir / "c");
    std::unique_ptr<RsaKey> key;
    EXPECT_EQ(provider->GetUserKey(KeySpec::KeyExchange, key), Status::NoKey);
    ASSERT_EQ(provider->GenerateUserKey(KeySpec::KeyExchange, 0, key), Status::Ok);
    std::unique_ptr<RsaKey> reread;
    ASSERT_EQ(provider->GetUserKey(KeySpec::KeyExchange, reread), Status::Ok);
    EXPECT_EQ(reread->ExportPublicKeyBlob(), key->ExportPublicKeyBlob());
}

TEST(CryptoPublicKeyBlob, ExportOfOwnPairsEqualsIndependentBlobs)
{
    FixtureContainer fixture;
    auto provider = fixture.Open(ProviderKind::Base);
    EXPECT_EQ(UserKey(*provider, KeySpec::KeyExchange)->ExportPublicKeyBlob(),
              ReadFixture("exchange_key.publickeyblob"));
    EXPECT_EQ(UserKey(*provider, KeySpec::Signature)->ExportPublicKeyBlob(),
              ReadFixture("signature_key.publickeyblob"));
}

TEST(CryptoPublicKeyBlob, ImportKeepsAlgorithmAndLength)
{
    FixtureContainer fixture;
    auto provider = fixture.Open(ProviderKind::Enhanced);
    for (const char* name : {"exchange_key.publickeyblob", "signature_key.publickeyblob"}) {
        std::unique_ptr<RsaKey> key;
        ASSERT_EQ(provider->ImportPublicKey(ReadFixture(name), key), Status::Ok) << name;
        EXPECT_FALSE(key->HasPrivateKey());
        EXPECT_EQ(key->ExportPublicKeyBlob(), ReadFixture(name));
    }
}

TEST(CryptoPublicKeyBlob, MalformedBlobsAreRefused)
{
    const Bytes good = ReadFixture("exchange_key.publickeyblob");  // 1024 bits
    const cryptotest::BlobDamage cases[] = {
        {"empty", 0, 0, true, Status::BadData},
        {"header only", 8, 0, true, Status::BadData},
        {"without modulus", 20, 0, true, Status::BadLength},
        {"one modulus byte short", 147, 0, true, Status::BadLength},
        {"private key blob type", 0, 0x07, false, Status::BadType},
        {"version 3", 1, 0x03, false, Status::BadVersion},
        {"reserved set", 2, 0x01, false, Status::BadData},
        {"RC4 algorithm", 5, 0x68, false, Status::BadAlgorithm},
        {"RSA2 magic", 11, '2', false, Status::BadData},
        {"bit length 1028", 12, 0x04, false, Status::BadLength},
        {"bit length 1032", 12, 0x08, false, Status::BadLength},
        {"bit length 256", 13, 0x01, false, Status::BadLength},
        {"even exponent", 16, 0x02, false, Status::BadData},
        {"exponent 1", 18, 0x00, false, Status::BadData},
        {"even modulus", 20, 0x12, false, Status::BadData},
        {"modulus top byte zero", 147, 0x00, false, Status::BadData},
    };
    FixtureContainer fixture;
    auto provider = fixture.Open(ProviderKind::Base);
    for (const auto& c : cases) {
        std::unique_ptr<RsaKey> key;
        EXPECT_EQ(provider->ImportPublicKey(cryptotest::Damaged(good, c), key), c.expected)
            << c.what;
        EXPECT_FALSE(key) << c.what;
        EXPECT_EQ(LastError(), std::uint32_t(c.expected)) << c.what;
    }
    Bytes longer = good;
    longer.push_back(0);
    std::unique_ptr<RsaKey> key;
    EXPECT_EQ(provider->ImportPublicKey(longer, key), Status::BadLength);
}

TEST(CryptoSimpleBlob, IndependentBlobsUnwrapToTheirKeys)
{
    FixtureContainer fixture;
    auto base = fixture.Open(ProviderKind::Base);
    auto enhanced = fixture.Open(ProviderKind::Enhanced);

    // 128-bit RC4: each call restarts the RFC 6229 keystream.
    auto rc4 = ImportFixtureSessionKey(*enhanced, "rc4_128.simpleblob");
    ASSERT_TRUE(rc4);
    EXPECT_EQ(rc4->KeyLength(), 16u);
    for (int call = 0; call < 2; ++call)
        ExpectKeystream(EncryptCopy(*rc4, Bytes(cryptotest::kRfc6229Span, 0)),
                        cryptotest::kRfc6229Key128);

    // 40-bit RC4 in the Base profile: 5 key bytes and 11 zero salt bytes.
    auto rc4Short = ImportFixtureSessionKey(*base, "rc4_40.simpleblob");
    ASSERT_TRUE(rc4Short);
    EXPECT_EQ(rc4Short->KeyLength(), 5u);
    EXPECT_EQ(EncryptCopy(*rc4Short, ReadFixture("plain.txt")), ReadFixture("rc4_40.cipher"));

    auto des = ImportFixtureSessionKey(*enhanced, "3des.simpleblob");
    ASSERT_TRUE(des);
    EXPECT_EQ(des->Algorithm(), CALG_3DES);
    EXPECT_EQ(EncryptCopy(*des, ReadFixture("plain.txt")), ReadFixture("3des.cipher"));
}

TEST(CryptoSimpleBlob, KeysBeyondTheProfileAreRefused)
{
    FixtureContainer fixture;
    auto base = fixture.Open(ProviderKind::Base);
    auto exchange = UserKey(*base, KeySpec::KeyExchange);
    std::unique_ptr<SessionKey> key;
    EXPECT_EQ(base->ImportSessionKey(ReadFixture("rc4_128.simpleblob"), *exchange, key),
              Status::BadLength);
    EXPECT_EQ(base->ImportSessionKey(ReadFixture("3des.simpleblob"), *exchange, key),
              Status::BadAlgorithm);
    EXPECT_FALSE(key);
}

TEST(CryptoSimpleBlob, MalformedBlobsAreRefused)
{
    const Bytes good = ReadFixture("rc4_128.simpleblob");  // 12 + 128 bytes
    const cryptotest::BlobDamage cases[] = {
        {"empty", 0, 0, true, Status::BadData},
        {"header only", 8, 0, true, Status::BadLength},
        {"one byte short", 139, 0, true, Status::BadLength},
        {"public key blob type", 0, 0x06, false, Status::BadType},
        {"version 1", 1, 0x01, false, Status::BadVersion},
        {"reserved set", 3, 0x80, false, Status::BadData},
        {"unknown session algorithm", 4, 0x03, false, Status::BadAlgorithm},
        {"wrapping algorithm not RSA key exchange", 9, 0x80, false, Status::BadAlgorithm},
        {"cipher text changed", 40, 0x48, false, Status::BadData},  // was 0x47
        {"cipher text above the modulus", 139, 0xFF, false, Status::BadData},
    };
    FixtureContainer fixture;
    auto provider = fixture.Open(ProviderKind::Enhanced);
    auto exchange = UserKey(*provider, KeySpec::KeyExchange);
    for (const auto& c : cases) {
        std::unique_ptr<SessionKey> key;
        EXPECT_EQ(provider->ImportSessionKey(cryptotest::Damaged(good, c), *exchange, key),
                  c.expected)
            << c.what;
        EXPECT_FALSE(key) << c.what;
    }
    std::unique_ptr<SessionKey> key;
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(provider->ImportSessionKey(longer, *exchange, key), Status::BadLength);
    // Only the own exchange pair, with its private half, unwraps.
    EXPECT_EQ(provider->ImportSessionKey(good, *UserKey(*provider, KeySpec::Signature), key),
              Status::BadKey);
    std::unique_ptr<RsaKey> publicOnly;
    ASSERT_EQ(provider->ImportPublicKey(ReadFixture("exchange_key.publickeyblob"), publicOnly),
              Status::Ok);
    EXPECT_EQ(provider->ImportSessionKey(good, *publicOnly, key), Status::BadKey);
}

TEST(CryptoSimpleBlob, GeneratedKeysRoundTripBetweenContexts)
{
    FixtureContainer fixture;
    for (auto [kind, algorithm, length] : {std::tuple{ProviderKind::Base, CALG_RC4, 5u},
                                           std::tuple{ProviderKind::Enhanced, CALG_RC4, 16u},
                                           std::tuple{ProviderKind::Enhanced, CALG_3DES, 24u}}) {
        auto sender = fixture.Open(kind);
        auto receiver = fixture.Open(kind);
        std::unique_ptr<SessionKey> key;
        ASSERT_EQ(sender->GenerateSessionKey(algorithm, key), Status::Ok);
        EXPECT_EQ(key->KeyLength(), length);
        std::unique_ptr<RsaKey> peer;
        ASSERT_EQ(sender->ImportPublicKey(ReadFixture("exchange_key.publickeyblob"), peer),
                  Status::Ok);
        Bytes blob;
        ASSERT_EQ(sender->ExportSessionKey(*key, *peer, blob), Status::Ok);
        EXPECT_EQ(blob.size(), 12u + 128u);
        EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 12),
                  (Bytes{1, 2, 0, 0, std::uint8_t(algorithm), std::uint8_t(algorithm >> 8), 0, 0,
                         0x00, 0xA4, 0, 0}));

        std::unique_ptr<SessionKey> received;
        ASSERT_EQ(
            receiver->ImportSessionKey(blob, *UserKey(*receiver, KeySpec::KeyExchange), received),
            Status::Ok);
        const Bytes plain = ReadFixture("plain.txt");
        Bytes cipher = EncryptCopy(*key, plain);
        EXPECT_NE(cipher, plain);
        EXPECT_EQ(EncryptCopy(*received, plain), cipher);
        std::size_t decrypted = cipher.size();
        ASSERT_EQ(received->Decrypt(cipher, decrypted), Status::Ok);
        cipher.resize(decrypted);
        EXPECT_EQ(cipher, plain);
    }
}

TEST(CryptoSimpleBlob, ExportNeedsAnExchangeKeyOfTheSameContext)
{
    FixtureContainer fixture;
    auto base = fixture.Open(ProviderKind::Base);
    auto enhanced = fixture.Open(ProviderKind::Enhanced);
    std::unique_ptr<SessionKey> key;
    ASSERT_EQ(enhanced->GenerateSessionKey(CALG_RC4, key), Status::Ok);
    std::unique_ptr<RsaKey> basePeer, enhancedSignature;
    ASSERT_EQ(base->ImportPublicKey(ReadFixture("exchange_key.publickeyblob"), basePeer),
              Status::Ok);
    ASSERT_EQ(
        enhanced->ImportPublicKey(ReadFixture("signature_key.publickeyblob"), enhancedSignature),
        Status::Ok);
    Bytes blob{0xEE};
    EXPECT_EQ(enhanced->ExportSessionKey(*key, *basePeer, blob), Status::BadKey);
    EXPECT_EQ(enhanced->ExportSessionKey(*key, *enhancedSignature, blob), Status::BadKey);
    EXPECT_EQ(blob, Bytes{0xEE});
    EXPECT_EQ(base->GenerateSessionKey(CALG_3DES, key), Status::BadAlgorithm);
    EXPECT_EQ(base->GenerateSessionKey(CALG_MD5, key), Status::BadAlgorithm);
}

TEST(CryptoSessionKeyCipher, TripleDesAsksForRoomAndChecksPadding)
{
    FixtureContainer fixture;
    auto des = ImportFixtureSessionKey(*fixture.Open(ProviderKind::Enhanced), "3des.simpleblob");
    ASSERT_TRUE(des);
    Bytes buffer(16, 0x41);
    std::size_t length = 16;
    EXPECT_EQ(des->Encrypt(buffer, length), Status::MoreData);
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(buffer, Bytes(16, 0x41));
    EXPECT_EQ(LastError(), 234u);

    buffer.resize(24);
    length = 16;
    ASSERT_EQ(des->Encrypt(buffer, length), Status::Ok);
    EXPECT_EQ(length, 24u);
    Bytes broken = buffer;
    broken[23] ^= 1;  // last block garbled: its padding no longer checks
    EXPECT_EQ(des->Decrypt(broken, length), Status::BadData);
    length = 20;
    EXPECT_EQ(des->Decrypt(buffer, length), Status::BadData);
    length = 0;
    EXPECT_EQ(des->Decrypt(buffer, length), Status::BadData);
    length = 24;
    ASSERT_EQ(des->Decrypt(buffer, length), Status::Ok);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16), Bytes(16, 0x41));
}

TEST(CryptoSignature, SignaturesEqualIndependentOnes)
{
    FixtureContainer fixture;
    auto provider = fixture.Open(ProviderKind::Base);
    Bytes signature;
    ASSERT_EQ(provider->SignHash(KeySpec::Signature, CALG_SSL3_SHAMD5, ReadFixture("plain.md5sha1"),
                                 signature),
              Status::Ok);
    EXPECT_EQ(signature, ReadFixture("plain_shamd5.signature"));

    Bytes md5;
    ASSERT_EQ(ComputeDigest(CALG_MD5, ReadFixture("plain.txt"), md5), Status::Ok);
    ASSERT_EQ(provider->SignHash(KeySpec::Signature, CALG_MD5, md5, signature), Status::Ok);
    EXPECT_EQ(signature, ReadFixture("plain_md5.signature"));
}

TEST(CryptoSignature, WrongValueLengthOrMissingPairFails)
{
    testsupport::TempDir dir;
    fs::create_directories(dir / "empty");
    auto provider = Open(ProviderKind::Base, dir / "empty");
    Bytes signature;
    EXPECT_EQ(provider->SignHash(KeySpec::Signature, CALG_SSL3_SHAMD5, Bytes(36), signature),
              Status::BadKeyset);
    EXPECT_EQ(provider->SignHash(KeySpec::Signature, CALG_SSL3_SHAMD5, Bytes(35), signature),
              Status::BadHash);
    EXPECT_EQ(provider->SignHash(KeySpec::Signature, CALG_MD5, Bytes(20), signature),
              Status::BadHash);
    EXPECT_EQ(provider->SignHash(KeySpec::Signature, CALG_RC4, Bytes(16), signature),
              Status::BadAlgorithm);
}

TEST(CryptoDigest, KnownAnswers)
{
    const std::string abc = "abc";
    const Bytes text(abc.begin(), abc.end());
    struct Case {
        std::uint32_t algorithm;
        Bytes data;
        const char* digest;
    };
    const Case cases[] = {
        {CALG_MD5, {}, "d41d8cd98f00b204e9800998ecf8427e"},
        {CALG_MD5, text, "900150983cd24fb0d6963f7d28e17f72"},
        {CALG_SHA1, {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {CALG_SHA1, text, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const auto& c : cases) {
        Bytes digest;
        ASSERT_EQ(ComputeDigest(c.algorithm, c.data, digest), Status::Ok);
        EXPECT_EQ(digest, FromHex(c.digest));
    }
    Bytes md5, sha1;
    ComputeDigest(CALG_MD5, ReadFixture("plain.txt"), md5);
    ComputeDigest(CALG_SHA1, ReadFixture("plain.txt"), sha1);
    md5.insert(md5.end(), sha1.begin(), sha1.end());
    EXPECT_EQ(md5, ReadFixture("plain.md5sha1"));
    Bytes digest;
    EXPECT_EQ(ComputeDigest(CALG_SSL3_SHAMD5, text, digest), Status::BadAlgorithm);
}
