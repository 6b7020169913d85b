/*
 * Converts colours between RGB and studio-range YCbCr, where luma runs from 16 to 235 and chroma
 * centres on 128, and turns whole planar frames into packed 32-bit pixels. One chroma sample
 * serves a block of two by two pixels, so ToRgb32 steps through the chroma planes at half the pace
 * of the luma plane and sends each pixel through YuvToRgb.
 */
#include "conferencing/media/Video.h"

#include <algorithm>
#include <cmath>

namespace conferencing::media {

namespace {

std::uint8_t Clamp(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

// Odd sizes round the chroma planes down: 5 by 5 takes 25 + 2 * 2 * 2 = 33 bytes. The zero fill is
// not black: YuvToRgb turns 0, 0, 0 into the green 0, 136, 0, while black is 16, 128, 128.
VideoFrame::VideoFrame(int width, int height)
    : width(width), height(height),
      data(static_cast<std::size_t>(width * height + 2 * (width / 2) * (height / 2)), 0)
{
}

void RgbToYuv(Rgb rgb, std::uint8_t& y, std::uint8_t& u, std::uint8_t& v)
{
    const double r = rgb.r / 255.0, g = rgb.g / 255.0, b = rgb.b / 255.0;
    // White gives 16 + 219 = 235, and its chroma terms cancel to 128.
    y = Clamp(16 + 65.481 * r + 128.553 * g + 24.966 * b);
    u = Clamp(128 - 37.797 * r - 74.203 * g + 112.0 * b);
    v = Clamp(128 + 112.0 * r - 93.786 * g - 18.214 * b);
}

Rgb YuvToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    // Integer form of the studio-range matrix, scaled by 2^16.
    const int c = 76309 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    // Adding 32768, half of 2^16, makes the shift round to nearest.
    auto clamp = [](int value) { return static_cast<std::uint8_t>(std::clamp((value + 32768) >> 16, 0, 255)); };
    return {clamp(c + 104597 * e), clamp(c - 25675 * d - 53279 * e), clamp(c + 132201 * d)};
}

std::vector<std::uint32_t> ToRgb32(const VideoFrame& frame)
{
    std::vector<std::uint32_t> pixels;
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.data.size() < static_cast<std::size_t>(frame.width * frame.height + 2 * (frame.width / 2) * (frame.height / 2)))
        return pixels;
    pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    const int chromaWidth = frame.width / 2;
    const int chromaHeight = frame.height / 2;
    for (int row = 0; row < frame.height; ++row) {
        const std::uint8_t* y = frame.Y() + row * frame.width;
        // An odd last row has no chroma row of its own and shares the one above: with height 5,
        // row 4 gives 2, held to 1.
        const int chromaRow = std::min(row / 2, chromaHeight - 1);
        const std::uint8_t* u = frame.U() + chromaRow * chromaWidth;
        const std::uint8_t* v = frame.V() + chromaRow * chromaWidth;
        std::uint32_t* out = pixels.data() + static_cast<std::size_t>(row) * frame.width;
        for (int column = 0; column < frame.width; ++column) {
            const int chroma = std::min(column / 2, chromaWidth - 1);
            const Rgb rgb = YuvToRgb(y[column], u[chroma], v[chroma]);
            out[column] = 0xFF000000u | (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
        }
    }
    return pixels;
}

}  // namespace conferencing::media
