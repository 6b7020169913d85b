/*
 * Checks drawing and reading on pixel frames, the memory an OwnedPixelFrame keeps, and the mask
 * work of CursorImage. Most frame tests start from a small picture whose values tell their own
 * position, then compare the frame, or the bytes read from it, with what is expected. The outline
 * and crop tests build a cursor with Shape and turn the result into text with MaskRows, so mask
 * and pixels are judged together. Rectangles are left, top, right, bottom, with right and bottom
 * exclusive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestHelpers.h"
#include "glimra/pixels/CursorImage.h"
#include "glimra/pixels/OwnedPixelFrame.h"

namespace glimra {

namespace {

const PixelFormat kFormat8(8, 8, false, true, 7, 7, 3, 0, 3, 6);
const PixelFormat kFormat16(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kFormat32(32, 24, false, true, 255, 255, 255, 16, 8, 0);

// A 6 x 4 8-bit frame whose pixel (x, y) starts as 10 * y + x.
struct Frame8 {
    Frame8() : frame(kFormat8, 6, 4)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) *frame.PixelAt(x, y) = static_cast<uint8_t>(10 * y + x);
    }
    // The rows as text: "0 1 2 3 4 5 / 10 11 ...".
    std::string Rows() const
    {
        // Each value is put after a space, so the text starts with one that substr drops at the
        // end.
        std::string text;
        for (int y = 0; y < 4; ++y) {
            if (y > 0) text += " /";
            for (int x = 0; x < 6; ++x) text += " " + std::to_string(*frame.PixelAt(x, y));
        }
        return text.substr(1);
    }
    OwnedPixelFrame frame;
};

}  // namespace

TEST(PixelFrame, RectangleOperationsClipToTheFrame)
{
    struct Case {
        const char* what;
        void (*apply)(PixelFrame&);
        const char* rows;
    };
    // Static storage lets the lambdas below use the arrays without capturing them; a lambda with
    // captures would not convert to a plain function pointer.
    static const uint8_t kImage[] = {91, 92, 93, 94, 95, 96};
    static const uint8_t kMask[] = {0xa0, 0x40};  // rows of a 3-pixel-wide mask: x.x and .x.
    // CopyRect takes the distance moved, so the source is the target rectangle minus it: target
    // (0, 0, 3, 1) with (-4, 0) reads x = 4 to 6, and as 6 is outside, x = 2 keeps its value. An
    // image hanging over the top-left corner still counts from its own corner, which is why 95 and
    // 96 appear. The widest fill spans 4294966000 pixels, more than a 32-bit int holds, so it must
    // be clipped before its width is computed as one.
    const Case cases[] = {
        {"fill inside", [](PixelFrame& f) { f.FillRect(Rect(1, 1, 3, 3), 77); },
         "0 1 2 3 4 5 / 10 77 77 13 14 15 / 20 77 77 23 24 25 / 30 31 32 33 34 35"},
        {"fill reaching past the right and bottom edges", [](PixelFrame& f) { f.FillRect(Rect(4, 2, 100, 100), 77); },
         "0 1 2 3 4 5 / 10 11 12 13 14 15 / 20 21 22 23 77 77 / 30 31 32 33 77 77"},
        {"fill entirely outside", [](PixelFrame& f) { f.FillRect(Rect(-5, -5, 0, 10), 77); },
         "0 1 2 3 4 5 / 10 11 12 13 14 15 / 20 21 22 23 24 25 / 30 31 32 33 34 35"},
        {"fill of a rectangle spanning the whole coordinate range", [](PixelFrame& f) { f.FillRect(Rect(-2147483000, 3, 2147483000, 2147483000), 77); },
         "0 1 2 3 4 5 / 10 11 12 13 14 15 / 20 21 22 23 24 25 / 77 77 77 77 77 77"},
        {"image", [](PixelFrame& f) { f.ImageRect(Rect(2, 1, 5, 3), kImage); },
         "0 1 2 3 4 5 / 10 11 91 92 93 15 / 20 21 94 95 96 25 / 30 31 32 33 34 35"},
        {"image hanging over the top-left corner", [](PixelFrame& f) { f.ImageRect(Rect(-1, -1, 2, 1), kImage); },
         "95 96 2 3 4 5 / 10 11 12 13 14 15 / 20 21 22 23 24 25 / 30 31 32 33 34 35"},
        {"copy moving content down reads every row before writing it", [](PixelFrame& f) { f.CopyRect(Rect(0, 1, 2, 4), Point(0, 1)); },
         "0 1 2 3 4 5 / 0 1 12 13 14 15 / 10 11 22 23 24 25 / 20 21 32 33 34 35"},
        {"copy moving content up", [](PixelFrame& f) { f.CopyRect(Rect(0, 0, 2, 3), Point(0, -1)); },
         "10 11 2 3 4 5 / 20 21 12 13 14 15 / 30 31 22 23 24 25 / 30 31 32 33 34 35"},
        {"copy moving content right within a row", [](PixelFrame& f) { f.CopyRect(Rect(1, 0, 6, 1), Point(1, 0)); },
         "0 0 1 2 3 4 / 10 11 12 13 14 15 / 20 21 22 23 24 25 / 30 31 32 33 34 35"},
        {"copy whose source is partly outside copies the inside part only", [](PixelFrame& f) { f.CopyRect(Rect(0, 0, 3, 1), Point(-4, 0)); },
         "4 5 2 3 4 5 / 10 11 12 13 14 15 / 20 21 22 23 24 25 / 30 31 32 33 34 35"},
        {"mask partly outside", [](PixelFrame& f) { f.MaskRect(Rect(4, 2, 7, 4), kImage, kMask); },
         "0 1 2 3 4 5 / 10 11 12 13 14 15 / 20 21 22 23 91 25 / 30 31 32 33 34 95"},
    };
    for (const Case& c : cases) {
        Frame8 f;
        c.apply(f.frame);
        EXPECT_EQ(f.Rows(), c.rows) << c.what;
    }
}

TEST(PixelFrame, GetImagePacksOrKeepsGapsAndReadsOnlyInsideTheFrame)
{
    Frame8 f;
    // 0xee marks the bytes that GetImage must leave alone.
    std::vector<uint8_t> out(8, 0xee);
    f.frame.GetImage(out.data(), Rect(1, 1, 3, 3));
    EXPECT_EQ(out, std::vector<uint8_t>({11, 12, 21, 22, 0xee, 0xee, 0xee, 0xee}));

    std::fill(out.begin(), out.end(), 0xee);
    f.frame.GetImage(out.data(), Rect(1, 1, 3, 3), 3);
    EXPECT_EQ(out, std::vector<uint8_t>({11, 12, 0xee, 21, 22, 0xee, 0xee, 0xee}));

    std::fill(out.begin(), out.end(), 0xee);
    f.frame.GetImage(out.data(), Rect(5, 3, 7, 5));
    EXPECT_EQ(out, std::vector<uint8_t>({35, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee}));
}

TEST(PixelFrame, FillWritesPixelsOfEachSizeAndRefusesOthers)
{
    OwnedPixelFrame f16(kFormat16, 2, 1), f32(kFormat32, 2, 1);
    // A 16-bit frame takes the low 16 bits of the value, hence 0x5678 below.
    f16.FillRect(Rect(0, 0, 2, 1), 0x12345678);
    f32.FillRect(Rect(1, 0, 2, 1), 0x12345678);
    uint16_t p16;
    uint32_t p32;
    std::memcpy(&p16, f16.PixelAt(1, 0), 2);
    std::memcpy(&p32, f32.PixelAt(1, 0), 4);
    EXPECT_EQ(p16, 0x5678);
    EXPECT_EQ(p32, 0x12345678u);

    OwnedPixelFrame f24(PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0), 4, 4);
    // An empty rectangle gives no error even at 24 bits per pixel; a row with pixels in it does.
    EXPECT_EQ(ErrorOf([&] { f24.FillRect(Rect(0, 0, 4, 0), 1); }), 0);
    EXPECT_EQ(ErrorOf([&] { f24.FillRect(Rect(0, 0, 4, 1), 1); }), 41000);
}

TEST(OwnedPixelFrame, MemoryGrowsWithSizeAndFormatAndNeverShrinks)
{
    OwnedPixelFrame frame(kFormat8, 10, 10);
    EXPECT_EQ(frame.AllocatedSize(), 100u);
    uint8_t* memory = frame.Data();
    frame.SetSize(5, 5);
    EXPECT_EQ(frame.Data(), memory);
    EXPECT_EQ(frame.AllocatedSize(), 100u);
    // 5 x 5 pixels of 4 bytes need exactly the 100 bytes already held; the 20 x 10 below need 800.
    frame.SetPixelFormat(kFormat32);
    EXPECT_EQ(frame.AllocatedSize(), 100u);
    frame.SetSize(20, 10);
    EXPECT_EQ(frame.AllocatedSize(), 800u);
    // A negative width is taken as 0.
    frame.SetSize(-3, 4);
    EXPECT_EQ(frame.Width(), 0);
}

namespace {

// Makes `cursor` one of 8-bit pixels, all 1, with the given mask rows (one
// byte each).
void Shape(CursorImage& cursor, int width, const std::vector<uint8_t>& maskRows)
{
    // The size must be set before the fill, which clips to it, and before the copy, which needs
    // the mask memory. One mask byte per row limits the width to 8.
    cursor.SetPixelFormat(kFormat8);
    cursor.SetSize(width, static_cast<int>(maskRows.size()));
    cursor.FillRect(Rect(0, 0, width, static_cast<int>(maskRows.size())), 1);
    std::memcpy(cursor.Mask(), maskRows.data(), maskRows.size());
}

std::string MaskRows(const CursorImage& cursor)
{
    std::string text;
    for (int y = 0; y < cursor.Height(); ++y) {
        if (y > 0) text += " ";
        for (int x = 0; x < cursor.Width(); ++x) {
            // The leftmost pixel is the highest bit of its byte, so x = 2 tests 0x20.
            bool set = cursor.Mask()[size_t(y) * cursor.MaskPitch() + size_t(x / 8)] & (0x80 >> (x % 8));
            text += set ? std::to_string(*cursor.PixelAt(x, y)) : ".";
        }
    }
    return text;
}

}  // namespace

TEST(CursorImage, OutlineGrowsTheMaskByOnePixelInsideTheCursor)
{
    CursorImage cursor;
    // 0x20 in the third row sets the centre pixel. Its four direct neighbours join the mask with
    // the outline colour 9, the diagonal ones do not, and the centre keeps its 1.
    Shape(cursor, 5, {0x00, 0x00, 0x20, 0x00, 0x00});
    cursor.hotspotX = 2;
    cursor.Outline(9);
    EXPECT_EQ(MaskRows(cursor), "..... ..9.. .919. ..9.. .....");
    EXPECT_EQ(cursor.hotspotX, 2);

    CursorImage corner;
    Shape(corner, 3, {0x80, 0x00});
    corner.Outline(9);
    EXPECT_EQ(MaskRows(corner), "19. 9..");
}

TEST(CursorImage, CropTrimsRightAndBottomToTheMask)
{
    struct Case {
        int width;
        std::vector<uint8_t> mask;
        const char* rows;
    };
    // Blank columns on the left and blank rows between set ones stay, so the first case ends 3
    // wide and 2 high. A mask with nothing set leaves nothing to show.
    const Case cases[] = {
        {5, {0x40, 0x20, 0x00, 0x00}, ".1. ..1"},
        {4, {0x00, 0x00}, ""},
        {3, {0x20, 0x00, 0x80}, "..1 ... 1.."},
    };
    for (const Case& c : cases) {
        CursorImage cursor;
        Shape(cursor, c.width, c.mask);
        EXPECT_EQ(cursor.Crop(), Point(0, 0));
        EXPECT_EQ(MaskRows(cursor), c.rows) << c.width;
    }

    CursorImage empty;
    EXPECT_EQ(empty.Crop(), Point(0, 0));
}

TEST(CursorImage, CropPacksPixelsWithTheNewPitch)
{
    CursorImage cursor;
    Shape(cursor, 4, {0xc0, 0xc0, 0x00});
    // After the crop the pixel at (0, 1) is the third byte of a frame 2 wide and must hold 10; had
    // the rows not been moved together, that byte would be the 2 from the old first row.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) *cursor.PixelAt(x, y) = static_cast<uint8_t>(10 * y + x);
    cursor.Crop();
    EXPECT_EQ(cursor.Width(), 2);
    EXPECT_EQ(cursor.Height(), 2);
    EXPECT_EQ(MaskRows(cursor), "01 1011");
}

TEST(CursorImage, SetSizeKeepsTheMaskWhenItNeedNotGrow)
{
    CursorImage cursor;
    cursor.SetSize(32, 32);
    uint8_t* mask = cursor.Mask();
    cursor.SetSize(16, 16);
    EXPECT_EQ(cursor.Mask(), mask);
    // A grown mask may lie at any address, so only its presence is checked.
    cursor.SetSize(64, 64);
    EXPECT_NE(cursor.Mask(), nullptr);
}

}  // namespace glimra
