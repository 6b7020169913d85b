/*
 * Copies parts of an X drawable into a frame in client memory and turns the server's current
 * cursor into a shape for a receiver. The constructor fixes the captured rectangle, pixel format
 * and size; later attempts to change format or size throw. GrabRegion splits a region into
 * rectangles, and GrabRect clips each one and picks the shared-memory or the plain path, both of
 * which return 0 or an X error code. After a successful grab, bits that carry no colour are
 * cleared. On colour-mapped screens cursor colours are matched against the palette, so that must
 * be loaded first.
 */
#include "glimra/capture/ScreenFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "glimra/capture/CursorReceiver.h"
#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/CursorImage.h"
#include "glimra/pixels/PixelAccess.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "glimra/region/Region.h"

namespace glimra {

namespace {

constexpr int kGrabCode = 2;
constexpr int kGeometryCode = 19;
constexpr int kCursorCode = 25;
constexpr int kFixedFormatCode = 77;
constexpr int kFixedSizeCode = 82;
constexpr int kPlainBandBytes = 256 * 1024;

struct FreeCursorImage {
    void operator()(XFixesCursorImage* image) const { XFree(image); }
};

// The visible cursor colour of a premultiplied channel.
uint16_t Unpremultiplied(unsigned long argb, int shift, unsigned alpha)
{
    // The alpha must not be 0, which the cursor loop ensures by skipping values below 0x80. Half
    // the alpha is added to round: channel 64 with alpha 128 gives (16320 + 64) / 128 = 128,
    // widened to 0x8080. The cap covers a channel larger than its alpha.
    const unsigned value = std::min(255u, (unsigned((argb >> shift) & 0xff) * 255 + alpha / 2) / alpha);
    return static_cast<uint16_t>(value * 0x101);
}

}  // namespace

ScreenFrame::ScreenFrame(::Display* display, const Rect& rect) : DibSectionFrame(display)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    {
        XErrorTrap trap(display);
        if (XGetGeometry(display, Drawable(), &root, &x, &y, &width, &height, &border, &depth) == 0 || trap.Failed())
            throw CriticalException(kGeometryCode, trap.ErrorCode());
    }
    const Rect screen(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    // An empty rectangle selects the whole drawable; any other is cut to the drawable's bounds.
    capture_ = rect.IsEmpty() ? screen : rect.Intersect(screen);
    // The calls are qualified because this class's own SetPixelFormat and SetSize throw.
    DibSectionFrame::SetPixelFormat(PixelFormat::FromDevice(display, 0));
    DibSectionFrame::SetSize(capture_.Width(), capture_.Height());
    if (!GetPixelFormat().trueColour) UpdateColourMap();
}

ScreenFrame::~ScreenFrame() = default;

void ScreenFrame::SetPixelFormat(const PixelFormat&)
{
    throw GlimraException(GlimraException::kLogicalError, kFixedFormatCode);
}

void ScreenFrame::SetSize(int, int)
{
    throw GlimraException(GlimraException::kLogicalError, kFixedSizeCode);
}

void ScreenFrame::GrabRegion(const Region& region)
{
    std::vector<Rect> rects;
    region.GetRects(rects, true, true, 0);
    for (const Rect& rect : rects) GrabRect(rect);
    XSync(Connection(), False);
}

// Takes frame coordinates; the grab functions add the corner of capture_ to get drawable
// coordinates.
void ScreenFrame::GrabRect(const Rect& rect)
{
    const Rect area = rect.Intersect(Rect(0, 0, width_, height_));
    if (area.IsEmpty() || data_ == nullptr) return;
    const int error = Image()->Segment() != nullptr ? GrabShared(area) : GrabPlain(area);
    if (error == 0) ClearUnusedBits(area);
    // Old pixels may stand in for a grab the server refused, never for a
    // server that has gone.
    else if (DisplayLost(Connection())) throw DisplayLostError();
    else if (!ignoreGrabErrors_) throw CriticalException(kGrabCode, error);
}

int ScreenFrame::GrabShared(const Rect& area)
{
    ::Display* display = Connection();
    const int x = capture_.x1 + area.x1, y = capture_.y1 + area.y1;
    XErrorTrap trap(display);
    if (area.x1 == 0 && area.x2 == width_) {
        // Whole rows: straight into the frame's own segment.
        XImage rows = *Image()->Get();
        // Only the struct is copied, so the pixels still land in the frame's segment. Xlib sends
        // the server the distance of data from the segment's start, so moving the pointer makes
        // the first row arrive at area.y1.
        rows.data += ptrdiff_t{area.y1} * rows.bytes_per_line;
        rows.height = area.Height();
        if (XShmGetImage(display, Drawable(), &rows, x, y, AllPlanes) == 0) return trap.Failed() ? trap.ErrorCode() : BadMatch;
        return 0;
    }
    // The server writes the rows of a narrower area packed together, so they need a stop on the
    // way. The scratch image is as large as the frame, holds any clipped area and is kept for
    // later grabs; one refusal is remembered and leads to plain grabs from then on.
    if (!scratch_) {
        if (scratchRefused_) return GrabPlain(area);
        try {
            scratch_ = std::make_unique<PixelImage>(display, format_, width_, height_, true);
        } catch (const CriticalException&) {
            scratchRefused_ = true;
            return GrabPlain(area);
        }
    }
    XImage part = *scratch_->Get();
    part.width = area.Width();
    part.height = area.Height();
    // Rows are padded to 32 bits: 3 pixels of 16 bits are 48 bits, giving (48 + 31) / 32 * 4 = 8
    // bytes.
    part.bytes_per_line = (part.width * part.bits_per_pixel + 31) / 32 * 4;
    if (XShmGetImage(display, Drawable(), &part, x, y, AllPlanes) == 0) return trap.Failed() ? trap.ErrorCode() : BadMatch;
    PlaceRows(area, scratch_->Data(), part.bytes_per_line);
    return 0;
}

int ScreenFrame::GrabPlain(const Rect& area)
{
    ::Display* display = Connection();
    XErrorTrap trap(display);
    // Bands of a few hundred kilobytes: a single reply of megabytes crosses
    // the socket many times slower than the same pixels in pieces.
    const int rowBytes = area.Width() * BytesPerPixel();
    // A 1920-pixel row of 4 bytes each takes 7680 bytes, so a band has 262144 / 7680 = 34 rows.
    // The outer max keeps the loop advancing when one row is larger than a band.
    const int bandRows = std::max(1, kPlainBandBytes / std::max(rowBytes, 1));
    for (int top = area.y1; top < area.y2; top += bandRows) {
        const Rect band(area.x1, top, area.x2, std::min(area.y2, top + bandRows));
        XImage* image = XGetImage(display, Drawable(), capture_.x1 + band.x1, capture_.y1 + band.y1,
                                  static_cast<unsigned>(band.Width()), static_cast<unsigned>(band.Height()), AllPlanes,
                                  ZPixmap);
        if (image == nullptr) return trap.Failed() ? trap.ErrorCode() : BadMatch;
        // Rows are copied byte for byte, so the reply must match the frame in pixel size and,
        // unless pixels are 8 bits, in byte order.
        const bool fits = image->bits_per_pixel == format_.bpp &&
                          (format_.bpp == 8 || (image->byte_order == MSBFirst) == format_.bigEndian);
        if (fits) PlaceRows(band, reinterpret_cast<const uint8_t*>(image->data), image->bytes_per_line);
        XDestroyImage(image);
        if (!fits) return BadMatch;
    }
    return 0;
}

void ScreenFrame::PlaceRows(const Rect& area, const uint8_t* rows, int pitch)
{
    const size_t rowBytes = size_t(area.Width()) * size_t(BytesPerPixel());
    // The source pitch may include padding, so only the bytes of the pixels are copied.
    for (int y = area.y1; y < area.y2; ++y, rows += pitch) std::memcpy(PixelAt(area.x1, y), rows, rowBytes);
}

namespace {

// ANDs every pixel of a rectangle of T-sized pixels with a mask given in
// the pixels' own byte order.
template <typename T>
void MaskPixels(PixelFrame& frame, const Rect& area, T mask)
{
    for (int y = area.y1; y < area.y2; ++y) {
        uint8_t* row = frame.PixelAt(area.x1, y);
        for (int x = 0; x < area.Width(); ++x) {
            T pixel;
            // Copying through memcpy stays valid where a row is not aligned for T.
            std::memcpy(&pixel, row + sizeof(T) * size_t(x), sizeof(T));
            pixel &= mask;
            std::memcpy(row + sizeof(T) * size_t(x), &pixel, sizeof(T));
        }
    }
}

}  // namespace

void ScreenFrame::ClearUnusedBits(const Rect& area)
{
    if (!format_.trueColour || format_.bpp < 16) return;
    // Full white sets the bits that carry colour, such as 0x7fff for 5-5-5 pixels. For a frame of
    // the opposite byte order the mask is swapped to 0xff7f, so the pixels themselves need no
    // swapping.
    const uint32_t used = format_.PixelFromRGB(0xffff, 0xffff, 0xffff);
    const bool swapped = format_.bigEndian != (std::endian::native == std::endian::big);
    if (format_.bpp == 16 && used != 0xffff)
        MaskPixels<uint16_t>(*this, area, swapped ? __builtin_bswap16(uint16_t(used)) : uint16_t(used));
    else if (format_.bpp == 32 && used != 0xffffffff)
        MaskPixels<uint32_t>(*this, area, swapped ? __builtin_bswap32(used) : used);
}

void ScreenFrame::BuiltInPaletteEntry(int index, uint16_t& red, uint16_t& green, uint16_t& blue)
{
    // The low three bits switch red, green and blue, and bit 3 picks the darker level: index 1 is
    // red 0xff00, index 9 red 0x7f00, and index 8 is black like 0.
    const uint16_t level = (index & 8) != 0 ? 0x7f00 : 0xff00;
    red = (index & 1) != 0 ? level : 0;
    green = (index & 2) != 0 ? level : 0;
    blue = (index & 4) != 0 ? level : 0;
}

void ScreenFrame::UpdateColourMap()
{
    if (format_.trueColour) return;
    ::Display* display = Connection();
    const int screen = DefaultScreen(display);
    const int cells = std::clamp(DefaultVisual(display, screen)->map_entries, 0, 256);
    std::vector<XColor> colours(size_t(cells), XColor{});
    for (int i = 0; i < cells; ++i) colours[size_t(i)].pixel = static_cast<unsigned long>(i);
    bool read = cells > 0;
    if (read) {
        XErrorTrap trap(display);
        XQueryColors(display, DefaultColormap(display, screen), colours.data(), cells);
        // Sync waits for the server's verdict; after an error the whole palette takes the built-in
        // colours.
        read = trap.Sync();
    }
    auto& palette = Palette();
    for (int i = 0; i < int(palette.size()); ++i) {
        uint16_t red = 0, green = 0, blue = 0;
        if (!read) BuiltInPaletteEntry(i, red, green, blue);
        else if (i < cells) {
            // Entries past the server's map stay black after a good read.
            red = colours[size_t(i)].red;
            green = colours[size_t(i)].green;
            blue = colours[size_t(i)].blue;
        }
        palette[size_t(i)] = {red, green, blue};
    }
    RefreshColourTable();
}

void ScreenFrame::SetCursorFromIcon(unsigned long cursor, CursorReceiver& receiver)
{
    // The value only tells no cursor from some cursor: the image fetched below is the one the
    // server displays at that moment.
    if (cursor == 0) {
        receiver.SetCursor(0, 0, 0, 0, nullptr, nullptr);
        return;
    }
    ::Display* display = Connection();
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) throw CriticalException(kCursorCode, 0);
    std::unique_ptr<XFixesCursorImage, FreeCursorImage> image;
    {
        XErrorTrap trap(display);
        image.reset(XFixesGetCursorImage(display));
        if (!image) throw CriticalException(kCursorCode, trap.ErrorCode());
    }
    const int width = image->width, height = image->height;
    if (width == 0 || height == 0) {
        receiver.SetCursor(0, 0, 0, 0, nullptr, nullptr);
        return;
    }

