/*
 * Draws a moving picture without a camera: colour bars on top, and below them a white square that
 * crosses a black ground. Each Grab redraws the whole frame and moves the square by one step, so
 * its place depends on the number of grabs and not on the time. It returns at once and ignores the
 * timeout, so it sets no frame rate.
 */
#include "conferencing/media/VideoSource.h"

#include <cstring>

namespace conferencing::media {

TestPattern::TestPattern(VideoFormat format) : format_(format) {}

Status TestPattern::Grab(VideoFrame& frame, int)
{
    const int width = Width(format_);
    const int height = Height(format_);
    if (frame.width != width || frame.height != height || frame.Empty())
        frame = VideoFrame(width, height);
    struct Yuv {
        std::uint8_t y, u, v;
    };
    auto yuv = [](Rgb rgb) {
        Yuv value{};
        RgbToYuv(rgb, value.y, value.u, value.v);
        return value;
    };
    const Yuv black = yuv({0, 0, 0});
    const Yuv white = yuv({255, 255, 255});
    Yuv bars[kBars];
    for (int i = 0; i < kBars; ++i)
        bars[i] = yuv(kBarColours[static_cast<std::size_t>(i)]);

    const int barRows = BarRows(height);
    const int side = height / 4;
    const int left = static_cast<int>((count_ * kStepPixels) % static_cast<std::uint64_t>(width));
    const int top = barRows;
    auto colourAt = [&](int x, int y) -> const Yuv& {
        if (y < barRows)
            return bars[BarAt(x, width)];
        // The square wraps round the right edge. At width 640, side 120 and left 600, column 79
        // gives (79 - 600 + 640) % 640 = 119 and is inside; column 80 gives 120 and is not.
        const bool inSquare = y - top < side && (x - left + width) % width < side;
        return inSquare ? white : black;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.Y()[y * width + x] = colourAt(x, y).y;
    // Bars, the square's edges and its steps fall on even columns and rows, so
    // each 2x2 block has one colour.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            const Yuv& colour = colourAt(2 * x, 2 * y);
            frame.U()[y * (width / 2) + x] = colour.u;
            frame.V()[y * (width / 2) + x] = colour.v;
        }
    ++count_;
    return {};
}

}  // namespace conferencing::media
