#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conferencing/media/Status.h"
#include "conferencing/media/Video.h"

namespace conferencing::media {

// Where the local picture comes from.
class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual VideoFormat Format() const = 0;
    // Fills `frame` with the next picture of Format()'s size; waits for the
    // camera up to `timeoutMs`.
    virtual Status Grab(VideoFrame& frame, int timeoutMs = 1000) = 0;
    // A name for the panes and the log ("Test pattern", the camera's card name).
    virtual std::string Name() const = 0;
};

// Colour bars for a machine without a camera. The picture is split in two:
// the upper three quarters (rows 0 .. height*3/4 - 1) hold eight vertical
// bars of equal width, left to right white, yellow, cyan, green, magenta,
// red, blue, black (bar i covers columns width*i/8 .. width*(i+1)/8 - 1); the
// lower quarter is black with a white square, a quarter of the height on each
// side, that moves right by 4 pixels a picture and wraps at the right edge.
class TestPattern : public VideoSource {
public:
    static constexpr int kBars = 8;
    static constexpr std::array<Rgb, kBars> kBarColours = {{
        {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
        {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0},
    }};
    static constexpr int kStepPixels = 4;

    explicit TestPattern(VideoFormat format = VideoFormat::QCIF);

    VideoFormat Format() const override { return format_; }
    Status Grab(VideoFrame& frame, int timeoutMs = 1000) override;
    std::string Name() const override { return "Test pattern"; }

    // The bar that column x of a picture `width` wide shows.
    static int BarAt(int x, int width) { return x * kBars / width; }
    // The rows that hold the bars.
    static int BarRows(int height) { return height * 3 / 4; }

private:
    VideoFormat format_;
    std::uint64_t count_ = 0;
};

// A V4L2 capture device (/dev/video*), read in YUV 4:2:0 or YUYV and brought
// to the asked size by taking the nearest pixel when the camera gives another.
class V4L2Camera : public VideoSource {
public:
    V4L2Camera();
    ~V4L2Camera() override;
    V4L2Camera(const V4L2Camera&) = delete;
    V4L2Camera& operator=(const V4L2Camera&) = delete;

    // The device nodes that can capture video, in name order.
    static std::vector<std::string> Find();

    // The node of the camera whose driver gives it this card name; "" for none.
    static std::string FindNamed(const std::string& name);

    // Opens `camera`: a device node ("/dev/video2"), a camera's card name as
    // Name() gives it, or the first node of Find() when empty. No such camera
    // gives DeviceMissing ("no camera", "no camera at PATH", "no camera named
    // NAME"); a node that cannot capture or lacks both pixel formats gives
    // DeviceFailed or Unsupported.
    Status Open(const std::string& camera, VideoFormat format);
    void Close();

    VideoFormat Format() const override { return format_; }
    Status Grab(VideoFrame& frame, int timeoutMs = 1000) override;
    std::string Name() const override;

private:
    struct Device;
    std::unique_ptr<Device> device_;
    VideoFormat format_ = VideoFormat::QCIF;
};

// The camera when one opens at `path` (or any, when empty), else the test
// pattern; `status` tells why the camera is absent.
std::unique_ptr<VideoSource> OpenVideoSource(const std::string& path, VideoFormat format, Status& status);

}  // namespace conferencing::media
