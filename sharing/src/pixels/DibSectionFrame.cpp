/*
 * Keeps a frame's pixels in an X image, in shared memory where the server and the format allow it.
 * SetPixelFormat and SetSize may come in either order: both go through Recreate, which makes an
 * image once width, height and format are all set, carries the old picture over and then updates
 * data pointer, stride and format. The palette holds the colours of 8-bit pixel values, and the
 * colour table translates those values into pixels of the window, so it is renewed after the
 * palette or the image changes.
 */
#include "glimra/pixels/DibSectionFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/DeviceFormat.h"
#include "glimra/pixels/PixelAccess.h"
#include "glimra/pixels/PixelFormatCheck.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "glimra/protocol/StreamCodes.h"
#include "WindowVisual.h"

namespace glimra {

namespace {

constexpr int kImageCode = 4;
constexpr int kColourTableCode = 8;

bool SameFields(const PixelFormat& a, const PixelFormat& b)
{
    return a.bpp == b.bpp && a.depth == b.depth && a.bigEndian == b.bigEndian && a.trueColour == b.trueColour &&
           a.redMax == b.redMax && a.greenMax == b.greenMax && a.blueMax == b.blueMax && a.redShift == b.redShift &&
           a.greenShift == b.greenShift && a.blueShift == b.blueShift;
}

// Whether pixels of one format are the pixels of the other byte for byte.
bool SameLayout(const PixelFormat& a, const PixelFormat& b)
{
    // Depth is not compared, as it moves no bits: 32-bit pixels of depth 24 and 32 can still be
    // copied as bytes.
    if (a.bpp != b.bpp || a.trueColour != b.trueColour) return false;
    if (a.bpp > 8 && a.bigEndian != b.bigEndian) return false;
    if (!a.trueColour) return true;
    return a.redMax == b.redMax && a.greenMax == b.greenMax && a.blueMax == b.blueMax && a.redShift == b.redShift &&
           a.greenShift == b.greenShift && a.blueShift == b.blueShift;
}

}  // namespace

DibSectionFrame::DibSectionFrame(::Display* display, unsigned long window) : display_(display), window_(window)
{
    // Depth 0 marks that no format has been set; Recreate makes no image while it holds.
    format_ = PixelFormat(0, 0, false, false, 0, 0, 0, 0, 0, 0);
}

DibSectionFrame::DibSectionFrame(::Display* display) : DibSectionFrame(display, 0) {}

DibSectionFrame::~DibSectionFrame() = default;

unsigned long DibSectionFrame::Drawable() const
{
    // Without a window, the root window of the default screen serves as the drawable.
    return window_ != 0 ? window_ : RootWindow(display_, DefaultScreen(display_));
}

void DibSectionFrame::SetPixelFormat(const PixelFormat& format)
{
    if (SameFields(format, format_)) return;
    if (format.depth != 0 && ((format.bpp != 8 && format.bpp != 16 && format.bpp != 32) ||
                              (format.bpp > 8 && !format.trueColour) || !HasPossibleChannels(format)))
        throw GlimraException(kUnsupportedPixelDepthCategory, 0);
    // Recreate must run before the palette is rewritten, because converting the old picture looks
    // its colours up in the old palette. Its own colour table refresh still sees the old colours,
    // which is why the refresh is repeated at the end.
    Recreate(width_, height_, format);
    if (format.bpp <= 8 && format.trueColour && format.depth > 0) {
        // The colours a true-colour index encodes; never more entries than
        // the palette has, whatever depth the format claims.
        const int entries = format.depth >= 8 ? 256 : 1 << format.depth;
        // A depth of 6 fills 64 entries; the ones above keep their former colours.
        for (int i = 0; i < entries; ++i) {
            const Rgb16 colour = ColourOfPixel(format, static_cast<uint32_t>(i), nullptr);
            palette_[size_t(i)] = {colour.red, colour.green, colour.blue};
        }
        if (image_) RefreshColourTable();
    }
}

void DibSectionFrame::SetSize(int width, int height)
{
    if (width == width_ && height == height_) return;
    Recreate(width, height, format_);
}

// Lets the frame act as its own colour map when CopyPicture converts pixels. An index outside the
// palette leaves the outputs as they were.
void DibSectionFrame::Lookup(int index, uint16_t* red, uint16_t* green, uint16_t* blue)
{
    if (index < 0 || index >= int(palette_.size())) return;
    const PaletteEntry& entry = palette_[size_t(index)];
    *red = static_cast<uint16_t>(entry.red);
    *green = static_cast<uint16_t>(entry.green);
    *blue = static_cast<uint16_t>(entry.blue);
}

// Completes the new image before giving up the old one, so a failure in MakeImage leaves the frame
// with its old picture, size and format. What fits of the old picture is kept from the top left
// corner.
void DibSectionFrame::Recreate(int width, int height, const PixelFormat& format)
{
    // Sides below 0 or above kMaxImageSide are refused before anything has changed; a side of 0 is
    // valid and leaves the frame without an image.
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide)
        throw CriticalException(kImageCode, EINVAL);
    std::unique_ptr<PixelImage> fresh;
    if (width != 0 && height != 0 && format.depth != 0) {
        fresh = MakeImage(width, height, format);
        if (image_) CopyPicture(*image_, format_, *fresh, format, std::min(width, width_), std::min(height, height_));
    }
    image_ = std::move(fresh);
    width_ = width;
    height_ = height;
    format_ = format;
    data_ = image_ ? image_->Data() : nullptr;
    // Stride counts pixels, not bytes: five 16-bit pixels fill 10 bytes, padded to 12, which gives
    // a stride of 6. Without an image it stays 0.
    stride_ = 0;
    if (!image_) return;
    // Rows are padded to 32 bits, which 8, 16 and 32-bit pixels divide.
    stride_ = image_->Pitch() / (format_.bpp / 8);
    // The image's own description replaces the requested format, so format_ matches the bytes that
    // data_ points to.
    ReadFormatBack();
    if (format_.bpp <= 8) RefreshColourTable();
}

