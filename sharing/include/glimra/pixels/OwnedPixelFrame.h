#pragma once

#include <memory>

#include "glimra/pixels/PixelFrame.h"

namespace glimra {

// A pixel frame that owns its memory. The memory grows with size and format
// and never shrinks; when it grows its contents are lost.
class OwnedPixelFrame : public PixelFrame {
public:
    OwnedPixelFrame() = default;
    OwnedPixelFrame(const PixelFormat& format, int width, int height);
    ~OwnedPixelFrame() override;
    OwnedPixelFrame(const OwnedPixelFrame&) = delete;
    OwnedPixelFrame& operator=(const OwnedPixelFrame&) = delete;

    void SetPixelFormat(const PixelFormat& format) override;
    virtual void SetSize(int width, int height);
    // Deletes the current colour map when owned, then keeps the new one.
    virtual void SetColourMap(ColourMap* colourMap, bool own);

    size_t AllocatedSize() const { return allocated_; }

protected:
    // Takes over another frame's pixel memory, size and allocation.
    void TakePixels(OwnedPixelFrame& other);

private:
    void Grow();

    std::unique_ptr<uint8_t[]> memory_;
    size_t allocated_ = 0;
    bool ownsColourMap_ = false;
};

}  // namespace glimra
