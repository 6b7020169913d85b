/*
 * Keeps a cursor's pixels together with a one-bit mask whose rows are whole bytes, leftmost pixel
 * in the high bit. Outline surrounds the visible shape with a one-pixel border, and Crop cuts off
 * empty columns at the right and empty rows at the bottom. Both change pixels and mask together,
 * as the two must describe the same size.
 */
#include "glimra/pixels/CursorImage.h"

#include <cstring>
#include <vector>

namespace glimra {

void CursorImage::SetSize(int width, int height)
{
    OwnedPixelFrame::SetSize(width, height);
    size_t needed = MaskPitch() * size_t(height_);
    // A larger buffer starts uninitialised and the old bits are lost, so the mask must be filled
    // again after growing.
    if (needed > maskSize_) {
        mask_ = std::make_unique_for_overwrite<uint8_t[]>(needed);
        maskSize_ = needed;
    }
}

void CursorImage::Outline(uint32_t pixel)
{
    CursorImage outlined;
    outlined.SetPixelFormat(format_);
    outlined.SetSize(width_, height_);
    outlined.hotspotX = hotspotX;
    outlined.hotspotY = hotspotY;
    Rect all(0, 0, width_, height_);
    // The whole area takes the border colour and the own pixels go over it where the old mask is
    // set, so the pixels that the grown mask adds show the border.
    outlined.FillRect(all, pixel);

    // The own pixels packed, as MaskRect takes them.
    std::vector<uint8_t> pixels(size_t(BytesPerPixel()) * size_t(width_) * size_t(height_));
    GetImage(pixels.data(), all);
    outlined.MaskRect(all, pixels.data(), mask_.get());

    // The mask grown by one pixel left, right, up and down.
    size_t pitch = MaskPitch();
    const uint8_t* old = mask_.get();
    uint8_t* grown = outlined.mask_.get();
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = old + size_t(y) * pitch;
        const uint8_t* above = y > 0 ? row - pitch : nullptr;
        const uint8_t* below = y + 1 < height_ ? row + pitch : nullptr;
        for (size_t i = 0; i < pitch; ++i) {
            uint8_t b = row[i];
            // With empty neighbours, 00010000 becomes 00111000; the adjacent bytes supply the bits
            // that cross a byte edge.
            uint8_t bits = b;
            if (above != nullptr) bits |= above[i];
            if (below != nullptr) bits |= below[i];
            bits |= static_cast<uint8_t>(b << 1);
            if (i + 1 < pitch) bits |= static_cast<uint8_t>(row[i + 1] >> 7);
            bits |= static_cast<uint8_t>(b >> 1);
            if (i > 0) bits |= static_cast<uint8_t>(row[i - 1] << 7);
            grown[size_t(y) * pitch + i] = bits;
        }
    }

    TakePixels(outlined);
    mask_ = std::move(outlined.mask_);
    maskSize_ = outlined.maskSize_;
}

Point CursorImage::Crop()
{
    if (data_ == nullptr) return Point();

    size_t pitch = MaskPitch();
    int right = 0, bottom = 0;
    for (int y = height_ - 1; y >= 0; --y) {
        const uint8_t* row = mask_.get() + size_t(y) * pitch;
        for (int x = width_ - 1; x >= 0; --x) {
            if (row[x / 8] & (0x80 >> (x % 8))) {
                if (x + 1 > right) right = x + 1;
                if (y + 1 > bottom) bottom = y + 1;
                break;
            }
        }
    }
    if (right == width_ && bottom == height_) return Point();

    // Pixels and mask rows are packed while the old size still holds; SetSize comes last because
    // it changes the mask pitch. With no mask bit set, the size becomes 0 by 0.
    GetImage(data_, Rect(0, 0, right, bottom), right);
    size_t newPitch = (size_t(right) + 7) / 8;
    for (int y = 0; y < bottom; ++y) std::memmove(mask_.get() + size_t(y) * newPitch, mask_.get() + size_t(y) * pitch, newPitch);
    SetSize(right, bottom);
    return Point();
}

}  // namespace glimra
