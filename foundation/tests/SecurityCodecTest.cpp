/*
 * Exercises key storage, session keys, hashing and signing against a user key store on disk, with
 * independently made fixtures and published test values as the reference. The provider contexts
 * are static and shared by all codecs, so Initialize comes first and Finalize must run before
 * another test can open them. A codec object holds its own session key and, for wrapping that key,
 * the public key of its peer. One fixture class starts with known key pairs in the store, the
 * other leaves the codec to make its own.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crypto/testing/CryptoFixtures.h"
#include "ctl/SecurityCodec.h"

using ctl::MemoryBuffer;
using ctl::SecurityCodec;
using namespace ctl;  // the algorithm identifiers
using cryptotest::FromHex;
using cryptotest::ReadFixture;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME has to be set before this is called, since a path cannot be built from the null
// pointer getenv returns otherwise.
fs::path Container()
{
    return fs::path(std::getenv("XDG_DATA_HOME")) / "zarno" / "keys" / "Velmora";
}

MemoryBuffer Buffer(const Bytes& bytes)
{
    return MemoryBuffer(bytes.data(), std::uint32_t(bytes.size()));
}

Bytes Of(const MemoryBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.size);
}

// The session-key wire form: provider number, then the SIMPLEBLOB.
MemoryBuffer WireForm(std::uint16_t provider, const Bytes& simpleBlob)
{
    // The number takes two bytes, low byte first, so provider 2 becomes 02 00. Append adds the
    // blob bare; streaming it in as a buffer would put a four-byte length before it.
    MemoryBuffer wire;
    wire << provider;
    wire.Append(simpleBlob.data(), std::uint32_t(simpleBlob.size()));
    return wire;
}

// Contexts opened on a user key store that holds the fixture key pairs.
class SecurityCodecWithFixtureKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key files have to be in place before the contexts open, so that the tests work with
        // the known pairs.
        cryptotest::InstallFixtureKeys(Container());
        ASSERT_TRUE(SecurityCodec::Initialize(1));
    }
    // The contexts outlive the test object. Left open, they would make the next test's Initialize
    // return false.
    void TearDown() override { SecurityCodec::Finalize(); }
};

class SecurityCodecOnFreshStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SecurityCodec::Initialize(1)); }
    void TearDown() override { SecurityCodec::Finalize(); }
};

}  // namespace

TEST(SecurityCodecContexts, InitializeOpensBothContextsOnceOnANewContainer)
{
    EXPECT_EQ(SecurityCodec::AvailableProviders(), 0u);
    ASSERT_TRUE(SecurityCodec::Initialize(1));
    // Two contexts give 3, so the value is not a count of them.
    EXPECT_EQ(SecurityCodec::AvailableProviders(), 3u);
    EXPECT_TRUE(fs::is_directory(Container()));
    EXPECT_EQ(cryptotest::FileMode(Container()), 0700u);

    // A second call while the contexts are open is refused and leaves them as they were.
    EXPECT_FALSE(SecurityCodec::Initialize(1));
    EXPECT_EQ(SecurityCodec::AvailableProviders(), 3u);

    SecurityCodec::Finalize();
    EXPECT_EQ(SecurityCodec::AvailableProviders(), 0u);
    // The byte 7 is a marker: an export that fails must leave the caller's buffer alone.
    MemoryBuffer out = Buffer({7});
    EXPECT_FALSE(SecurityCodec::ExportExchangeKey(out));
    EXPECT_EQ(Of(out), Bytes{7});
    SecurityCodec codec;
    EXPECT_FALSE(codec.GenerateSessionKey(CALG_RC4, 2));
}

// Programs that start together on a new key store (a user's service doubles,
// say) all make its container at once: the ones that find it made meanwhile
// open it, and each holds both contexts.
TEST(SecurityCodecContexts, ProcessesThatMakeTheContainerAtOnceAllHoldBothContexts)
{
    constexpr int Processes = 8;
    ASSERT_FALSE(fs::exists(Container()));
    // The pipe is a starting gate. The children block in read until the last copy of the write end
    // is closed, and then all see the end of the stream together. That is why each child closes
    // its own copy first; one left open would keep them waiting for ever.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < Processes; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Each starts as a new program would, once all are there.
            ::close(go[1]);
            char start = 0;
            [[maybe_unused]] const auto got = ::read(go[0], &start, 1);
            // Clears any context state taken over from the parent by fork, so that Initialize
            // starts afresh.
            SecurityCodec::Finalize();
            // The result shows through the exit status, which carries AvailableProviders back to
            // the parent. _exit leaves without running the test program's own exit handlers in the
            // child.
            SecurityCodec::Initialize(1);
            ::_exit(static_cast<int>(SecurityCodec::AvailableProviders()));
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // all start now
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that crashed has no exit status to compare, so this is checked first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "providers held";
    }
}

TEST(SecurityCodecContexts, NoContextWhenTheKeyStoreCannotBeMade)
{
    const fs::path blocker = fs::path(std::getenv("XDG_DATA_HOME")) / "zarno";
    // The temporary stream is closed at the end of this statement, so a plain file already stands
    // where the store needs a folder.
    std::ofstream(blocker) << "not a folder";
    EXPECT_FALSE(SecurityCodec::Initialize(1));
    EXPECT_EQ(SecurityCodec::AvailableProviders(), 0u);
    MemoryBuffer out;
    // Even a plain digest needs an open context.
    EXPECT_FALSE(SecurityCodec::Hash(ctl::String("abc"), CALG_MD5, out));
}

TEST_F(SecurityCodecOnFreshStore, OwnPairsAreMadeOnFirstExportAndKept)
{
    MemoryBuffer exchange, again, signature;
    ASSERT_TRUE(SecurityCodec::ExportExchangeKey(exchange));
    ASSERT_TRUE(SecurityCodec::ExportExchangeKey(again));
    EXPECT_EQ(Of(exchange), Of(again));
    // Base context's default length: 512 bits.
    EXPECT_EQ(Bytes(exchange.data, exchange.data + 20),
              FromHex("0602000000a40000525341310002000001000100"));
    // 512 bits are 64 bytes of modulus behind a header of 20. Bytes 12 to 15 of that header, 00 02
    // 00 00, give the length in bits, low byte first.
    EXPECT_EQ(exchange.size, 20u + 64u);
    EXPECT_EQ(cryptotest::FileMode(Container() / "exchange.pem"), 0600u);

    ASSERT_TRUE(SecurityCodec::ExportSignatureKey(signature));
    // The header differs from that of the exchange key in its algorithm field: 00 24 here, 00 a4
    // there.
    EXPECT_EQ(Bytes(signature.data, signature.data + 8), FromHex("0602000000240000"));
    EXPECT_NE(Of(signature), Of(exchange));

    // A pair removed from the container is made anew.
    fs::remove(Container() / "exchange.pem");
    // The contexts have stayed open since the file was removed, so the export has to notice that
    // the pair is gone from the container.
    ASSERT_TRUE(SecurityCodec::ExportExchangeKey(again));
    EXPECT_NE(Of(again), Of(exchange));
}

TEST_F(SecurityCodecWithFixtureKeys, ExportedPublicKeysEqualIndependentBlobs)
{
    MemoryBuffer blob;
    ASSERT_TRUE(SecurityCodec::ExportExchangeKey(blob));
    EXPECT_EQ(Of(blob), ReadFixture("exchange_key.publickeyblob"));
    // The buffer still holds the exchange key; the export replaces it rather than adding to it.
    ASSERT_TRUE(SecurityCodec::ExportSignatureKey(blob));
    EXPECT_EQ(Of(blob), ReadFixture("signature_key.publickeyblob"));
}

TEST_F(SecurityCodecWithFixtureKeys, IndependentSessionKeysRestartTheKeystreamOnEveryCall)
{
    SecurityCodec codec;
    ASSERT_TRUE(codec.ImportSessionKey(WireForm(2, ReadFixture("rc4_128.simpleblob"))));
    // RC4 combines its keystream with the data by XOR, so ciphering zeros lays the keystream bare.
    // The second round expects the same bytes as the first, which fails if the cipher carries on
    // where the last call stopped.
    for (int call = 0; call < 2; ++call) {
        MemoryBuffer stream = Buffer(Bytes(cryptotest::kRfc6229Span, 0));
        ASSERT_TRUE(codec.Encrypt(stream));
        ASSERT_EQ(stream.size, cryptotest::kRfc6229Span);
        for (const auto& row : cryptotest::kRfc6229Key128)
            EXPECT_EQ(Bytes(stream.data + row.offset, stream.data + row.offset + 16),
                      FromHex(row.bytes));
    }
    // A block call starts at the head of the keystream too, whatever was ciphered before.
    // Deciphering gives the zeros back because it restarts in the same way.
    Bytes block(16, 0);
    ASSERT_TRUE(codec.EncryptBlock(block.data(), 16));
    EXPECT_EQ(block, FromHex(cryptotest::kRfc6229Key128[0].bytes));
    ASSERT_TRUE(codec.DecryptBlock(block.data(), 16));
    EXPECT_EQ(block, Bytes(16, 0));

    // A 40-bit key of the Base provider ciphers with 11 zero salt bytes.
    ASSERT_TRUE(codec.ImportSessionKey(WireForm(1, ReadFixture("rc4_40.simpleblob"))));
    MemoryBuffer text = Buffer(ReadFixture("plain.txt"));
    ASSERT_TRUE(codec.Encrypt(text));
    EXPECT_EQ(Of(text), ReadFixture("rc4_40.cipher"));
    ASSERT_TRUE(codec.Decrypt(text));
    EXPECT_EQ(Of(text), ReadFixture("plain.txt"));
}

TEST_F(SecurityCodecWithFixtureKeys, MalformedSessionKeyWireFormsAreRefused)
{
    const Bytes blob = ReadFixture("rc4_128.simpleblob");
    const Bytes truncated(blob.begin(), blob.end() - 1);
    Bytes wrongHeader = blob;
    // 0x06 is the first byte of the public key blobs exported above, so the blob now claims to be
    // of the wrong kind.
    wrongHeader[0] = 0x06;
    struct Case {
        const char* what;
        MemoryBuffer wire;
    };
    // Provider 258 is 0x0102, written as 02 01. Its low byte alone would pass for provider 2, so
    // the case fails if the high byte is ignored.
    Case cases[] = {
        {"empty", MemoryBuffer()},
        {"one byte", Buffer({0x02})},
        {"provider number only", Buffer({0x02, 0x00})},
        {"provider 3", WireForm(3, blob)},
        {"provider 0", WireForm(0, blob)},
        {"provider 258", WireForm(0x0102, blob)},
        {"128-bit key for the Base provider", WireForm(1, blob)},
        {"truncated blob", WireForm(2, truncated)},
        {"wrong blob header", WireForm(2, wrongHeader)},
    };
    for (auto& c : cases) {
        SecurityCodec codec;
        // A good key goes in first, so that the checks below can tell a codec that dropped its key
        // from one that never had any.
        ASSERT_TRUE(codec.ImportSessionKey(WireForm(2, blob)));
        EXPECT_FALSE(codec.ImportSessionKey(c.wire)) << c.what;
        // The key held before is gone: ciphering fails instead of using it.
        MemoryBuffer data = Buffer({1, 2, 3});
        EXPECT_FALSE(codec.Encrypt(data)) << c.what;
        EXPECT_EQ(Of(data), (Bytes{1, 2, 3})) << c.what;
        Bytes block{1, 2, 3};
        EXPECT_FALSE(codec.EncryptBlock(block.data(), 3)) << c.what;
    }
}

TEST_F(SecurityCodecOnFreshStore, SessionKeysRoundTripBetweenServerAndEngineCodecs)
{
    // One process plays both sides: the public half goes to the server codec, and the private half
    // stays in the container for the engine's imports.
    MemoryBuffer engineKey;
    ASSERT_TRUE(SecurityCodec::ExportExchangeKey(engineKey));
    for (std::uint16_t provider : {1, 2}) {
        // The server side: wraps a new key for the engine's exchange key.
        SecurityCodec server;
        ASSERT_TRUE(server.ImportKey(engineKey, provider));
        ASSERT_TRUE(server.GenerateSessionKey(CALG_RC4, provider));
        MemoryBuffer wire;
        ASSERT_TRUE(server.ExportSessionKey(wire));
        EXPECT_EQ(Bytes(wire.data, wire.data + 2), (Bytes{std::uint8_t(provider), 0}));
        // Two bytes of provider number, twelve of blob header and the key wrapped with a 512-bit
        // RSA key, which takes 64 bytes: 78 in all.
        EXPECT_EQ(wire.size, 2u + 12u + 64u);

        // The engine: one codec per direction, both loaded with the same key.
        SecurityCodec receive, send;
        ASSERT_TRUE(receive.ImportSessionKey(wire));
        ASSERT_TRUE(send.ImportSessionKey(wire));
        const Bytes message = ReadFixture("plain.txt");
        MemoryBuffer down = Buffer(message);
        ASSERT_TRUE(server.Encrypt(down));
        EXPECT_NE(Of(down), message);
        ASSERT_TRUE(receive.Decrypt(down));
        EXPECT_EQ(Of(down), message);

        MemoryBuffer up = Buffer(message);
        // The way back uses the block calls, which work in place on the buffer's bytes. The server
        // codec has already ciphered a message with this key, and its keystream must still start
        // from the beginning.
        ASSERT_TRUE(send.EncryptBlock(up.data, up.size));
        ASSERT_TRUE(server.DecryptBlock(up.data, up.size));
        EXPECT_EQ(Of(up), message);
    }
}

TEST_F(SecurityCodecOnFreshStore, ExportSessionKeyNeedsKeyAndPeer)
{
    SecurityCodec codec;
    // The first export fails for want of a session key. The second has a key but no public key to
    // wrap it with. The two marker bytes must survive both.
    MemoryBuffer out = Buffer({9, 9});
    EXPECT_FALSE(codec.ExportSessionKey(out));
    ASSERT_TRUE(codec.GenerateSessionKey(CALG_RC4, 2));
    EXPECT_FALSE(codec.ExportSessionKey(out));
    EXPECT_EQ(Of(out), (Bytes{9, 9}));
    EXPECT_FALSE(codec.GenerateSessionKey(CALG_RC4, 3));
    // Four bytes are just the start of a blob header, so there is no key to read.
    EXPECT_FALSE(codec.ImportKey(Buffer({6, 2, 0, 0}), 2));
    // The blob is whole here; provider number 0 is what gets it refused.
    EXPECT_FALSE(codec.ImportKey(Buffer(ReadFixture("exchange_key.publickeyblob")), 0));
}

TEST_F(SecurityCodecOnFreshStore, BlockCipherKeysGrowBuffersButFailBlockCalls)
{
    SecurityCodec codec;
    ASSERT_TRUE(codec.GenerateSessionKey(CALG_3DES, 2));
    Bytes block(16, 0x33);
    // A block cipher pads its data, and a block call has no room for a changed length, so it fails
    // and leaves the bytes as they were.
    EXPECT_FALSE(codec.EncryptBlock(block.data(), 16));
    EXPECT_EQ(block, Bytes(16, 0x33));

    MemoryBuffer buffer = Buffer(Bytes(10, 0x44));
    // With no spare room at the start, the growth below must come from Encrypt: ten bytes are
    // padded to two blocks of eight, which makes 16.
    ASSERT_EQ(buffer.capacity, 10u);
    ASSERT_TRUE(codec.Encrypt(buffer));
    EXPECT_EQ(buffer.size, 16u);
    EXPECT_EQ(buffer.capacity, 16u);  // grown to exactly the length asked for
    EXPECT_FALSE(codec.DecryptBlock(buffer.data, buffer.size));  // would shrink
    // The assignment puts ten fresh bytes into the buffer and yields the buffer itself, which
    // Encrypt then works on.
    ASSERT_TRUE(codec.Encrypt(buffer = Buffer(Bytes(10, 0x44))));
    ASSERT_TRUE(codec.Decrypt(buffer));
    EXPECT_EQ(Of(buffer), Bytes(10, 0x44));

    buffer.size = 7;  // not a whole number of blocks
    EXPECT_FALSE(codec.Decrypt(buffer));
    // The same algorithm was accepted for provider 2 above; provider 1 does not offer it.
    EXPECT_FALSE(codec.GenerateSessionKey(CALG_3DES, 1));
}

TEST_F(SecurityCodecOnFreshStore, DigestsOfTextsAndBuffers)
{
    struct Case {
        std::uint32_t algorithm;
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {CALG_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {CALG_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {CALG_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {CALG_SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& c : cases) {
        // The 0xFF put in beforehand must be gone afterwards, since the digest replaces what the
        // buffer held.
        MemoryBuffer fromString = Buffer({0xFF}), fromBuffer;
        ASSERT_TRUE(SecurityCodec::Hash(ctl::String(c.text), c.algorithm, fromString));
        EXPECT_EQ(Of(fromString), FromHex(c.digest)) << c.text;
        const std::string text(c.text);
        // The same characters as raw bytes must give the same digest, so the string form does not
        // hash a closing NUL.
        ASSERT_TRUE(
            SecurityCodec::Hash(Buffer(Bytes(text.begin(), text.end())), c.algorithm, fromBuffer));
        EXPECT_EQ(Of(fromBuffer), FromHex(c.digest)) << c.text;
    }
    MemoryBuffer out = Buffer({1});
    // RC4 is a cipher, not a hash. Unlike a failed key export, a failed hash empties the output
    // buffer.
    EXPECT_FALSE(SecurityCodec::Hash(ctl::String("abc"), CALG_RC4, out));
    EXPECT_EQ(out.size, 0u);
}

TEST_F(SecurityCodecWithFixtureKeys, SignaturesEqualIndependentOnes)
{
    const MemoryBuffer plain = Buffer(ReadFixture("plain.txt"));
    MemoryBuffer signature;
    // With this algorithm Hash returns a finished signature, not a digest. It equals what SignHash
    // makes below from the ready hash value of the same text.
    ASSERT_TRUE(SecurityCodec::Hash(plain, CALG_SSL3_SHAMD5, signature));
    EXPECT_EQ(Of(signature), ReadFixture("plain_shamd5.signature"));

    SecurityCodec codec;
    ASSERT_TRUE(codec.SignHash(Buffer(ReadFixture("plain.md5sha1")), signature));
    EXPECT_EQ(Of(signature), ReadFixture("plain_shamd5.signature"));
    ASSERT_TRUE(codec.Sign(plain, signature));
    EXPECT_EQ(Of(signature), ReadFixture("plain_md5.signature"));

    // The accepted value is an MD5 and a SHA-1 digest side by side, 16 + 20 = 36 bytes. Lengths
    // just beside that and an empty value are refused, and the output is emptied.
    for (std::size_t length : {0u, 35u, 37u}) {
        MemoryBuffer out = Buffer({5});
        EXPECT_FALSE(codec.SignHash(Buffer(Bytes(length, 1)), out)) << length;
        EXPECT_EQ(out.size, 0u);
    }
}

TEST_F(SecurityCodecOnFreshStore, SigningWithoutSignaturePairMakesOne)
{
    MemoryBuffer signature;
    ASSERT_TRUE(SecurityCodec::Hash(ctl::String("challenge"), CALG_SSL3_SHAMD5, signature));
    EXPECT_EQ(signature.size, 256u);  // a 2048-bit pair
    MemoryBuffer blob;
    ASSERT_TRUE(SecurityCodec::ExportSignatureKey(blob));
    // The length field 00 08 00 00 reads as 0x0800, which is 2048 bits and agrees with the 256
    // bytes of the signature. The exchange pair made on demand has 512.
    EXPECT_EQ(Bytes(blob.data + 12, blob.data + 16), FromHex("00080000"));

    SecurityCodec codec;
    MemoryBuffer again;
    ASSERT_TRUE(codec.Sign(Buffer({1, 2, 3}), again));
    EXPECT_EQ(again.size, 256u);
}

TEST_F(SecurityCodecWithFixtureKeys, KeysTravelAsBinaryDocumentValues)
{
    ctl::XMLDocument request;
    ASSERT_TRUE(SecurityCodec::ExportExchangeKey(request));
    MemoryBuffer blob;
    // The key travels under the name "PK", and the session key that comes back is looked up under
    // "SK".
    request.GetValue("PK", blob);
    EXPECT_EQ(Of(blob), ReadFixture("exchange_key.publickeyblob"));

    ctl::XMLDocument answer;
    answer.SetValue("SK", WireForm(2, ReadFixture("rc4_128.simpleblob")));
    SecurityCodec codec;
    ASSERT_TRUE(codec.ImportSessionKey(answer));
    Bytes block(16, 0);
    ASSERT_TRUE(codec.EncryptBlock(block.data(), 16));
    EXPECT_EQ(block, FromHex(cryptotest::kRfc6229Key128[0].bytes));

    ctl::XMLDocument withoutKey;
    // This document has a value, but not under the name the import looks for. The failed import
    // also drops the key loaded above, so the block call after it fails.
    withoutKey.SetValue("PK", blob);
    EXPECT_FALSE(codec.ImportSessionKey(withoutKey));
    EXPECT_FALSE(codec.EncryptBlock(block.data(), 16));
    ctl::XMLDocument notBase64;
    // The value is present this time, but its text is not Base64, and the import has to report
    // that as a failure.
    notBase64.SetValue("SK", "!!!");
    EXPECT_FALSE(codec.ImportSessionKey(notBase64));
}
