/*
 * Captures pictures from a Video4Linux camera through memory-mapped buffers and hands them out as
 * planar YUV frames of the size asked for. Open settles the path, the pixel format and the
 * buffers, then starts the stream; each Grab waits for a filled buffer, converts it and gives it
 * back to the driver. The driver may choose another picture size than the one asked for, and the
 * conversion scales it. Everything held for an open camera belongs to one Device object, whose
 * destruction is the only clean-up. When no camera opens, OpenVideoSource supplies the test
 * pattern instead.
 */
#include "conferencing/media/VideoSource.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace conferencing::media {

namespace {

// Repeats a call that a signal interrupted, so callers see a negative result only for a real
// failure, with errno still set.
int Control(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::string SystemText(int code) { return std::strerror(code); }

bool CanCapture(const v4l2_capability& capability)
{
    // A driver may offer several nodes for one camera. `capabilities` covers them all, while
    // `device_caps`, where present, tells what this node can do; a metadata node would otherwise
    // pass as a camera.
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
}

struct Mapping {
    void* start = MAP_FAILED;
    std::size_t length = 0;
};

}  // namespace

// Owns the descriptor and the mappings. Open fills it as a local object, so an early return at any
// step releases just what was taken until then; the initial values mark what is not yet held.
struct V4L2Camera::Device {
    int fd = -1;
    std::string path;
    std::string card;
    std::uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    // Bytes from the start of one line to the next, which may include padding after the pixels.
    int bytesPerLine = 0;
    std::vector<Mapping> buffers;
    bool streaming = false;

    ~Device()
    {
        // The stream stops before its buffers are unmapped, and the descriptor closes last because
        // stopping needs it.
        if (streaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Control(fd, VIDIOC_STREAMOFF, &type);
        }
        for (auto& buffer : buffers)
            if (buffer.start != MAP_FAILED)
                munmap(buffer.start, buffer.length);
        if (fd >= 0)
            close(fd);
    }

    // One captured picture in the camera's format, brought to `frame`'s size
    // by picking the nearest pixel.
    void Convert(const std::uint8_t* source, std::size_t used, VideoFrame& frame) const
    {
        const int chromaWidth = frame.width / 2;
        const int chromaHeight = frame.height / 2;
        if (pixelFormat == V4L2_PIX_FMT_YUYV) {
            // A picture shorter than the format needs is dropped whole: `frame` keeps what it held
            // before.
            if (used < static_cast<std::size_t>(bytesPerLine) * height)
                return;
            for (int y = 0; y < frame.height; ++y) {
                const std::uint8_t* line = source + static_cast<std::size_t>(y * height / frame.height) * bytesPerLine;
                // YUYV stores two pixels in four bytes, Y U Y V, so the brightness of pixel n is
                // at byte 2n. From 1280 to 640 columns, x = 3 picks pixel 6, byte 12.
                for (int x = 0; x < frame.width; ++x)
                    frame.Y()[y * frame.width + x] = line[(x * width / frame.width) * 2];
            }
            for (int y = 0; y < chromaHeight; ++y) {
                const std::uint8_t* line = source + static_cast<std::size_t>(2 * y * height / frame.height) * bytesPerLine;
                for (int x = 0; x < chromaWidth; ++x) {
                    // Two neighbouring pixels share one U and one V. From 1280 to 640 columns, x =
                    // 5 picks pixel 20, which is pair 10, with U at byte 41 and V at byte 43.
                    const int pair = (2 * x * width / frame.width) / 2;
                    frame.U()[y * chromaWidth + x] = line[pair * 4 + 1];
                    frame.V()[y * chromaWidth + x] = line[pair * 4 + 3];
                }
            }
            return;
        }
        // YUV 4:2:0 planar.
        const std::size_t lumaSize = static_cast<std::size_t>(bytesPerLine) * height;
        // The U plane follows the Y plane and the V plane follows U, both with half the line
        // length and half the rows. For 640x480 without padding that is 307200 + 2 * 76800 =
        // 460800 bytes.
        const int sourceChromaLine = bytesPerLine / 2;
        const std::size_t chromaSize = static_cast<std::size_t>(sourceChromaLine) * (height / 2);
        if (used < lumaSize + 2 * chromaSize)
            return;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                frame.Y()[y * frame.width + x] =
                    source[static_cast<std::size_t>(y * height / frame.height) * bytesPerLine + x * width / frame.width];
        for (int y = 0; y < chromaHeight; ++y)
            for (int x = 0; x < chromaWidth; ++x) {
                // The same offset serves both chroma planes, as they have the same layout.
                const std::size_t at = static_cast<std::size_t>(y * (height / 2) / chromaHeight) * sourceChromaLine +
                                       static_cast<std::size_t>(x * (width / 2) / chromaWidth);
                frame.U()[y * chromaWidth + x] = source[lumaSize + at];
                frame.V()[y * chromaWidth + x] = source[lumaSize + chromaSize + at];
            }
    }
};

// Defined here, where Device is a complete type, because destroying `device_` needs its
// destructor.
V4L2Camera::V4L2Camera() = default;
V4L2Camera::~V4L2Camera() = default;

std::vector<std::string> V4L2Camera::Find()
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0)
            continue;
        // A node that cannot be opened is passed over, so the list holds only cameras this process
        // may use now.
        int fd = open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability capability{};
        if (Control(fd, VIDIOC_QUERYCAP, &capability) == 0 && CanCapture(capability))
            found.push_back(entry.path().string());
        close(fd);
    }
    // Directory order is not fixed; sorting gives Open the same first camera each time. The order
    // is that of text, so /dev/video10 comes before /dev/video2.
    std::sort(found.begin(), found.end());
    return found;
}

