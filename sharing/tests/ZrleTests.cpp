/*
 * Checks ZRLE coding from three sides: the exact tile bytes the encoder picks, round trips through
 * the viewer's decoder, and a separate Python decoder run on the same output. Small pictures with
 * known byte counts pin down the choice of subencoding, while larger painted ones cover every
 * pixel variant and updates that share one zlib stream. Hand-made tiles go straight to the decoder
 * to test its error codes. Random content uses fixed seeds, so a failing picture can be
 * reproduced.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "TestHelpers.h"
#include "ZrleTestSupport.h"
#include "ctl/Exception.h"
#include "glimra/pixels/PixelTranslator.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/protocol/ZrleCodes.h"
#include "glimra/protocol/ZrleDecoder.h"
#include "glimra/protocol/ZrleEncoder.h"
#include "glimra/protocol/ZrleVariant.h"
#include "glimra/testing/DesktopContent.h"
#include "testsupport/TempDir.h"

namespace glimra {

namespace {

// Encodes `pixels` (already in the viewer's format) as one rectangle of
// width x height at the origin and returns its decompressed tile bytes.
std::vector<uint8_t> TileBytes(const PixelFormat& format, int width, int height, const std::vector<uint8_t>& pixels)
{
    // The frame is handed a mutable pointer, which the const argument cannot give, so it works on
    // a copy.
    std::vector<uint8_t> memory(pixels);
    PixelFrame frame(format, width, height, memory.data());
    // A new writer for each call means the compressed data starts a zlib stream, as Inflate
    // requires.
    MemoryWriter sharer(format);
    Rect actual;
    EXPECT_TRUE(sharer.writer->WriteRect(Rect(0, 0, width, height), frame, actual));
    std::vector<uint8_t> bytes = sharer.Take();
    // 12-byte header, U32 length, then the compressed tiles.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12), Hex("00000010"));
    // WriteRect adds no update header, so the tiles start at 12 + 4 = 16.
    return Inflate(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()));
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& part, size_t times)
{
    std::vector<uint8_t> all;
    for (size_t i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ZrleTiles, SubencodingFollowsTheSmallestEstimate)
{
    struct Case {
        const char* name;
        PixelFormat format;
        int width, height;
        std::vector<uint8_t> pixels;
        // The first byte is the subencoding: 00 raw, 01 solid, 02 to 10 hex a packed palette of
        // that many colours, 80 plain RLE, and above 81 a palette RLE with the colour count in the
        // low seven bits.
        std::vector<uint8_t> tile;
    };
    // In the 4x1 case the indices 0, 1, 1, 2 become the bits 00 01 01 10, which is 16 hex. In the
    // 2x2 case each row is padded to a byte, so 0 1 gives 40 and 1 0 gives 80. RLE lengths are
    // stored less one, with each ff adding 255 and asking for another byte: 256 is 1 + 255 + 0,
    // hence ff 00. The estimates count a single length byte per run, so that tile is weighed at 21
    // though its body takes 22.
    const Case cases[] = {
        {"solid 1x1", Format8(), 1, 1, Hex("2a"), Hex("01 2a")},
        {"solid 64x64, 24A drops the fourth byte", Format24A(), 64, 64, Repeat(Hex("112233 00"), 4096),
         Hex("01 112233")},
        {"solid 24B drops the first byte", Format24B(), 3, 2, Repeat(Hex("00 445566"), 6), Hex("01 445566")},
        // A, B, B, C with 4-byte CPIXELs: raw 16, plain RLE 15, palette RLE 16
        // (equal is not better), packed 12 + 1 = 13.
        {"4x1 packed palette, 2 bits", Format32Wide(), 4, 1,
         Hex("0a000000 0b000000 0b000000 0c000000"),
         Hex("03 0a000000 0b000000 0c000000 16")},
        {"2x2 packed, every row on a new byte", Format8(), 2, 2, Hex("01 02 02 01"), Hex("02 01 02 40 80")},
        // Five runs, no singles: raw 16, plain RLE 10, palette RLE 15, packed 13.
        {"16x1 plain RLE", Format8(), 16, 1, Hex("05 05 06 06 07 07 08 08 09 09 09 09 09 09 09 09"),
         Hex("80 05 01 06 01 07 01 08 01 09 07")},
        // Raw 16 ties plain RLE 16: raw stays.
        {"16x1 tie keeps raw", Format8(), 16, 1, Hex("05 05 06 06 07 07 08 08 09 09 0a 0a 0b 0b 0c 0c"),
         Hex("00 05 05 06 06 07 07 08 08 09 09 0a 0a 0b 0b 0c 0c")},
        // 256 A, then B C B C ...: palette RLE 3 + 2 + 16 = 21 beats plain RLE 34.
        {"run of 256 in palette RLE", Format8(), 16, 17,
         Concat(Repeat(Hex("aa"), 256), Repeat(Hex("bb cc"), 8)),
         Concat(Hex("83 aa bb cc 80 ff 00"), Repeat(Hex("01 02"), 8))},
    };
    for (const Case& c : cases) EXPECT_EQ(TileBytes(c.format, c.width, c.height, c.pixels), c.tile) << c.name;
}

TEST(ZrleTiles, MoreThan127ColoursIsCodedWithoutPalette)
{
    // 128 distinct singles then one run: the count passes 127, so neither
    // palette kind is weighed, and plain RLE (2 x 129) loses to raw (192).
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 128; ++i) pixels.push_back(uint8_t(i));
    // The run's value lies outside 0 to 127, making 129 colours, and its 64 pixels fill the third
    // row, so 64 x 3 is a single tile.
    pixels.insert(pixels.end(), 64, 0xff);
    std::vector<uint8_t> tile = TileBytes(Format8(), 64, 3, pixels);
    EXPECT_EQ(tile, Concat(Hex("00"), pixels));
}

TEST(ZrleRects, WidthLimitOfTheFirstStripe)
{
    // The argument is the size of one coded pixel in bytes; smaller pixels allow a wider
    // rectangle.
    EXPECT_EQ(ZrleEncoder::MaxRectWidth(4), 2051);
    EXPECT_EQ(ZrleEncoder::MaxRectWidth(3), 2735);
    EXPECT_EQ(ZrleEncoder::MaxRectWidth(2), 4102);
    EXPECT_EQ(ZrleEncoder::MaxRectWidth(1), 8204);

    OwnedPixelFrame frame(Format32Wide(), 2052, 1);
    // A single colour would code to very few bytes, so the refusal below comes from the width and
    // not from the content.
    frame.FillRect(Rect(0, 0, 2052, 1), 7);
    MemoryWriter sharer(Format32Wide(), 4096, 64);
    Rect actual;
    EXPECT_TRUE(sharer.writer->WriteRect(Rect(0, 0, 2051, 1), frame, actual));
    // Empties the stream, so that the length check at the end proves the refused rectangle left no
    // bytes behind.
    sharer.Take();
    try {
        sharer.writer->WriteRect(Rect(0, 0, 2052, 1), frame, actual);
        FAIL() << "no exception";
    } catch (const ctl::Exception& e) {
        EXPECT_EQ(e.Type, 4);
        EXPECT_EQ(e.MessageNumber, 0);
        EXPECT_STREQ(e.what(), "ZRLE: not enough space for first line?");
    }
    EXPECT_EQ(sharer.out.Length(), 0u);
}

TEST(ZrleRects, WideRectangleIsSentAsPiecesAndTallOneIsCutAtAStripe)
{
    const PixelFormat format = Format24A();
    OwnedPixelFrame source(Format24A(), 5000, 200);
    PaintDesktopContent(source, 3);

    // 5000 x 10: pieces of 2688, 2312 pixels in one update, all sent.
    PaintingViewer viewer(format, 5000, 200);
    MemoryWriter sharer(format, 5000, 200);
    // Pieces are cut on the tile grid: 3-byte pixels allow 2735 columns, and the largest multiple
    // of 64 within that is 42 x 64 = 2688, leaving 2312.
    UpdateInfo wide{Region(Rect(0, 0, 5000, 10)), Region(), Point()};
    EXPECT_EQ(sharer.writer->CountRects(wide), 2);
    Region updated;
    viewer.Receive(WriteUpdate(sharer, wide, source, &updated));
    EXPECT_EQ(Describe(updated), "(0,0,5000,10)");
    std::vector<uint8_t> expected(size_t(5000) * 10 * 4), got(expected.size());
    source.GetImage(expected.data(), Rect(0, 0, 5000, 10));
    viewer.frame.GetImage(got.data(), Rect(0, 0, 5000, 10));
    EXPECT_EQ(got, expected);

    // 2600 x 200 of noise in 3-byte CPIXELs: the second stripe no longer fits.
    std::mt19937 random(1);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 2600; ++x) source.FillRect(Rect(x, y, x + 1, y + 1), random() & 0xffffff);
    // 2600 columns are within the width limit, so this goes out as one rectangle and only its
    // height is cut.
    UpdateInfo tall{Region(Rect(0, 0, 2600, 200)), Region(), Point()};
    std::vector<uint8_t> bytes = WriteUpdate(sharer, tall, source, &updated);
    // The region still holds the first update's area when it is passed in, so this text also
    // requires WriteRects to replace the old contents.
    EXPECT_EQ(Describe(updated), "(0,0,2600,64)");
    // Past the 4-byte update header come x, y, width 0a28 (2600) and height 0040 (64): the header
    // has to carry the cut height, not the requested 200.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 16), Hex("0000 0000 0a28 0040 00000010"));
    // This has to be the viewer that took the first update, because the zlib stream continues from
    // there.
    viewer.Receive(bytes);
}

// A desktop-like picture with a patch of noise (raw tiles), a tile of
// one-colour rows (plain RLE) and a dithered tile (packed palette).
void PaintTestPicture(PixelFrame& frame)
{
    PaintDesktopContent(frame, 11);
    std::mt19937 random(5);
    for (int y = 130; y < 200; ++y)
        for (int x = 0; x < 100; ++x) frame.FillRect(Rect(x, y, x + 1, y + 1), random() & 0xffffff);
    // The block lies exactly on one 64 x 64 tile. With 64 distinct colours of 3 bytes, plain RLE
    // needs 64 x 4 = 256 bytes, while palette RLE needs 192 + 128 = 320.
    for (int y = 64; y < 128; ++y) frame.FillRect(Rect(128, y, 192, y + 1), random() & 0xffffff);
    // A dithered tile of two colours (packed palette).
    for (int y = 128; y < 192; ++y)
        for (int x = 192; x < 256; ++x) frame.FillRect(Rect(x, y, x + 1, y + 1), (x + y) % 2 ? 0xffffff : 0x203040);
}

// Round trips through the translator, the encoder and the viewer's decoder,
// in every variant, with two updates on one zlib stream.
TEST(ZrleRoundTrip, EveryVariantDecodesToTheTranslatedPixels)
{
    struct Case {
        const char* name;
        PixelFormat format;
        ZrleVariant variant;
    };
    // The variant follows from which byte in memory is unused, not from the shifts alone. Shifts
    // 16, 8, 0 leave the last byte free in little-endian order and the first in big-endian, so the
    // same shifts give 24A in one and 24B in the other. The 30-bit format has no free byte and
    // keeps all four.
    const Case cases[] = {
        {"8", Format8(), ZrleVariant::k8},
        {"16", Format16(), ZrleVariant::k16},
        {"16 big-endian", PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0), ZrleVariant::k16},
        {"24A", Format24A(), ZrleVariant::k24A},
        {"24A big-endian", PixelFormat(32, 24, true, true, 255, 255, 255, 24, 16, 8), ZrleVariant::k24A},
        {"24B", Format24B(), ZrleVariant::k24B},
        {"24B big-endian", PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), ZrleVariant::k24B},
        {"32", Format32Wide(), ZrleVariant::k32},
        {"colour-mapped", PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0), ZrleVariant::k8},
    };
    // Neither side is a multiple of 64, so the last column of tiles is 13 wide and the last row 58
    // high.
    const int width = 333, height = 250;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseZrleVariant(c.format), c.variant);
        OwnedPixelFrame source(Format24A(), width, height);
        PaintTestPicture(source);
        PixelTranslator translator;
        // The translator reads from the source on demand, so later painting shows through it
        // without another Init.
        translator.Init(source, c.format);
        PaintingViewer viewer(c.format, width, height);
        MemoryWriter sharer(c.format, width, height);

        viewer.Receive(WriteUpdate(sharer, UpdateInfo{Region(Rect(0, 0, width, height)), Region(), Point()}, translator));
        source.FillRect(Rect(70, 90, 140, 120), 0x00ff00);
        Region changed(Rect(70, 90, 140, 120));
        // These pixels have not changed; sending them again gives the second update a separate
        // rectangle that reaches the picture's edge.
        changed.AssignUnion(Region(Rect(300, 0, 333, 250)));
        viewer.Receive(WriteUpdate(sharer, UpdateInfo{changed, Region(), Point()}, translator));

        EXPECT_EQ(PixelsOf(viewer.frame, width, height, c.format.bpp / 8),
                  PixelsOf(translator, width, height, c.format.bpp / 8));
        // Both painting paths have to be used, otherwise equal pixels would say nothing about one
        // of them.
        EXPECT_GT(viewer.fills, 0);
        EXPECT_GT(viewer.images, 0);
    }
}

// Tile bytes written by hand, compressed, and handed to the decoder as one
// 4 x 1 rectangle of 8-bit pixels.
int DecodeHandMadeTile(const std::vector<uint8_t>& tile)
{
    // Each tile gets a new viewer, since Deflate starts a new zlib stream and an earlier failure
    // must not carry over.
    PaintingViewer viewer(Format8(), 4, 1);
    std::vector<uint8_t> compressed = Deflate(tile);
    // One update with one rectangle: type and padding, count 1, x and y 0, width 4, height 1,
    // encoding 16. The compressed length follows, high byte first.
    std::vector<uint8_t> message = Hex("00 00 0001  0000 0000 0004 0001 00000010");
    message.push_back(uint8_t(compressed.size() >> 24));
    message.push_back(uint8_t(compressed.size() >> 16));
    message.push_back(uint8_t(compressed.size() >> 8));
    message.push_back(uint8_t(compressed.size()));
    return ErrorOf([&] { viewer.Receive(Concat(message, compressed)); });
}

TEST(ZrleDecoding, MalformedTilesAreRefusedBeforeAnythingIsWrittenPastThem)
{
    struct Case {
        const char* name;
        const char* tile;
        // 0 stands for a tile that decodes without an error.
        int error;
    };
    // Each tile has to yield exactly four pixels. In "80 07 00 09 02" the runs are 1 + 3 = 4,
    // while "80 07 04" asks for 5. The byte 1b unpacks to 0, 1, 2, 3, and index 3 is past a
    // palette of three. With 11 hex, or 17, colours an index takes a whole byte, and 16 is the
    // last one allowed.
    const Case cases[] = {
        {"raw", "00 01 02 03 04", 0},
        {"plain RLE filling the tile", "80 07 00 09 02", 0},
        {"plain RLE run past the tile", "80 07 04", 36000 + kZrleRunPastTile},
        {"plain RLE run of 255s past the tile", "80 07 ff ff ff", 36000 + kZrleRunPastTile},
        {"palette RLE run past the tile", "82 07 08 80 01 81 02", 36000 + kZrleRunPastTile},
        {"palette RLE index past the palette", "82 07 08 00 01 02 00", 36000 + kZrleIndexPastPalette},
        {"palette RLE run index past the palette", "82 07 08 85 02", 36000 + kZrleIndexPastPalette},
        {"packed index past the palette", "03 07 08 09 1b", 36000 + kZrleIndexPastPalette},
        {"8-bit packed index past the palette", "11 000102030405060708090a0b0c0d0e0f10 00 01 10 11",
         36000 + kZrleIndexPastPalette},
        {"mode 129 reads as a solid tile", "81 07", 0},
        {"tile data ends early", "00 01 02", 36000 + 119},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHandMadeTile(Hex(c.tile)), c.error) << c.name;
}

// "raw=3 solid=5 ..." -> counts by name.
std::map<std::string, int> ParseModes(const std::string& line)
{
    std::map<std::string, int> modes;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        size_t equals = word.find('=');
        // Words without "=" are skipped, and an empty line gives an empty map.
        if (equals != std::string::npos) modes[word.substr(0, equals)] = std::stoi(word.substr(equals + 1));
    }
    return modes;
}

std::string HexOf(const PixelFormat& format)
{
    MemoryOutStream bytes;
    format.Write(bytes);
    std::string hex;
    for (size_t i = 0; i < bytes.Length(); ++i) {
        // Two digits and the terminating null.
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", bytes.Data()[i]);
        hex += two;
    }
    return hex;
}

// The encoder's output decoded by a script written from the published RFB
// description rather than from this library.
TEST(ZrleIndependentDecoder, DecodesTheEncodersOutputToTheSamePixels)
{
    const std::filesystem::path script = std::filesystem::path(GLIMRA_TESTS_DIR) / "zrle_decode.py";
    ASSERT_TRUE(std::filesystem::exists(script)) << script;
    const PixelFormat formats[] = {Format8(), Format16(), Format24A(), Format24B(), Format32Wide(),
                                   PixelFormat(32, 24, true, true, 255, 255, 255, 24, 16, 8)};
    const int width = 260, height = 200;
    int index = 0;
    for (const PixelFormat& format : formats) {
        SCOPED_TRACE(Describe(format));
        OwnedPixelFrame source(Format24A(), width, height);
        PaintTestPicture(source);
        PixelTranslator translator;
        translator.Init(source, format);
        MemoryWriter sharer(format, width, height);
        std::vector<uint8_t> stream =
            WriteUpdate(sharer, UpdateInfo{Region(Rect(0, 0, width, height)), Region(), Point()}, translator);
        // A second update on the same zlib stream: a change and a copy, which
        // moves the viewer's own pixels as it moves the source's.
        source.FillRect(Rect(10, 10, 50, 30), 0x123456);
        // The copied pixels come from (120,95)-(180,135), clear of the rectangle just filled, so
        // the order of the two changes does not matter to the viewer.
        source.CopyRect(Rect(100, 100, 160, 140), Point(-20, 5));
        UpdateInfo second{Region(Rect(10, 10, 50, 30)), Region(Rect(100, 100, 160, 140)), Point(-20, 5)};
        stream = Concat(stream, WriteUpdate(sharer, second, translator));

        const std::filesystem::path dir = testsupport::TestOutputDir();
        const std::filesystem::path input = dir / ("zrle" + std::to_string(index) + ".bin");
        // The increment waits until the second name, so input and output share a number.
        const std::filesystem::path output = dir / ("zrle" + std::to_string(index++) + ".out");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the script opens it.
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        std::string command = "python3 '" + script.string() + "' " + HexOf(format) + " " + std::to_string(width) +
                              " " + std::to_string(height) + " '" + input.string() + "' '" + output.string() + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        // A script that prints nothing leaves this empty, and the check for five modes then fails.
        std::string modes = std::fgets(line, sizeof(line), pipe) != nullptr ? line : "";
        // Waiting for the script to exit also ensures that its output file is finished before it
        // is read below.
        ASSERT_EQ(pclose(pipe), 0) << command;
        // This loop sees only the modes the script listed; the size check after it makes sure that
        // all five are there.
        for (const auto& [mode, count] : ParseModes(modes)) EXPECT_GT(count, 0) << mode << " in " << modes;
        EXPECT_EQ(ParseModes(modes).size(), 5u) << modes;

        std::ifstream decoded(output, std::ios::binary);
        std::vector<uint8_t> pixels((std::istreambuf_iterator<char>(decoded)), std::istreambuf_iterator<char>());
        // The translator now shows the source after both updates, so the script must have applied
        // the copy as well as the change.
        EXPECT_EQ(pixels, PixelsOf(translator, width, height, format.bpp / 8));
    }
}

}  // namespace

}  // namespace glimra
