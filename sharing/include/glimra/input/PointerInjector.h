#pragma once

#include <cstdint>

struct _XDisplay;

namespace glimra {

// Moves the local pointer and presses its buttons as a viewer's pointer
// events say, through XTest on the connection its owner gives it (the
// sharer thread's), which stays the owner's.
class PointerInjector {
public:
    explicit PointerInjector(_XDisplay* display) : display_(display) {}

    // (x, y) in screen pixels; mask is the RFB button mask: bits 0 to 2 the
    // left, middle and right buttons, bits 3 and 4 one step of the wheel up
    // and down, given when the bit becomes set. When the local buttons 1 and
    // 3 are swapped, bits 0 and 2 are exchanged first, and the exchanged mask
    // is kept. A position outside the screen injects nothing but is kept as
    // the last one, as is the mask.
    void Inject(int32_t x, int32_t y, uint8_t mask);

    int32_t LastX() const { return lastX_; }
    int32_t LastY() const { return lastY_; }
    uint8_t LastMask() const { return lastMask_; }

private:
    _XDisplay* display_;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    uint8_t lastMask_ = 0;
};

}  // namespace glimra
