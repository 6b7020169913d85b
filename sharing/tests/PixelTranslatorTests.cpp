/*
 * Checks the conversion of frame pixels to the format a viewer asked for. Init picks the
 * conversion from the frame and the target format and, for a colour-mapped viewer, sends the
 * colours through the writer it is given; GetImage or TranslateRow then delivers converted pixels.
 * True colour reaches a colour-mapped viewer by way of a 6 x 6 x 6 cube, and a colour-mapped frame
 * reaches a true-colour one through its own map, here a RampMap. A MemoryWriter collects the
 * messages for comparison, and ErrorOf yields the code of a failure. The last test covers the
 * formats ProtocolParams accepts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestHelpers.h"
#include "ZrleTestSupport.h"
#include "glimra/pixels/ColourCube.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/pixels/PixelTranslator.h"

namespace glimra {

namespace {

PixelFormat ColourMapped8() { return PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0); }

// A colour map whose entry i is (i * 256, 65535 - i * 256, i).
class RampMap : public ColourMap {
public:
    // Green falls while red rises, so swapped channels would show. Index 255 gives (65280, 255,
    // 255).
    void Lookup(int index, uint16_t* red, uint16_t* green, uint16_t* blue) override
    {
        *red = uint16_t(index * 256);
        *green = uint16_t(65535 - index * 256);
        *blue = uint16_t(index);
    }
};

// The index i counts pixels of type T, not bytes, and must lie within the vector. Copying avoids
// reading a T through a byte pointer that may not be aligned for it; the bytes are taken in the
// host's order.
template <typename T>
T PixelAt(const std::vector<uint8_t>& pixels, size_t i)
{
    T value;
    std::memcpy(&value, pixels.data() + i * sizeof(T), sizeof(T));
    return value;
}

TEST(ColourCube, LevelsAndIndices)
{
    ColourCube cube(6, 6, 6);
    EXPECT_EQ(cube.Size(), 216);
    struct Case {
        int index;
        uint16_t red, green, blue;
    };
    // The index is 36 x red + 6 x green + blue with levels 0 to 5, each level worth 65535 / 5 =
    // 13107. The fifth row has levels 2, 3 and 4, which is index 94.
    const Case cases[] = {{0, 0, 0, 0},
                          {1, 0, 0, 13107},
                          {6, 0, 13107, 0},
                          {36, 13107, 0, 0},
                          {36 * 2 + 6 * 3 + 4, 26214, 39321, 52428},
                          {215, 65535, 65535, 65535}};
    for (const Case& c : cases) {
        // No expected value is 1, so an output that Lookup leaves unset is noticed.
        uint16_t r = 1, g = 1, b = 1;
        cube.Lookup(c.index, &r, &g, &b);
        EXPECT_EQ(r, c.red) << c.index;
        EXPECT_EQ(g, c.green) << c.index;
        EXPECT_EQ(b, c.blue) << c.index;
    }
    uint16_t r = 7, g = 7, b = 7;
    // 216 is one past the last index, and Lookup must leave the outputs as they were: 3 x 7 = 21.
    cube.Lookup(216, &r, &g, &b);
    EXPECT_EQ(r + g + b, 21);
}

TEST(PixelTranslator, TrueColourFrameToColourMappedViewerUsesTheNearestCubeLevel)
{
    // Red, green, blue of each source pixel and the index expected.
    struct Case {
        int r, g, b;
        uint8_t index;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {255, 255, 255, 215},
        {255, 0, 0, 180},
        {0, 255, 0, 30},
        {0, 0, 255, 5},
        {25, 26, 77, 0 * 36 + 1 * 6 + 2},  // level = (c x 5 + 127) / 255: 25 -> 0, 26 -> 1, 77 -> 2
        {127, 128, 229, 2 * 36 + 3 * 6 + 4},
    };
    for (const PixelFormat& source : {Format24A(), Format16()}) {
        SCOPED_TRACE(Describe(source));
        OwnedPixelFrame frame(source, int(std::size(cases)), 1);
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const Case& c = cases[i];
            // Exact channel values for 8-bit channels; 16-bit sources get the
            // source maximum's share of them.
            uint32_t pixel = source.bpp == 32 ? uint32_t(c.r << 16 | c.g << 8 | c.b)
                                              : uint32_t((c.r * 31 + 127) / 255) << 11 |
                                                    uint32_t((c.g * 63 + 127) / 255) << 5 | uint32_t((c.b * 31 + 127) / 255);
            frame.FillRect(Rect(i, 0, i + 1, 1), pixel);
        }
        MemoryWriter viewer(ColourMapped8());
        PixelTranslator translator;
        // Init sends the cube's colours to the viewer at once, which is why they can be taken
        // before any pixel is fetched.
        translator.Init(frame, ColourMapped8(), viewer.writer.get());
        std::vector<uint8_t> sent = viewer.Take();
        // Six bytes of header and six for each of the 216 colours. A failure must end the test
        // here, as the slices below would run past the end of a short message.
        ASSERT_EQ(sent.size(), 6u + 216 * 6);
        EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 6), Hex("01 00 0000 00d8"));
        // Entry 43 = (1, 1, 1): 13107 each.
        EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 6 + 43 * 6, sent.begin() + 12 + 43 * 6), Hex("3333 3333 3333"));
        if (source.bpp == 32) {
            std::vector<uint8_t> pixels = PixelsOf(translator, int(std::size(cases)), 1, 1);
            for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(pixels[i], cases[i].index) << i;
        } else {
            // Just white and red are checked, for 5-bit and 6-bit channels move the borderline
            // values: green 26 becomes 6 of 63, which is 0.48 of a level and so nearer to level 0
            // than to 1.
            std::vector<uint8_t> pixels = PixelsOf(translator, int(std::size(cases)), 1, 1);
            EXPECT_EQ(pixels[1], 215);
            EXPECT_EQ(pixels[2], 180);
        }
    }
}

TEST(PixelTranslator, TrueColourConversions)
{
    // 16-bit 5-6-5 to 32-bit 8-8-8: green 63 -> 255, 32 -> (32 x 255 + 31) / 63 = 130.
    OwnedPixelFrame frame(Format16(), 3, 1);
    frame.FillRect(Rect(0, 0, 1, 1), 63 << 5);
    frame.FillRect(Rect(1, 0, 2, 1), 32 << 5);
    frame.FillRect(Rect(2, 0, 3, 1), 31u << 11 | 1);
    PixelTranslator translator;
    translator.Init(frame, Format24A());
    std::vector<uint8_t> pixels = PixelsOf(translator, 3, 1, 4);
    EXPECT_EQ(PixelAt<uint32_t>(pixels, 0), 255u << 8);
    EXPECT_EQ(PixelAt<uint32_t>(pixels, 1), 130u << 8);
    EXPECT_EQ(PixelAt<uint32_t>(pixels, 2), 255u << 16 | 8);  // blue 1 -> (255 + 15) / 31 = 8

    // 32-bit to a big-endian 32-bit target: the same value, bytes swapped.
    OwnedPixelFrame wide(Format24A(), 1, 1);
    wide.FillRect(Rect(0, 0, 1, 1), 0x102030);
    PixelFormat bigEndian = Format24A();
    bigEndian.bigEndian = true;
    // The same translator is set up anew several times here; each Init replaces the earlier
    // conversion.
    translator.Init(wide, bigEndian);
    EXPECT_EQ(PixelsOf(translator, 1, 1, 4), Hex("00102030"));
    // ... and to 16-bit 5-6-5: (0x10 x 31 + 127) / 255 = 2, (0x20 x 63 + 127) / 255 = 8, 0x30 -> 6.
    translator.Init(wide, Format16());
    // The expected value is 0x1106, which the big-endian target below holds as the bytes 11 06.
    EXPECT_EQ(PixelAt<uint16_t>(PixelsOf(translator, 1, 1, 2), 0), 2 << 11 | 8 << 5 | 6);
    bigEndian = Format16();
    bigEndian.bigEndian = true;
    translator.Init(wide, bigEndian);
    EXPECT_EQ(PixelsOf(translator, 1, 1, 2), Hex("1106"));
}

TEST(PixelTranslator, EqualFormatsAreCopiedWithTheFramesStrideAndTheOrigin)
{
    OwnedPixelFrame frame(Format24A(), 4, 3);
    // Pixel (x, y) holds 4 x y + x + 1, so (1, 1) is 6 and (3, 2) is 12.
    for (int i = 0; i < 12; ++i) frame.FillRect(Rect(i % 4, i / 4, i % 4 + 1, i / 4 + 1), uint32_t(i + 1));
    PixelTranslator translator;
    translator.Init(frame, Format24A());
    // Rectangle (1, 1, 3, 3) into a destination of stride 3: the gap stays.
    std::vector<uint32_t> out(6, 0xeeeeeeee);
    translator.GetImage(out.data(), Rect(1, 1, 3, 3), 3);
    EXPECT_EQ(out, (std::vector<uint32_t>{6, 7, 0xeeeeeeee, 10, 11, 0xeeeeeeee}));
    // With an origin of (10, 20) the same pixels are at (11, 21); parts
    // outside the frame are not read.
    translator.SetOrigin(Point(10, 20));
    std::vector<uint32_t> shifted(4, 0);
    // Less the origin this is (3, 2, 5, 4), of which the 4 x 3 frame holds only (3, 2) with the
    // value 12; the other three places stay 0.
    translator.GetImage(shifted.data(), Rect(13, 22, 15, 24));
    EXPECT_EQ(shifted, (std::vector<uint32_t>{12, 0, 0, 0}));
    // TranslateRow takes pixels held in one row.
    uint32_t row[3] = {1, 2, 3}, translated[3] = {};
    translator.TranslateRow(row, translated, 3);
    EXPECT_EQ(translated[2], 3u);
}

TEST(PixelTranslator, ColourMappedFrames)
{
    RampMap map;
    OwnedPixelFrame frame(ColourMapped8(), 2, 1);
    frame.SetColourMap(&map, false);
    frame.FillRect(Rect(0, 0, 1, 1), 0);
    frame.FillRect(Rect(1, 0, 2, 1), 255);

    // To a colour-mapped viewer: copied, and the frame's 256 colours sent;
    // a later change is forwarded with its first index and count.
    MemoryWriter viewer(ColourMapped8());
    PixelTranslator translator;
    translator.Init(frame, ColourMapped8(), viewer.writer.get());
    std::vector<uint8_t> sent = viewer.Take();
    ASSERT_EQ(sent.size(), 6u + 256 * 6);
    // The header gives first index 0 and count 0x0100; entry 0 of the ramp follows as (0, 65535,
    // 0).
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 12), Hex("01 00 0000 0100 0000 ffff 0000"));
    EXPECT_EQ(PixelsOf(translator, 2, 1, 1), Hex("00 ff"));
    // Entry 10 has red 10 x 256 = 0x0a00, green 65535 - 2560 = 0xf5ff and blue 0x000a.
    translator.SetColourMapEntries(10, 2, viewer.writer.get());
    EXPECT_EQ(viewer.Take(), Hex("01 00 000a 0002  0a00 f5ff 000a  0b00 f4ff 000b"));
    translator.SetColourMapEntries(250, 0, viewer.writer.get());  // 0: up to the end of the map
    EXPECT_EQ(viewer.Take().size(), 6u + 6 * 6);
    translator.SetColourMapEntries(300, 5, viewer.writer.get());  // past the map: nothing
    EXPECT_TRUE(viewer.Take().empty());

    // To a true-colour viewer: each index through the map's colour.
    translator.Init(frame, Format24A());
    std::vector<uint8_t> pixels = PixelsOf(translator, 2, 1, 4);
    EXPECT_EQ(PixelAt<uint32_t>(pixels, 0), 0x00ff00u);
    EXPECT_EQ(PixelAt<uint32_t>(pixels, 1), 0xfe0101u);  // (65280, 255, 255), rounded
}

TEST(PixelTranslator, UnusableFormatsLeaveNoTranslation)
{
    struct Case {
        const char* name;
        PixelFormat source, target;
        int error;
    };
    PixelFormat bigEndianSource = Format24A();
    bigEndianSource.bigEndian = true;
    PixelFormat bigEndian16 = Format16();
    bigEndian16.bigEndian = true;
    // Unusable sources give 32000 and unusable targets 34000, while a source in the other byte
    // order gives a code that differs with its pixel size and the kind of target. 255 shifted by
    // 30 would need bits up to 37 of a 32-bit pixel, and 31 shifted by 12 needs bit 16 of a 16-bit
    // one.
    const Case cases[] = {
        {"24-bit source", PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0), Format24A(), 32000},
        {"16-bit colour-mapped source", PixelFormat(16, 16, false, false, 0, 0, 0, 0, 0, 0), Format24A(), 32000},
        {"24-bit target", Format24A(), PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0), 34000},
        {"16-bit colour-mapped target", Format24A(), PixelFormat(16, 16, false, false, 0, 0, 0, 0, 0, 0), 34000},
        {"target channel past its pixel", Format24A(), PixelFormat(32, 24, false, true, 255, 255, 255, 30, 8, 0), 34000},
        {"target maximum 0", Format24A(), PixelFormat(16, 16, false, true, 0, 63, 31, 11, 5, 0), 34000},
        {"target maximum not 2^n - 1", Format24A(), PixelFormat(16, 16, false, true, 30, 63, 31, 11, 5, 0), 34000},
        {"source channel past its pixel", PixelFormat(16, 16, false, true, 31, 63, 31, 12, 5, 0), Format24A(), 32000},
        {"32-bit source in the other byte order", bigEndianSource, Format16(), 36186},
        {"32-bit source in the other byte order, to the cube", bigEndianSource, ColourMapped8(), 36222},
        {"16-bit source in the other byte order", bigEndian16, Format24A(), 36094},
        {"16-bit source in the other byte order, to the cube", bigEndian16, ColourMapped8(), 36147},
    };
    for (const Case& c : cases) {
        OwnedPixelFrame frame(c.source, 1, 1);
        PixelTranslator translator;
        // Where the source is usable, this sets up a conversion that the failing Init below must
        // then remove. Its own error is ignored, as an unusable source fails here already.
        ErrorOf([&] { translator.Init(frame, Format24A()); });
        EXPECT_EQ(ErrorOf([&] { translator.Init(frame, c.target); }), c.error) << c.name;
        EXPECT_FALSE(translator.HasFunction()) << c.name;
        uint32_t pixel = 0;
        // With no conversion in place, fetching pixels must report an error of its own.
        EXPECT_EQ(ErrorOf([&] { translator.GetImage(&pixel, Rect(0, 0, 1, 1)); }), 36258) << c.name;
    }
}

}  // namespace

namespace {

TEST(ProtocolParams, ViewerFormatWhoseChannelsNoPixelCanHoldIsRefused)
{
    struct Case {
        PixelFormat format;
        int error;
    };
    // The refused formats have a channel reaching past the pixel, a maximum of 0, or a maximum
    // such as 100 that is not 2^n - 1.
    const Case cases[] = {
        {Format16(), 0},
        {PixelFormat(8, 8, false, false, 0, 0, 0, 200, 200, 200), 0},  // colour-mapped: channels unused
        {PixelFormat(32, 24, false, true, 255, 255, 255, 200, 8, 0), 41000},
        {PixelFormat(16, 16, false, true, 31, 63, 31, 12, 5, 0), 41000},
        {PixelFormat(32, 24, false, true, 255, 0, 255, 16, 8, 0), 41000},
        {PixelFormat(32, 24, false, true, 255, 65535, 100, 16, 8, 0), 41000},
    };
    for (const Case& c : cases) {
        ProtocolParams params;
        EXPECT_EQ(ErrorOf([&] { params.SetPixelFormat(c.format); }), c.error) << Describe(c.format);
    }
}

}  // namespace

}  // namespace glimra
