/*
 * Holds a rectangle as four plain edges that nothing reorders or validates, so callers test for
 * emptiness themselves; sizes and moves go through saturating addition.
 */
#pragma once

#include <algorithm>
#include <cstdint>

#include "glimra/region/Point.h"

namespace glimra {

// A screen rectangle: x1, y1 inclusive, x2, y2 exclusive.
struct Rect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : x1(left), y1(top), x2(right), y2(bottom) {}

    constexpr void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        x1 = left; y1 = top; x2 = right; y2 = bottom;
    }
    constexpr void Clear() { SetRect(0, 0, 0, 0); }

    // Inverted edges count as empty too, and Width or Height is then negative.
    constexpr bool IsEmpty() const { return x1 >= x2 || y1 >= y2; }
    constexpr int32_t Width() const { return SaturatedAdd(x2, -int64_t{x1}); }
    constexpr int32_t Height() const { return SaturatedAdd(y2, -int64_t{y1}); }
    constexpr Point TopLeft() const { return {x1, y1}; }

    constexpr Rect Translate(const Point& delta) const
    {
        // Each edge saturates separately, so a move past the 32-bit limit shrinks the rectangle.
        return {SaturatedAdd(x1, delta.x), SaturatedAdd(y1, delta.y), SaturatedAdd(x2, delta.x), SaturatedAdd(y2, delta.y)};
    }

    // An empty intersection stays anchored at the larger top-left corner.
    constexpr Rect Intersect(const Rect& other) const
    {
        Rect r(std::max(x1, other.x1), std::max(y1, other.y1), std::min(x2, other.x2), std::min(y2, other.y2));
        // Keeps the size from going negative: (0,0,10,10) with (20,5,30,15) gives x1 20 and x2 10,
        // raised to 20, hence (20,5,20,10).
        if (r.x2 < r.x1) r.x2 = r.x1;
        if (r.y2 < r.y1) r.y2 = r.y1;
        return r;
    }

    // Compares edges, so empty rectangles at different positions are unequal.
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace glimra