std::unique_ptr<PixelImage> DibSectionFrame::MakeImage(int width, int height, const PixelFormat& format)
{
    if (SharedMemoryServes(format)) {
        try {
            return std::make_unique<PixelImage>(display_, format, width, height, true);
        } catch (const CriticalException&) {
            // A server that offers the extension may refuse the segment (one
            // on another machine cannot see it): plain memory from now on.
            sharedMemoryRefused_ = true;
        }
    }
    return std::make_unique<PixelImage>(display_, format, width, height, false);
}

bool DibSectionFrame::SharedMemoryServes(const PixelFormat& format)
{
    if (sharedMemoryRefused_ || !XShmQueryExtension(display_)) return false;
    // The server writes shared images in the window's own format, rows padded
    // as its pixmap format says.
    try {
        if (!SameLayout(PixelFormat::FromDevice(display_, window_), format)) return false;
    } catch (const std::exception&) {
        // A window format that is unsupported or cannot be read only rules out sharing; MakeImage
        // then takes plain memory.
        return false;
    }
    int count = 0;
    bool padded = false;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display_, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].bits_per_pixel == format.bpp && formats[i].scanline_pad == 32) padded = true;
        XFree(formats);
    }
    return padded;
}

void DibSectionFrame::CopyPicture(const PixelImage& from, const PixelFormat& fromFormat, PixelImage& to,
                                  const PixelFormat& toFormat, int width, int height)
{
    const int fromBytes = fromFormat.bpp / 8, toBytes = toFormat.bpp / 8;
    if (SameLayout(fromFormat, toFormat)) {
        // Copied row by row, since the two images may differ in pitch.
        for (int y = 0; y < height; ++y)
            std::memcpy(to.Data() + size_t(y) * size_t(to.Pitch()), from.Data() + size_t(y) * size_t(from.Pitch()),
                        size_t(width) * size_t(fromBytes));
        return;
    }
    // Another format: each pixel through its colour.
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = from.Data() + size_t(y) * size_t(from.Pitch());
        uint8_t* out = to.Data() + size_t(y) * size_t(to.Pitch());
        for (int x = 0; x < width; ++x, in += fromBytes, out += toBytes) {
            // A colour-mapped source pixel is resolved through this frame's palette, and a
            // colour-mapped target gets the index of the nearest palette entry.
            const Rgb16 colour = ColourOfPixel(fromFormat, LoadPixel(in, fromBytes, fromFormat.bigEndian), this);
            const uint32_t pixel = toFormat.trueColour
                                       ? toFormat.PixelFromRGB(colour.red, colour.green, colour.blue)
                                       : static_cast<uint32_t>(NearestColour(*this, 256, colour));
            StorePixel(out, toBytes, toFormat.bigEndian, pixel);
        }
    }
}

