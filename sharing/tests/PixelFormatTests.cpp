/*
 * Checks how a PixelFormat is described, written to and read from the wire, compared, and used to
 * pack a colour into a pixel value. The wire test writes one format to a MemoryOutStream and reads
 * another that a MemoryTransport delivers to an InterfaceInStream; the comparison and packing
 * tests run tables of cases. Constructor arguments are bits per pixel, depth, big-endian flag,
 * true-colour flag, then three maxima and three shifts, both in the order red, green, blue.
 */
#include <gtest/gtest.h>

#include "ProtocolDoubles.h"
#include "glimra/pixels/PixelFormat.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/testing/MemoryTransport.h"

namespace glimra {

TEST(PixelFormat, DefaultIsEightBitTrueColourWithBlueOnTop)
{
    PixelFormat f;
    EXPECT_EQ(Describe(f), "8/8 le tc 7,7,3 0,3,6");
}

TEST(PixelFormat, WireFormIsSixteenBytesAndNonZeroFlagsReadAsTrue)
{
    MemoryOutStream out;
    // The maxima take two bytes each, high byte first, so 63 becomes 00 3f; the last three bytes
    // are padding, written as 0.
    PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0).Write(out);
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Length()),
              Hex("10 10 01 01 00 1f 00 3f 00 1f 0b 05 00 00 00 00"));

    MemoryTransport transport;
    transport.Deliver(1, Hex("20 18 02 02 00 ff 00 ff 00 ff 10 08 00 aa bb cc 77"));
    InterfaceInStream in(transport, 1);
    PixelFormat read;
    read.Read(in);
    EXPECT_EQ(Describe(read), "32/24 be tc 255,255,255 16,8,0");
    EXPECT_EQ(in.ReadU8(), 0x77);  // the pad bytes were skipped, whatever they held

    // The earlier record has flags of 1 too, so it must be gone before the checks that flags read
    // as 2 are written as 1.
    out.Clear();
    read.Write(out);
    EXPECT_EQ(out.Data()[2], 1);
    EXPECT_EQ(out.Data()[3], 1);
}

TEST(PixelFormat, EqualityIgnoresByteOrderAt8BitsAndChannelsOfColourMaps)
{
    struct Case {
        PixelFormat a, b;
        bool equal;
    };
    const PixelFormat cm8(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    // One byte has no byte order, so the first pair is equal, while at 16 and 32 bits the order
    // counts. Two colour-mapped formats match despite other maxima and shifts, but not with
    // another depth or against true colour.
    const Case cases[] = {
        {PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6), PixelFormat(8, 8, true, true, 7, 7, 3, 0, 3, 6), true},
        {PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0), PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0), false},
        {Format32(), PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), false},
        {cm8, PixelFormat(8, 8, false, false, 7, 7, 3, 0, 3, 6), true},
        {cm8, PixelFormat(8, 6, false, false, 0, 0, 0, 0, 0, 0), false},
        {cm8, PixelFormat(8, 8, false, true, 0, 0, 0, 0, 0, 0), false},
        {Format32(), PixelFormat(32, 24, false, true, 255, 255, 255, 0, 8, 16), false},
        {Format32(), PixelFormat(32, 24, false, true, 255, 255, 127, 16, 8, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << Describe(c.a) << " vs " << Describe(c.b);
        EXPECT_EQ(c.b == c.a, c.equal) << Describe(c.b) << " vs " << Describe(c.a);
    }
}

TEST(PixelFormat, PixelFromRGBScalesEachChannelWithRounding)
{
    struct Case {
        PixelFormat format;
        uint16_t r, g, b;
        uint32_t pixel;
    };
    // Full blue in the default format is 3 << 6 = 0xc0. A colour-mapped format gives 0, and a red
    // shift of 40 lies beyond 32 bits, so just green and blue remain: 0xff00 + 0xff = 0xffff.
    const Case cases[] = {
        {PixelFormat(), 0xffff, 0xffff, 0xffff, 0xff},
        {PixelFormat(), 0, 0, 0, 0},
        {PixelFormat(), 0xffff, 0, 0, 0x07},
        {PixelFormat(), 0, 0, 0xffff, 0xc0},
        {Format32(), 0x8000, 0x7f7f, 0x0080, 0x807f00},  // 0x80 rounds up, 0x7f7f to 0x7f, 0x80 of 65535 to 0
        {PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0), 0xffff, 0xffff, 0xffff, 0xffff},
        {PixelFormat(8, 8, false, false, 7, 7, 3, 0, 3, 6), 0xffff, 0xffff, 0xffff, 0},
        {PixelFormat(32, 24, false, true, 255, 255, 255, 40, 8, 0), 0xffff, 0xffff, 0xffff, 0xffff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format.PixelFromRGB(c.r, c.g, c.b), c.pixel) << Describe(c.format) << " " << c.r << "," << c.g << "," << c.b;
}

}  // namespace glimra
