/*
 * Reads and writes rectangles of pixels in memory that the frame is handed. Each operation first
 * clips its rectangle to the frame and does nothing if the result is empty, then reaches rows
 * through PixelAt. Caller buffers are laid out for the unclipped rectangle, so the clipped-off
 * part is skipped in them too. Pixels are moved as they are, without conversion.
 */
#include "glimra/pixels/PixelFrame.h"

#include <cstring>

#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/StreamCodes.h"

namespace glimra {

namespace {

// Distance of a clipped coordinate from the unclipped one it lies after.
size_t Offset(int32_t clipped, int32_t original)
{
    // Subtracts in 64 bits, since a rectangle may begin so far outside the frame that a 32-bit
    // difference would overflow.
    return static_cast<size_t>(int64_t{clipped} - original);
}

}  // namespace

PixelFrame::PixelFrame(const PixelFormat& format, int width, int height, uint8_t* data, ColourMap* colourMap)
    : data_(data), format_(format), width_(width), height_(height), colourMap_(colourMap)
{
}

uint8_t* PixelFrame::PixelAt(int x, int y) const
{
    // The stride counts pixels, not bytes, so the pixel size multiplies the whole sum.
    return data_ + static_cast<ptrdiff_t>(BytesPerPixel()) * (x + static_cast<ptrdiff_t>(GetStride()) * y);
}

Rect PixelFrame::ClipToFrame(const Rect& rect) const
{
    if (data_ == nullptr) return Rect();
    return rect.Intersect(Rect(0, 0, width_, height_));
}

void PixelFrame::FillRect(const Rect& rect, uint32_t pixel)
{
    Rect r = ClipToFrame(rect);
    if (r.IsEmpty()) return;
    int bytes = BytesPerPixel();
    // Tested after the clipping, so an empty fill returns quietly even at a depth that would throw
    // here.
    if (bytes != 1 && bytes != 2 && bytes != 4) throw GlimraException(kUnsupportedPixelDepthCategory, 0);

    // Fill the first row pixel by pixel, then copy it to the others.
    uint8_t* first = PixelAt(r.x1, r.y1);
    for (int x = 0; x < r.Width(); ++x) {
        uint8_t* p = first + x * bytes;
        if (bytes == 1) *p = static_cast<uint8_t>(pixel);
        else if (bytes == 2) {
            uint16_t value = static_cast<uint16_t>(pixel);
            std::memcpy(p, &value, 2);
        } else std::memcpy(p, &pixel, 4);
    }
    size_t rowBytes = size_t(r.Width()) * size_t(bytes);
    for (int y = r.y1 + 1; y < r.y2; ++y) std::memcpy(PixelAt(r.x1, y), first, rowBytes);
}

void PixelFrame::ImageRect(const Rect& rect, const void* pixels)
{
    Rect r = ClipToFrame(rect);
    if (r.IsEmpty()) return;
    size_t bytes = size_t(BytesPerPixel());
    size_t sourcePitch = size_t(rect.Width()) * bytes;
    // Skips what clipping removed: a rectangle starting at x = -2 with 4-byte pixels begins 8
    // bytes into each source row, while the pitch stays that of the full width.
    const uint8_t* source = static_cast<const uint8_t*>(pixels) + Offset(r.y1, rect.y1) * sourcePitch +
                            Offset(r.x1, rect.x1) * bytes;
    size_t rowBytes = size_t(r.Width()) * bytes;
    for (int y = r.y1; y < r.y2; ++y, source += sourcePitch) std::memcpy(PixelAt(r.x1, y), source, rowBytes);
}

void PixelFrame::CopyRect(const Rect& rect, const Point& delta)
{
    // Both the destination and its source must lie inside the frame.
    Rect r = ClipToFrame(rect).Intersect(ClipToFrame(rect.Translate(Point() - delta)).Translate(delta));
    if (r.IsEmpty()) return;
    size_t rowBytes = size_t(r.Width()) * size_t(BytesPerPixel());
    // When moving down, rows go from the bottom up, so that no source row is overwritten before it
    // is read; top-down, a delta of 1 would smear the first row over all the others. Overlap
    // within one row (delta.y of 0) is left to memmove.
    if (delta.y > 0) {
        for (int y = r.y2 - 1; y >= r.y1; --y)
            std::memmove(PixelAt(r.x1, y), PixelAt(r.x1 - delta.x, y - delta.y), rowBytes);
    } else {
        for (int y = r.y1; y < r.y2; ++y)
            std::memmove(PixelAt(r.x1, y), PixelAt(r.x1 - delta.x, y - delta.y), rowBytes);
    }
}

void PixelFrame::MaskRect(const Rect& rect, const void* pixels, const void* mask)
{
    int bytes = BytesPerPixel();
    if (bytes != 1 && bytes != 2 && bytes != 4) return;
    Rect r = ClipToFrame(rect);
    if (r.IsEmpty()) return;
    // Mask rows are padded to whole bytes: a width of 10 takes 2.
    size_t maskPitch = (size_t(rect.Width()) + 7) / 8;
    size_t sourcePitch = size_t(rect.Width()) * size_t(bytes);
    const auto* source = static_cast<const uint8_t*>(pixels);
    const auto* bits = static_cast<const uint8_t*>(mask);
    for (int y = r.y1; y < r.y2; ++y) {
        size_t row = Offset(y, rect.y1);
        for (int x = r.x1; x < r.x2; ++x) {
            size_t column = Offset(x, rect.x1);
            // The leftmost pixel is the highest bit: column 9 tests 0x40 of the row's second byte.
            // Pixels with a clear bit keep their old value.
            if ((bits[row * maskPitch + column / 8] & (0x80 >> (column % 8))) == 0) continue;
            std::memcpy(PixelAt(x, y), source + row * sourcePitch + column * size_t(bytes), size_t(bytes));
        }
    }
}

void PixelFrame::GetImage(void* destination, const Rect& rect, int stride)
{
    Rect r = ClipToFrame(rect);
    if (r.IsEmpty()) return;
    size_t bytes = size_t(BytesPerPixel());
    // The stride is in pixels, and 0 means rows packed at the width of the unclipped rectangle.
    size_t destinationPitch = size_t(stride != 0 ? stride : rect.Width()) * bytes;
    auto* out = static_cast<uint8_t*>(destination) + Offset(r.y1, rect.y1) * destinationPitch +
                Offset(r.x1, rect.x1) * bytes;
    size_t rowBytes = size_t(r.Width()) * bytes;
    // memmove: a cursor packs its own pixels in place.
    for (int y = r.y1; y < r.y2; ++y, out += destinationPitch) std::memmove(out, PixelAt(r.x1, y), rowBytes);
}

}  // namespace glimra
