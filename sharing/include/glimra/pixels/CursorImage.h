#pragma once

#include <memory>

#include "glimra/pixels/OwnedPixelFrame.h"

namespace glimra {

// The cursor shape: pixels, a 1-bit mask (rows of (width + 7) / 8 bytes, most
// significant bit leftmost, set = drawn) and the hotspot.
class CursorImage : public OwnedPixelFrame {
public:
    CursorImage() = default;

    // The mask is replaced, uninitialised, only when it has to grow.
    void SetSize(int width, int height) override;

    // Surrounds the shape with a one-pixel border of `pixel` inside the
    // cursor's own size.
    void Outline(uint32_t pixel);
    // Trims the cursor to its mask on the right and bottom; the top-left
    // corner never moves, so the result is always (0, 0).
    Point Crop();

    uint8_t* Mask() const { return mask_.get(); }
    size_t MaskPitch() const { return (size_t(width_) + 7) / 8; }

    int hotspotX = 0;
    int hotspotY = 0;

private:
    std::unique_ptr<uint8_t[]> mask_;
    size_t maskSize_ = 0;
};

}  // namespace glimra
