/*
 * Checks ZLibCompressionCodec on memory buffers and on files, with zlib's own compress() as a
 * second source of streams. The buffer tests send good and bad input through one codec object in
 * turn, to show that a failure leaves it usable. The file tests read a packed file back as a chain
 * of two-byte lengths, each followed by its stream. An operation works only after Initialize has
 * set a mode that serves it.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "renewick/ZLibCompressionCodec.h"
#include "TestFiles.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using updatertest::Contents;
using updatertest::Pattern;
using ctl::DataCompressionCodec;

std::string Text(const ctl::MemoryBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

ctl::MemoryBuffer Buffer(const std::string& text)
{
    return ctl::MemoryBuffer(text.data(), static_cast<std::uint32_t>(text.size()));
}

// The bytes zlib itself makes of the text, as one stream.
ctl::MemoryBuffer Packed(const std::string& text)
{
    // In and out: first the room available, which compressBound() makes large enough for any input
    // of this size, then the bytes really written.
    uLongf length = compressBound(text.size());
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
             text.size());
    packed.resize(length);
    return Buffer(packed);
}

std::string Noise(std::size_t length)
{
    // The fixed seed gives the same bytes on each run, and they are too random for deflate to
    // shrink.
    std::mt19937 random(7);
    std::string text(length, '\0');
    for (char& c : text)
        c = static_cast<char>(random());
    return text;
}

TEST(CodecTest, BuffersGoThroughCompressionAndBackBlockAfterBlock)
{
    ctl::ZLibCompressionCodec codec(9);
    ASSERT_TRUE(codec.Initialize(DataCompressionCodec::Both));
    EXPECT_EQ(codec.GetMode(), 3);
    ctl::MemoryBuffer packed;
    ctl::MemoryBuffer plain;
    // The long text goes first, so the 29 bytes of the second would show a size left over from the
    // 5000 before.
    for (const std::string& text : {std::string(5000, 'a'), std::string("hello hello hello hello hello")}) {
        ASSERT_TRUE(codec.Compress(Buffer(text), packed));
        EXPECT_LT(packed.size, text.size());
        ASSERT_TRUE(codec.Decompress(packed, plain));
        EXPECT_EQ(Text(plain), text);
    }
    // Data that does not shrink below its buffer fails, and the codec goes on.
    EXPECT_FALSE(codec.Compress(Buffer(Noise(1000)), packed));
    ASSERT_TRUE(codec.Compress(Buffer("again again again again"), packed));
    ASSERT_TRUE(codec.Decompress(packed, plain));
    EXPECT_EQ(Text(plain), "again again again again");
}

TEST(CodecTest, DecompressGrowsForHighRatiosUpToItsBoundAndFailsCorruptDataAtOnce)
{
    ctl::ZLibCompressionCodec codec;
    ASSERT_TRUE(codec.Initialize(DataCompressionCodec::Decompression));
    ctl::MemoryBuffer plain;
    for (std::uint32_t length : {32768u, ctl::ZLibCompressionCodec::MaximumBlockOutput}) {
        ASSERT_TRUE(codec.Decompress(Packed(std::string(length, 'z')), plain)) << length;
        EXPECT_EQ(plain.size, length);
    }
    // The bound is inclusive: exactly MaximumBlockOutput bytes came out above, and one more is
    // refused.
    EXPECT_FALSE(codec.Decompress(Packed(std::string(ctl::ZLibCompressionCodec::MaximumBlockOutput + 1, 'z')), plain));

    ctl::MemoryBuffer corrupt = Packed(std::string(4000, 'q'));
    // Byte 3 lies behind the two-byte zlib header, so the header still passes and the error is met
    // in the compressed data.
    corrupt.data[3] ^= 0xFF;
    ctl::MemoryBuffer fresh;
    EXPECT_FALSE(codec.Decompress(corrupt, fresh));
    EXPECT_EQ(fresh.capacity, 5u * corrupt.capacity);  // no growth for corrupt data
    ctl::MemoryBuffer cut = Packed("a stream that ends early, a stream that ends early");
    // Takes away the four-byte checksum and the last byte before it, so the stream never reaches
    // its end.
    cut.size -= 5;
    EXPECT_FALSE(codec.Decompress(cut, plain));
    ASSERT_TRUE(codec.Decompress(Packed("still fine"), plain));
    EXPECT_EQ(Text(plain), "still fine");
}

TEST(CodecTest, EachOperationNeedsTheModeThatServesIt)
{
    ctl::MemoryBuffer out;
    ctl::ZLibCompressionCodec codec;
    EXPECT_FALSE(codec.Compress(Buffer("aaaaaaaaaaaaaaaa"), out));
    EXPECT_FALSE(codec.Decompress(Packed("a"), out));

    ASSERT_TRUE(codec.Initialize(DataCompressionCodec::Compression));
    EXPECT_TRUE(codec.Compress(Buffer("aaaaaaaaaaaaaaaaaaaaaaaa"), out));
    EXPECT_FALSE(codec.Decompress(Packed("a"), out));

    ASSERT_TRUE(codec.Initialize(DataCompressionCodec::Decompression));
    EXPECT_FALSE(codec.Compress(Buffer("aaaaaaaaaaaaaaaaaaaaaaaa"), out));
    EXPECT_TRUE(codec.Decompress(Packed("a"), out));

    // Another mode is kept, and nothing works in it.
    EXPECT_TRUE(codec.Initialize(7));
    // 7 & 3 is 3, so a test of the bits of Both would let this mode through; the refusal below
    // rules that out.
    EXPECT_EQ(codec.GetMode(), 7);
    EXPECT_FALSE(codec.Decompress(Packed("a"), out));
    codec.Uninitialize();
    EXPECT_EQ(codec.GetMode(), 0);
}

class CodecFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(codec.Initialize(DataCompressionCodec::Both)); }

    void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    testsupport::TempDir dir;
    std::string source = (dir / "source").string();
    std::string packed = (dir / "packed").string();
    std::string plain = (dir / "plain").string();
    ctl::ZLibCompressionCodec codec;
};

TEST_F(CodecFileTest, FilesRoundTripInBlocksOfAtMost32768Bytes)
{
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "line " + std::to_string(i) + "\n";
    Put(source, text);
    ASSERT_TRUE(codec.CompressFile(source.c_str(), packed.c_str()));
    ASSERT_TRUE(codec.DecompressFile(packed.c_str(), plain.c_str()));
    EXPECT_EQ(Contents(plain), text);

    // Four blocks: each length is followed by one zlib stream of at most 32768 bytes.
    std::string bytes = Contents(packed);
    int blocks = 0;
    for (std::size_t at = 0; at < bytes.size(); ++blocks) {
        // Low byte first: 0x34 0x12 gives 0x1234, or 4660. The casts keep a byte above 127 from
        // becoming negative.
        std::size_t length = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        at += 2 + length;
        ASSERT_LE(at, bytes.size());
    }
    EXPECT_EQ(blocks, 4);
}

TEST_F(CodecFileTest, DecompressesAFileMadeByZlibAlone)
{
    ASSERT_TRUE(codec.DecompressFile((std::string(ARCHIVE_DIR) + "/pattern.z").c_str(), plain.c_str()));
    EXPECT_EQ(Contents(plain), Pattern(100000));
}

TEST_F(CodecFileTest, EmptyIncompressibleMissingAndBrokenFilesFail)
{
    Put(source, "");
    EXPECT_FALSE(codec.CompressFile(source.c_str(), packed.c_str()));
    EXPECT_FALSE(codec.DecompressFile(source.c_str(), plain.c_str()));
    Put(source, Noise(40000));
    EXPECT_FALSE(codec.CompressFile(source.c_str(), packed.c_str()));
    EXPECT_FALSE(codec.CompressFile((dir / "missing").c_str(), packed.c_str()));
    EXPECT_FALSE(codec.DecompressFile((dir / "missing").c_str(), plain.c_str()));
    // The explicit 9 keeps the zero byte inside the string. The length 5 selects "garba", whose
    // first byte cannot begin a zlib stream: the low four bits of 'g' are 7, not 8.
    Put(source, std::string("\x05\x00garbage", 9));
    EXPECT_FALSE(codec.DecompressFile(source.c_str(), plain.c_str()));
    // A lone byte is half a length, which is not taken for the end of the file.
    Put(source, std::string("\x05", 1));
    EXPECT_FALSE(codec.DecompressFile(source.c_str(), plain.c_str()));
}

}  // namespace
