#pragma once

#include <cstddef>
#include <cstdint>

#include "glimra/pixels/ImageGetter.h"
#include "glimra/pixels/PixelFormat.h"

namespace glimra {

class ColourMap;
class Region;

// A rectangle of pixels in memory that it does not own. The rectangle
// operations clip every rectangle to the frame, so that nothing outside its
// memory is ever read or written.
class PixelFrame : public ImageGetter {
public:
    PixelFrame() = default;
    PixelFrame(const PixelFormat& format, int width, int height, uint8_t* data, ColourMap* colourMap = nullptr);

    // Copies the part of `rect` inside the frame; the destination keeps its
    // layout relative to `rect`, and its pixels outside the frame stay as
    // they are.
    void GetImage(void* destination, const Rect& rect, int stride = 0) override;
    virtual void SetPixelFormat(const PixelFormat& format) { format_ = format; }
    virtual const PixelFormat& GetPixelFormat() const { return format_; }
    // Pixels per row of the memory.
    virtual int GetStride() const { return width_; }
    // Makes the frame's pixels of the region current; a plain frame has
    // nothing to read.
    virtual void GrabRegion(const Region& /*region*/) {}
    virtual ColourMap* GetColourMap() const { return colourMap_; }
    // Sets every pixel of the rectangle; only 8, 16 and 32 bits per pixel.
    virtual void FillRect(const Rect& rect, uint32_t pixel);
    // Copies packed pixels in: (rect width) pixels per row, no gaps.
    virtual void ImageRect(const Rect& rect, const void* pixels);
    // Each pixel p of the rectangle takes the value of p - delta; overlap-safe.
    virtual void CopyRect(const Rect& rect, const Point& delta);
    // As ImageRect, but only where the mask bit (rows of (width + 7) / 8
    // bytes, most significant bit leftmost) is set.
    virtual void MaskRect(const Rect& rect, const void* pixels, const void* mask);

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint8_t* Data() const { return data_; }
    int BytesPerPixel() const { return format_.bpp / 8; }
    // Address of pixel (x, y).
    uint8_t* PixelAt(int x, int y) const;

protected:
    // The part of `rect` inside the frame.
    Rect ClipToFrame(const Rect& rect) const;

    uint8_t* data_ = nullptr;
    PixelFormat format_;
    int width_ = 0;
    int height_ = 0;
    ColourMap* colourMap_ = nullptr;
};

}  // namespace glimra
