#pragma once

#include "glimra/region/Rect.h"

namespace glimra {

// Anything that can copy a rectangle of pixels out into a caller's buffer,
// whose rows are `stride` pixels apart (0: the rectangle's width).
class ImageGetter {
public:
    virtual ~ImageGetter() = default;
    virtual void GetImage(void* destination, const Rect& rect, int stride = 0) = 0;
};

}  // namespace glimra
