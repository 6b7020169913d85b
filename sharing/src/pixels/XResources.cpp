#include "glimra/pixels/XResources.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_map>

#include "glimra/interface/CriticalException.h"
#include "glimra/pixels/XErrorTrap.h"

namespace glimra {

namespace {

constexpr int kConnectionCode = 20;
constexpr int kImageCode = 4;
constexpr int kGraphicsContextCode = 10;

// The connections OpenDisplay made, each with whether it broke. The lock is
// held while a connection closes, since closing may find it broken and call
// the handler on the closing thread.
std::recursive_mutex displaysLock;
std::unordered_map<Display*, bool> displays;
XIOErrorHandler otherHandler = nullptr;

// Xlib's handler of a broken connection, for every connection of the
// process. The default one ends the process; for a connection of ours this
// one only marks it, and Xlib then calls its exit handler, which returns, so
// that the call that found the break fails.
int BrokenConnection(Display* display)
{
    {
        std::lock_guard<std::recursive_mutex> lock(displaysLock);
        auto found = displays.find(display);
        if (found != displays.end()) {
            found->second = true;
            return 0;
        }
    }
    return otherHandler(display);
}

void KeepRunning(Display*, void*) {}

void WriteFailed(int) {}

// A write to a connection whose server has gone raises SIGPIPE before Xlib
// sees the break, and the signal's default ends the process. Where nobody
// chose otherwise, a handler that does nothing lets the write fail instead,
// so that the break reaches BrokenConnection. A handler, unlike ignoring the
// signal, is not passed on to the programs the process starts.
void KeepWritesFromEndingTheProcess()
{
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = WriteFailed;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

Display* OpenDisplay(const char* name)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        KeepWritesFromEndingTheProcess();
        otherHandler = XSetIOErrorHandler(BrokenConnection);
    });
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(displaysLock);
        displays[display] = false;
    }
    XSetIOErrorExitHandler(display, KeepRunning, nullptr);
    return display;
}

void CloseDisplay(Display* display)
{
    if (display == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(displaysLock);
    XCloseDisplay(display);
    displays.erase(display);
}

bool DisplayLost(Display* display)
{
    std::lock_guard<std::recursive_mutex> lock(displaysLock);
    auto found = displays.find(display);
    return found != displays.end() && found->second;
}

CriticalException DisplayLostError()
{
    return CriticalException(kConnectionCode, EPIPE);
}

DisplayConnection::DisplayConnection(const char* name) : display_(OpenDisplay(name))
{
    if (display_ == nullptr) throw CriticalException(kConnectionCode, 0);
}

DisplayConnection::~DisplayConnection()
{
    CloseDisplay(display_);
}

PixelFormat DisplayConnection::Format(unsigned long window) const
{
    return PixelFormat::FromDevice(display_, window);
}

struct SharedMemorySegment::Attachment {
    XShmSegmentInfo info{};
};

SharedMemorySegment::SharedMemorySegment(Display* display, size_t bytes)
    : display_(display), attachment_(std::make_unique<Attachment>())
{
    XShmSegmentInfo& info = attachment_->info;
    info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info.shmid < 0) throw CriticalException(kImageCode, errno);
    void* address = shmat(info.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        const int error = errno;
        shmctl(info.shmid, IPC_RMID, nullptr);
        throw CriticalException(kImageCode, error);
    }
    info.shmaddr = static_cast<char*>(address);
    info.readOnly = False;
    int refused = 0;
    {
        // A server that offers the extension may still refuse the segment
        // (a server on another machine cannot see it).
        XErrorTrap trap(display_);
        if (!XShmAttach(display_, &info) || !trap.Sync()) refused = trap.ErrorCode() != 0 ? trap.ErrorCode() : EACCES;
    }
    // Both sides have it now (or the server never will): remove it once the
    // last one detaches.
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (refused != 0) {
        shmdt(info.shmaddr);
        throw CriticalException(kImageCode, refused);
    }
}

SharedMemorySegment::~SharedMemorySegment()
{
    {
        XErrorTrap trap(display_);
        XShmDetach(display_, &attachment_->info);
        trap.Sync();
    }
    shmdt(attachment_->info.shmaddr);
}

uint8_t* SharedMemorySegment::Address() const
{
    return reinterpret_cast<uint8_t*>(attachment_->info.shmaddr);
}

void* SharedMemorySegment::Info() const
{
    return &attachment_->info;
}

PixelImage::PixelImage(Display* display, const PixelFormat& format, int width, int height, bool shared)
{
    const int bpp = format.bpp;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        (bpp != 8 && bpp != 16 && bpp != 32))
        throw CriticalException(kImageCode, EINVAL);
    // Rows padded to 32 bits; sizes in 64 bits, so no product wraps.
    const int64_t pitch = (int64_t{width} * bpp + 31) / 32 * 4;
    const size_t bytes = static_cast<size_t>(pitch * height);
    if (shared) {
        segment_ = std::make_unique<SharedMemorySegment>(display, bytes);
        data_ = segment_->Address();
    } else {
        plain_.reset(new (std::nothrow) uint8_t[bytes]());
        if (!plain_) throw CriticalException(kImageCode, ENOMEM);
        data_ = plain_.get();
    }

    image_ = std::make_unique<XImage>();
    XImage& image = *image_;
    image.width = width;
    image.height = height;
    image.xoffset = 0;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(data_);
    image.byte_order = format.bigEndian ? MSBFirst : LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = format.depth >= 1 && format.depth <= bpp ? format.depth : bpp;
    image.bytes_per_line = static_cast<int>(pitch);
    image.bits_per_pixel = bpp;
    if (format.trueColour) {
        image.red_mask = static_cast<unsigned long>(format.redMax) << format.redShift;
        image.green_mask = static_cast<unsigned long>(format.greenMax) << format.greenShift;
        image.blue_mask = static_cast<unsigned long>(format.blueMax) << format.blueShift;
    }
    image.obdata = segment_ ? static_cast<char*>(segment_->Info()) : nullptr;
    if (XInitImage(&image) == 0) throw CriticalException(kImageCode, EINVAL);
}

PixelImage::~PixelImage() = default;

int PixelImage::Pitch() const
{
    return image_->bytes_per_line;
}

GraphicsContext::GraphicsContext(Display* display, unsigned long drawable) : display_(display), gc_(nullptr)
{
    XErrorTrap trap(display_);
    gc_ = XCreateGC(display_, drawable, 0, nullptr);
    if (!trap.Sync() || gc_ == nullptr) {
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        throw CriticalException(kGraphicsContextCode, trap.ErrorCode());
    }
}

GraphicsContext::~GraphicsContext()
{
    XFreeGC(display_, gc_);
}

}  // namespace glimra
