// The pixel format of an X visual, and pixels in either byte order.

#include <gtest/gtest.h>

#include <cstdint>

#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/DeviceFormat.h"
#include "glimra/pixels/PixelAccess.h"

namespace glimra {

namespace {

// The numbers the X protocol gives these visual classes.
constexpr int kStaticColor = 2, kPseudoColor = 3, kTrueColor = 4;

struct VisualCase {
    const char* name;
    VisualDescription visual;
    PixelFormat expected;
};

TEST(DeviceFormat, VisualsGiveTheirFormats)
{
    // Colour-mapped visuals are expected as 3-3-2: maxima 7, 7 and 3 at shifts 0, 3 and 6, with
    // trueColour off.
    const PixelFormat colourMapped(8, 8, false, false, 7, 7, 3, 0, 3, 6);
    // Shift and maximum follow from each mask: 0x7e0 starts at bit 5 and has six bits, so shift 5
    // and maximum 63. Depth is the sum of the mask bits, which is why 5-5-5 has depth 15 in 16
    // bits per pixel.
    const VisualCase cases[] = {
        {"24-bit screen", {kTrueColor, 32, 0xff0000, 0xff00, 0xff, false}, {32, 24, false, true, 255, 255, 255, 16, 8, 0}},
        {"16-bit 5-6-5", {kTrueColor, 16, 0xf800, 0x7e0, 0x1f, false}, {16, 16, false, true, 31, 63, 31, 11, 5, 0}},
        {"15-bit 5-5-5", {kTrueColor, 16, 0x7c00, 0x3e0, 0x1f, false}, {16, 15, false, true, 31, 31, 31, 10, 5, 0}},
        {"big-endian server", {kTrueColor, 32, 0xff0000, 0xff00, 0xff, true}, {32, 24, true, true, 255, 255, 255, 16, 8, 0}},
        {"PseudoColor", {kPseudoColor, 8, 0, 0, 0, false}, colourMapped},
        {"StaticColor", {kStaticColor, 8, 0, 0, 0, false}, colourMapped},
    };
    for (const VisualCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelFormat format = FormatOfVisual(c.visual);
        EXPECT_TRUE(format == c.expected);
        // Checked one by one as well, so these fields are covered whatever operator== takes into
        // account.
        EXPECT_EQ(format.depth, c.expected.depth);
        EXPECT_EQ(format.bigEndian, c.expected.bigEndian);
        EXPECT_EQ(format.trueColour, c.expected.trueColour);
    }
}

TEST(DeviceFormat, FormatsTheLibraryCannotHoldAreRefusedAsUnsupportedDepth)
{
    // The expected format is left empty and is not read here. The first case has the masks of an
    // accepted screen; only its 24 bits per pixel differ.
    const VisualCase refused[] = {
        {"packed 24 bits", {kTrueColor, 24, 0xff0000, 0xff00, 0xff, false}, {}},
        {"no green channel", {kTrueColor, 32, 0xff0000, 0, 0xff, false}, {}},
        {"no channels at all", {kTrueColor, 16, 0, 0, 0, false}, {}},
        {"colour map of 4 bits per pixel", {kPseudoColor, 4, 0, 0, 0, false}, {}},
    };
    for (const VisualCase& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            FormatOfVisual(c.visual);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "accepted";
        } catch (const GlimraException& e) {
            EXPECT_EQ(e.Category(), 41);
            EXPECT_EQ(e.Code(), 0);
        }
    }
}

TEST(PixelAccess, PixelsKeepTheirValueInEitherByteOrder)
{
    uint8_t bytes[4] = {};
    StorePixel(bytes, 4, true, 0x11223344);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(LoadPixel(bytes, 4, true), 0x11223344u);
    // Overwrites just the first two bytes, giving cd ab. Reading them back as big-endian then
    // yields 0xcdab: the order comes from the argument, not from the bytes.
    StorePixel(bytes, 2, false, 0xabcd);
    EXPECT_EQ(bytes[0], 0xcd);
    EXPECT_EQ(LoadPixel(bytes, 2, false), 0xabcdu);
    EXPECT_EQ(LoadPixel(bytes, 2, true), 0xcdabu);
}

}  // namespace

}  // namespace glimra
