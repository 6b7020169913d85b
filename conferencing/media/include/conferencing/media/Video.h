#pragma once

#include <cstdint>
#include <vector>

#include "conferencing/media/Status.h"

namespace conferencing::media {

// The picture sizes H.263 carries here.
enum class VideoFormat { QCIF, CIF };

constexpr int Width(VideoFormat format) { return format == VideoFormat::CIF ? 352 : 176; }
constexpr int Height(VideoFormat format) { return format == VideoFormat::CIF ? 288 : 144; }

// One picture in YUV 4:2:0 (I420): the luma plane, then the Cb and Cr planes
// at half width and height, each plane packed without padding. Samples use
// the studio range of ITU-R BT.601 (luma 16..235).
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;

    VideoFrame() = default;
    VideoFrame(int width, int height);
    explicit VideoFrame(VideoFormat format) : VideoFrame(Width(format), Height(format)) {}

    bool Empty() const { return data.empty(); }
    std::uint8_t* Y() { return data.data(); }
    std::uint8_t* U() { return data.data() + width * height; }
    std::uint8_t* V() { return U() + (width / 2) * (height / 2); }
    const std::uint8_t* Y() const { return data.data(); }
    const std::uint8_t* U() const { return data.data() + width * height; }
    const std::uint8_t* V() const { return U() + (width / 2) * (height / 2); }
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// BT.601 studio-range conversions of one colour.
void RgbToYuv(Rgb rgb, std::uint8_t& y, std::uint8_t& u, std::uint8_t& v);
Rgb YuvToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v);

// The frame as 32-bit pixels 0xFFRRGGBB, row by row (the layout of a
// QImage::Format_RGB32 of the frame's size), for the video windows.
std::vector<std::uint32_t> ToRgb32(const VideoFrame& frame);

}  // namespace conferencing::media