void DibSectionFrame::ReadFormatBack()
{
    const XImage& image = *image_->Get();
    format_.bpp = format_.depth = image.bits_per_pixel;
    format_.bigEndian = image.byte_order == MSBFirst;
    // One-byte pixels keep the requested true-colour flag and channels; only pixel size, depth and
    // byte order come from the image.
    if (format_.bpp <= 8) return;
    VisualDescription visual;
    visual.bitsPerPixel = image.bits_per_pixel;
    visual.redMask = image.red_mask;
    visual.greenMask = image.green_mask;
    visual.blueMask = image.blue_mask;
    visual.mostSignificantFirst = format_.bigEndian;
    format_ = FormatOfVisual(visual);
}

// Makes entry i of the colour table the window pixel that shows palette colour i. For true-colour
// and direct-colour visuals the pixel is composed from the visual's masks; otherwise the nearest
// cell of the window's colour map is taken.
void DibSectionFrame::RefreshColourTable()
{
    const WindowVisual window = QueryWindowVisual(display_, window_, kColourTableCode);
    const Visual* visual = window.visual;
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        VisualDescription description;
        description.redMask = visual->red_mask;
        description.greenMask = visual->green_mask;
        description.blueMask = visual->blue_mask;
        const PixelFormat format = FormatOfVisual(description);
        for (size_t i = 0; i < palette_.size(); ++i)
            colourTable_[i] = format.PixelFromRGB(static_cast<uint16_t>(palette_[i].red),
                                                  static_cast<uint16_t>(palette_[i].green),
                                                  static_cast<uint16_t>(palette_[i].blue));
        return;
    }
    // A colour-mapped window: the nearest of the cells its colour map holds.
    const int cells = std::clamp(visual->map_entries, 1, 256);
    std::vector<XColor> colours(size_t(cells), XColor{});
    // XQueryColors reads the pixel member as the cell to look up and fills in that cell's colour.
    for (int i = 0; i < cells; ++i) colours[size_t(i)].pixel = static_cast<unsigned long>(i);
    XErrorTrap trap(display_);
    XQueryColors(display_, window.colourMap, colours.data(), cells);
    if (!trap.Sync()) throw CriticalException(kColourTableCode, trap.ErrorCode());
    struct Cells : ColourMap {
        const std::vector<XColor>& colours;
        explicit Cells(const std::vector<XColor>& c) : colours(c) {}
        // There is no range check here, so NearestColour must be given the same cell count as the
        // vector holds.
        void Lookup(int index, uint16_t* red, uint16_t* green, uint16_t* blue) override
        {
            *red = colours[size_t(index)].red;
            *green = colours[size_t(index)].green;
            *blue = colours[size_t(index)].blue;
        }
    } cellMap(colours);
    for (size_t i = 0; i < palette_.size(); ++i) {
        const Rgb16 colour{static_cast<uint16_t>(palette_[i].red), static_cast<uint16_t>(palette_[i].green),
                           static_cast<uint16_t>(palette_[i].blue)};
        colourTable_[i] = static_cast<uint32_t>(colours[size_t(NearestColour(cellMap, cells, colour))].pixel);
    }
}

}  // namespace glimra
