/*
 * Checks that colours survive the way to YUV and back, that the test pattern draws what its
 * constants promise, and that a camera which cannot be opened leaves a usable source behind.
 * Pictures are grabbed into a VideoFrame, turned into packed 32-bit pixels by ToRgb32 and compared
 * a point at a time through PixelAt and Near. The tests share no state, and the one that needs
 * real hardware skips itself where no camera is found.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "conferencing/media/VideoSource.h"
#include "testbed/common/Patience.h"

namespace conferencing::media {
namespace {

// The pixels lie row by row, red in bits 16 to 23, green in 8 to 15 and blue in the lowest eight;
// the narrowing casts drop the higher bits. Nothing checks the index, so callers first make sure
// of the picture's size.
Rgb PixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y)
{
    const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * width + x)];
    return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel)};
}

::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance)
{
    // The 8-bit channels are promoted to int before the subtraction, so 0 - 2 gives -2 and not
    // 254. Each channel must hold by itself; errors are not summed.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    // Widened to int, as a stream would print 8-bit values as characters.
    return ::testing::AssertionFailure() << "(" << int{actual.r} << "," << int{actual.g} << "," << int{actual.b}
                                         << ") is not near (" << int{expected.r} << "," << int{expected.g} << ","
                                         << int{expected.b} << ")";
}

TEST(VideoTest, BarColoursSurviveTheColourConversion)
{
    for (Rgb colour : TestPattern::kBarColours) {
        std::uint8_t y, u, v;
        RgbToYuv(colour, y, u, v);
        // Luma keeps to the video range, 16 for black to 235 for white; the tolerance of 2 below
        // leaves room for rounding both ways.
        EXPECT_GE(y, 16);
        EXPECT_LE(y, 235);
        EXPECT_TRUE(Near(YuvToRgb(y, u, v), colour, 2));
    }
}

TEST(VideoTest, TestPatternPutsBarsAndSquareWhereItSays)
{
    for (VideoFormat format : {VideoFormat::QCIF, VideoFormat::CIF}) {
        const int width = Width(format), height = Height(format);
        SCOPED_TRACE(width);
        TestPattern pattern(format);
        VideoFrame frame;
        ASSERT_TRUE(pattern.Grab(frame));
        // Fatal checks, because the points below are computed from the asked size and would fall
        // outside a smaller picture.
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);
        auto pixels = ToRgb32(frame);
        for (int bar = 0; bar < TestPattern::kBars; ++bar) {
            // A bar ends one pixel before the next one's first, by the same rounded division, so
            // the bars cover the width without gap or overlap even where it does not divide
            // evenly.
            const int first = width * bar / TestPattern::kBars;
            const int last = width * (bar + 1) / TestPattern::kBars - 1;
            for (int x : {first, last})
                for (int y : {0, TestPattern::BarRows(height) - 1})
                    EXPECT_TRUE(Near(PixelAt(pixels, width, x, y), TestPattern::kBarColours[static_cast<std::size_t>(bar)], 2))
                        << "bar " << bar << " at " << x << "," << y;
        }
        // A quarter of the height: 36 pixels a side for QCIF, 72 for CIF.
        const int side = height / 4;
        const Rgb white{255, 255, 255}, black{0, 0, 0};
        // The square starts at the left edge and moves right a step a picture,
        // wrapping round.
        for (int picture = 0; picture < 3; ++picture) {
            const int left = picture * TestPattern::kStepPixels;
            const int row = TestPattern::BarRows(height) + side / 2;
            EXPECT_TRUE(Near(PixelAt(pixels, width, left, row), white, 2)) << "picture " << picture;
            EXPECT_TRUE(Near(PixelAt(pixels, width, left + side - 1, row), white, 2));
            EXPECT_TRUE(Near(PixelAt(pixels, width, left + side, row), black, 2));
            // The pixel left of the square. Adding the width before the remainder keeps the index
            // from going negative: for the first picture of QCIF, (0 + 175) % 176 is 175, the
            // right edge.
            EXPECT_TRUE(Near(PixelAt(pixels, width, (left + width - 1) % width, row), black, 2));
            // Grabbed at the end of the round, since the first picture is already in hand from the
            // bar checks.
            ASSERT_TRUE(pattern.Grab(frame));
            pixels = ToRgb32(frame);
        }
    }
    TestPattern wrapping(VideoFormat::QCIF);
    VideoFrame frame;
    for (int i = 0; i < 46; ++i)
        ASSERT_TRUE(wrapping.Grab(frame));
    // The 46th picture's square starts at 45 steps of 4 pixels, round a
    // picture 176 wide: at 4.
    const auto pixels = ToRgb32(frame);
    // White at 4 and black at 3 pin the left edge: a square that began again at 0 after the wrap
    // would make both white.
    EXPECT_TRUE(Near(PixelAt(pixels, 176, 4, 120), Rgb{255, 255, 255}, 2));
    EXPECT_TRUE(Near(PixelAt(pixels, 176, 3, 120), Rgb{0, 0, 0}, 2));
}

TEST(VideoTest, MalformedFrameConvertsToNothing)
{
    VideoFrame frame(176, 144);
    // The frame still claims 176 by 144, or 25,344 pixels, so a conversion that went by the
    // dimensions alone would read far past these 100 bytes.
    frame.data.resize(100);
    EXPECT_TRUE(ToRgb32(frame).empty());
    EXPECT_TRUE(ToRgb32(VideoFrame()).empty());
}

TEST(VideoTest, MissingCameraGivesTheErrorAndThePattern)
{
    // The first path names no device; the second opens but is no video device, so the two failures
    // must be told apart.
    struct Case {
        const char* path;
        MediaError error;
    } cases[] = {
        {"/dev/video-zarno-none", MediaError::DeviceMissing},
        {"/dev/null", MediaError::DeviceFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        V4L2Camera camera;
        Status status = camera.Open(c.path, VideoFormat::QCIF);
        EXPECT_EQ(status.error(), c.error) << status.message();
        EXPECT_NE(status.message().find(c.path), std::string::npos) << status.message();
        VideoFrame frame;
        // Grabbing after a failed Open returns an error, the same one whichever way Open failed.
        EXPECT_EQ(camera.Grab(frame).error(), MediaError::DeviceFailed);

        // The fallback hides the failure from the caller's picture, so the reason comes back
        // separately, and the pattern keeps the format asked for.
        Status why;
        auto source = OpenVideoSource(c.path, VideoFormat::CIF, why);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(why.error(), c.error);
        EXPECT_EQ(source->Name(), "Test pattern");
        EXPECT_EQ(source->Format(), VideoFormat::CIF);
    }
    // This outcome can be expected only where the search finds no camera.
    if (V4L2Camera::Find().empty()) {
        V4L2Camera camera;
        EXPECT_EQ(camera.Open("", VideoFormat::QCIF).error(), MediaError::DeviceMissing);
    }
}

// Runs only where a camera is plugged in.
TEST(CameraTest, GivesPicturesOfTheAskedSize)
{
    const auto cameras = V4L2Camera::Find();
    if (cameras.empty())
        GTEST_SKIP() << "no camera on this machine";
    for (VideoFormat format : {VideoFormat::QCIF, VideoFormat::CIF}) {
        // A new camera each round, so that the last one is destroyed before the device is opened
        // in the other format.
        V4L2Camera camera;
        Status status = camera.Open(cameras.front(), format);
        ASSERT_TRUE(status) << status.message();
        EXPECT_FALSE(camera.Name().empty());
        for (int picture = 0; picture < 3; ++picture) {
            // A fresh frame each time, so the size checked cannot be left over from the picture
            // before.
            VideoFrame frame;
            status = camera.Grab(frame, testbed::PatienceMsInt);
            ASSERT_TRUE(status) << status.message();
            EXPECT_EQ(frame.width, Width(format));
            EXPECT_EQ(frame.height, Height(format));
        }
    }
}

}  // namespace
}  // namespace conferencing::media
