/*
 * Holds a frame's pixels in a heap buffer of its own, which Grow replaces when format or size need
 * more room, and may own the colour map too. Smaller sizes reuse the buffer; a replaced buffer
 * does not keep the picture.
 */
#include "glimra/pixels/OwnedPixelFrame.h"

#include <new>

#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/ColourMap.h"

namespace glimra {

namespace {

constexpr int kOutOfMemoryCategory = 37;

}  // namespace

OwnedPixelFrame::OwnedPixelFrame(const PixelFormat& format, int width, int height)
{
    format_ = format;
    SetSize(width, height);
}

OwnedPixelFrame::~OwnedPixelFrame()
{
    if (ownsColourMap_) delete colourMap_;
}

void OwnedPixelFrame::SetPixelFormat(const PixelFormat& format)
{
    format_ = format;
    Grow();
}

void OwnedPixelFrame::SetSize(int width, int height)
{
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    Grow();
}

void OwnedPixelFrame::SetColourMap(ColourMap* colourMap, bool own)
{
    // Setting the same map again must not delete it; only the ownership flag changes then.
    if (ownsColourMap_ && colourMap_ != colourMap) delete colourMap_;
    colourMap_ = colourMap;
    ownsColourMap_ = own;
}

void OwnedPixelFrame::Grow()
{
    size_t bytesPerPixel = format_.bpp > 0 ? size_t(format_.bpp) / 8 : 0;
    size_t needed = bytesPerPixel * size_t(width_) * size_t(height_);
    if (allocated_ >= needed) return;
    // The old buffer is freed first, so the two are not held at once. If the allocation fails, the
    // cleared fields describe a frame without memory.
    memory_.reset();
    data_ = nullptr;
    allocated_ = 0;
    memory_.reset(new (std::nothrow) uint8_t[needed]);
    if (!memory_) throw GlimraException(kOutOfMemoryCategory, 0);
    data_ = memory_.get();
    allocated_ = needed;
}

void OwnedPixelFrame::TakePixels(OwnedPixelFrame& other)
{
    memory_ = std::move(other.memory_);
    data_ = memory_.get();
    allocated_ = other.allocated_;
    width_ = other.width_;
    height_ = other.height_;
    // The source must not point into memory it has given away; with 0 allocated, it gets a new
    // buffer when it next needs one.
    other.data_ = nullptr;
    other.allocated_ = 0;
}

}  // namespace glimra