std::string V4L2Camera::FindNamed(const std::string& name)
{
    for (const std::string& path : Find()) {
        int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability capability{};
        // The whole name must match. Of several cameras with the same name, the first path in
        // Find's order is taken.
        const bool named =
            Control(fd, VIDIOC_QUERYCAP, &capability) == 0 && name == reinterpret_cast<const char*>(capability.card);
        close(fd);
        if (named)
            return path;
    }
    return {};
}

Status V4L2Camera::Open(const std::string& requested, VideoFormat format)
{
    // The old camera is released first, so the same one can be opened again. If a later step
    // fails, no camera is open.
    Close();
    format_ = format;
    std::string path = requested;
    // An empty request takes the first camera found, one that starts with a slash is a path, and
    // any other is a camera's name.
    if (path.empty()) {
        auto cameras = Find();
        if (cameras.empty())
            return {MediaError::DeviceMissing, "no camera"};
        path = cameras.front();
    } else if (path.front() != '/') {
        // A camera named as its driver calls it, wherever it is plugged in.
        path = FindNamed(requested);
        if (path.empty())
            return {MediaError::DeviceMissing, "no camera named \"" + requested + "\""};
    }
    auto device = std::make_unique<Device>();
    device->path = path;
    device->fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (device->fd < 0) {
        // Kept at once, since the calls that build the text may change errno.
        const int code = errno;
        if (code == ENOENT || code == ENODEV || code == ENXIO)
            return {MediaError::DeviceMissing, "no camera at " + path};
        return {MediaError::DeviceFailed, "the camera " + path + " did not open: " + SystemText(code)};
    }
    v4l2_capability capability{};
    if (Control(device->fd, VIDIOC_QUERYCAP, &capability) < 0 || !CanCapture(capability))
        return {MediaError::DeviceFailed, path + " is not a camera that can stream video"};
    device->card = reinterpret_cast<const char*>(capability.card);

    v4l2_format chosen{};
    bool set = false;
    // Planar 4:2:0 is tried first because it has the frame's own layout; YUYV is the fallback.
    for (std::uint32_t pixelFormat : {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUYV}) {
        chosen = {};
        chosen.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        chosen.fmt.pix.width = static_cast<std::uint32_t>(Width(format));
        chosen.fmt.pix.height = static_cast<std::uint32_t>(Height(format));
        chosen.fmt.pix.pixelformat = pixelFormat;
        chosen.fmt.pix.field = V4L2_FIELD_NONE;
        // A driver may accept the call and put another pixel format in its place, so the answer is
        // compared with what was asked.
        if (Control(device->fd, VIDIOC_S_FMT, &chosen) == 0 && chosen.fmt.pix.pixelformat == pixelFormat) {
            set = true;
            break;
        }
    }
    if (!set || chosen.fmt.pix.width < 2 || chosen.fmt.pix.height < 2)
        return {MediaError::Unsupported, "the camera " + path + " gives neither YUYV nor YUV 4:2:0 pictures"};
    device->pixelFormat = chosen.fmt.pix.pixelformat;
    device->width = static_cast<int>(chosen.fmt.pix.width);
    device->height = static_cast<int>(chosen.fmt.pix.height);
    // The least a line can take: 1280 bytes for 640 pixels of YUYV, 640 for the Y plane of 4:2:0.
    // It replaces a smaller or zero length from the driver.
    const int minimumLine = device->pixelFormat == V4L2_PIX_FMT_YUYV ? device->width * 2 : device->width;
    device->bytesPerLine = std::max(static_cast<int>(chosen.fmt.pix.bytesperline), minimumLine);

    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant another number than four, and writes it to `count`, which bounds the
    // loop below.
    if (Control(device->fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
        return {MediaError::DeviceFailed, "the camera " + path + " gave no capture buffers: " + SystemText(errno)};
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (Control(device->fd, VIDIOC_QUERYBUF, &buffer) < 0)
            return {MediaError::DeviceFailed, "the camera " + path + " hid a capture buffer: " + SystemText(errno)};
        Mapping mapping;
        mapping.length = buffer.length;
        mapping.start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, device->fd, buffer.m.offset);
        if (mapping.start == MAP_FAILED)
            return {MediaError::DeviceFailed, "the camera " + path + " buffer did not map: " + SystemText(errno)};
        // Stored before it is queued, so the destructor unmaps it if queueing fails. Its place in
        // the vector equals the driver's index, by which Grab looks it up.
        device->buffers.push_back(mapping);
        if (Control(device->fd, VIDIOC_QBUF, &buffer) < 0)
            return {MediaError::DeviceFailed, "the camera " + path + " took no buffer: " + SystemText(errno)};
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Control(device->fd, VIDIOC_STREAMON, &type) < 0)
        return {MediaError::DeviceFailed, "the camera " + path + " did not start: " + SystemText(errno)};
    // Set only once the stream runs, so that the destructor does not stop one that never started.
    // The device becomes visible to Grab last, when it is complete.
    device->streaming = true;
    device_ = std::move(device);
    return {};
}

