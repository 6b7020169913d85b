#pragma once

#include <cstddef>
#include <vector>

#include "glimra/region/Rect.h"

struct _XRegion;

namespace glimra {

// A set of pixels held as non-overlapping rectangles in libX11's banded region
// structure: sorted by top edge, the boxes of one band sharing top and bottom
// and sorted by left edge. Coordinates are 16-bit there; every rectangle handed
// in is clipped to that range first.
class Region {
public:
    // The coordinate range a region can hold.
    static constexpr int32_t kMinCoordinate = -32767;
    static constexpr int32_t kMaxCoordinate = 32767;

    Region();
    explicit Region(const Rect& rect);
    Region(const Region& other);
    ~Region();
    Region& operator=(const Region& other);

    void CopyFrom(const Region& other);
    void Clear();
    // Becomes exactly the rectangle (empty for an empty one).
    void Reset(const Rect& rect);
    // Moves every box; what would leave the coordinate range is cut off.
    void Translate(const Point& delta);
    // Becomes the union of the non-empty rectangles of the list.
    void SetOrderedRects(const std::vector<Rect>& rects);

    void AssignIntersect(const Region& other);
    void AssignUnion(const Region& other);
    void AssignSubtract(const Region& other);

    Region Intersect(const Region& other) const;
    Region Union(const Region& other) const;
    Region Subtract(const Region& other) const;

    bool IsEmpty() const;
    size_t NumRects() const;
    Rect GetBoundingRect() const;
    // Fills `rects` band by band (top down or bottom up), each band left to
    // right or right to left, cutting boxes into strips of at most maxArea
    // pixels (maxArea 0: no limit). True when the list is not empty.
    bool GetRects(std::vector<Rect>& rects, bool leftToRight, bool topDown, int maxArea) const;

private:
    _XRegion* region_;
};

}  // namespace glimra