    CursorImage shape;
    shape.SetPixelFormat(format_);
    shape.SetSize(width, height);
    shape.hotspotX = image->xhot;
    shape.hotspotY = image->yhot;
    const int bytes = BytesPerPixel();
    std::memset(shape.Data(), 0, size_t(bytes) * size_t(width) * size_t(height));
    std::memset(shape.Mask(), 0, shape.MaskPitch() * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each pixel is 32-bit ARGB with premultiplied colour, held in a long.
            const unsigned long argb = image->pixels[size_t(y) * size_t(width) + size_t(x)];
            const unsigned alpha = unsigned(argb >> 24) & 0xff;
            // A one-bit mask has no partial transparency, so pixels less than about half opaque
            // keep their zero mask bit and zero colour.
            if (alpha < 0x80) continue;
            // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1 of the row.
            shape.Mask()[size_t(y) * shape.MaskPitch() + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            const Rgb16 colour{Unpremultiplied(argb, 16, alpha), Unpremultiplied(argb, 8, alpha),
                               Unpremultiplied(argb, 0, alpha)};
            // A colour-mapped screen has no pixel for a colour but the
            // nearest entry of its colour map.
            const uint32_t pixel = format_.trueColour ? format_.PixelFromRGB(colour.red, colour.green, colour.blue)
                                                      : static_cast<uint32_t>(NearestColour(*this, 256, colour));
            StorePixel(shape.PixelAt(x, y), bytes, format_.bigEndian, pixel);
        }
    }
    receiver.SetCursor(width, height, shape.hotspotX, shape.hotspotY, shape.Data(), shape.Mask());
}

}  // namespace glimra