void V4L2Camera::Close() { device_.reset(); }

std::string V4L2Camera::Name() const { return device_ ? device_->card : "Camera"; }

Status V4L2Camera::Grab(VideoFrame& frame, int timeoutMs)
{
    if (!device_)
        return {MediaError::DeviceFailed, "the camera is not open"};
    pollfd watch{device_->fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&watch, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return {MediaError::Timeout, "the camera " + device_->path + " gave no picture"};
    if (ready < 0 || (watch.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return {MediaError::DeviceFailed, "the camera " + device_->path + " stopped"};
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Control(device_->fd, VIDIOC_DQBUF, &buffer) < 0) {
        // The descriptor does not block, so a wake-up without a filled buffer ends here and counts
        // as a timeout, not as a failed camera.
        if (errno == EAGAIN)
            return {MediaError::Timeout, "the camera " + device_->path + " gave no picture"};
        return {MediaError::DeviceFailed, "the camera " + device_->path + " stopped: " + SystemText(errno)};
    }
    const int width = Width(format_);
    const int height = Height(format_);
    if (frame.width != width || frame.height != height || frame.Empty())
        frame = VideoFrame(width, height);
    if (buffer.index < device_->buffers.size()) {
        const Mapping& mapping = device_->buffers[buffer.index];
        // The size is capped at the mapping's length, so Convert's length checks hold for the
        // memory that is really mapped.
        device_->Convert(static_cast<const std::uint8_t*>(mapping.start), std::min<std::size_t>(buffer.bytesused, mapping.length),
                         frame);
    }
    // The buffer goes back only after the conversion, as the driver may overwrite it from then on.
    // Without this the driver would run out of buffers after a few pictures.
    Control(device_->fd, VIDIOC_QBUF, &buffer);
    return {};
}

// Returns a source in either case. A failed `status` beside it means that the pictures are the
// test pattern, and tells why the camera did not open.
std::unique_ptr<VideoSource> OpenVideoSource(const std::string& path, VideoFormat format, Status& status)
{
    auto camera = std::make_unique<V4L2Camera>();
    status = camera->Open(path, format);
    if (status)
        return camera;
    return std::make_unique<TestPattern>(format);
}

}  // namespace conferencing::media
