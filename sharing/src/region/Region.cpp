/*
 * Implements a set of pixels on top of Xlib regions. Each object owns one handle from its
 * construction to its destruction, and copies duplicate the boxes rather than share the handle.
 * Xlib stores box coordinates in 16 bits, so rectangles are clamped on the way in and Translate
 * cuts off what would leave the range. GetRects hands the boxes back in a chosen order, which lets
 * a caller copy pixels in place.
 */
#include "glimra/region/Region.h"

#include <algorithm>
#include <new>

// libX11 names its region handle "Region"; it is renamed here so that it does
// not collide with this class.
#define Region XRegionHandle
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xregion.h>
#undef Region

namespace glimra {

namespace {

int32_t Clamp(int32_t value)
{
    return std::clamp(value, Region::kMinCoordinate, Region::kMaxCoordinate);
}

_XRegion* CreateRegion()
{
    _XRegion* region = XCreateRegion();
    if (region == nullptr) throw std::bad_alloc();
    return region;
}

// Unites `region` with the part of `rect` inside the coordinate range.
void UnionRect(_XRegion* region, const Rect& rect)
{
    // Clamping before the casts keeps a large value from wrapping; a rectangle wholly outside the
    // range becomes empty and is skipped.
    int32_t x1 = Clamp(rect.x1), y1 = Clamp(rect.y1), x2 = Clamp(rect.x2), y2 = Clamp(rect.y2);
    if (x1 >= x2 || y1 >= y2) return;
    XRectangle r;
    r.x = static_cast<short>(x1);
    r.y = static_cast<short>(y1);
    r.width = static_cast<unsigned short>(x2 - x1);
    r.height = static_cast<unsigned short>(y2 - y1);
    XUnionRectWithRegion(&r, region, region);
}

}  // namespace

Region::Region() : region_(CreateRegion()) {}

Region::Region(const Rect& rect) : region_(CreateRegion())
{
    UnionRect(region_, rect);
}

Region::Region(const Region& other) : region_(CreateRegion())
{
    XUnionRegion(region_, other.region_, region_);
}

Region::~Region()
{
    XDestroyRegion(region_);
}

Region& Region::operator=(const Region& other)
{
    if (this != &other) {
        Clear();
        XUnionRegion(region_, other.region_, region_);
    }
    return *this;
}

// The union of a region with itself is a plain copy, and Xlib replaces the old content of the
// destination.
void Region::CopyFrom(const Region& other)
{
    if (this != &other) XUnionRegion(other.region_, other.region_, region_);
}

// The box storage stays allocated for reuse. The extents have to be zeroed too, since
// GetBoundingRect reads them directly.
void Region::Clear()
{
    region_->numRects = 0;
    region_->extents = BOX{0, 0, 0, 0};
}

void Region::Reset(const Rect& rect)
{
    Clear();
    UnionRect(region_, rect);
}

void Region::Translate(const Point& delta)
{
    if (IsEmpty()) return;
    // Keep only what stays inside the coordinate range after the move, so
    // that no 16-bit box coordinate wraps around.
    int64_t x1 = int64_t{kMinCoordinate} - delta.x, x2 = int64_t{kMaxCoordinate} - delta.x;
    // Computed in 64 bits, since subtracting a large delta could overflow 32. Moving down by 10
    // keeps boxes up to kMaxCoordinate - 10.
    int64_t y1 = int64_t{kMinCoordinate} - delta.y, y2 = int64_t{kMaxCoordinate} - delta.y;
    auto clamp64 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, kMinCoordinate, kMaxCoordinate)); };
    Rect keep(clamp64(x1), clamp64(y1), clamp64(x2), clamp64(y2));
    Rect bounds = GetBoundingRect();
    if (bounds.x1 < keep.x1 || bounds.y1 < keep.y1 || bounds.x2 > keep.x2 || bounds.y2 > keep.y2)
        AssignIntersect(Region(keep));
    // The cut may have removed everything, for instance when the move is larger than the whole
    // range.
    if (IsEmpty()) return;
    XOffsetRegion(region_, delta.x, delta.y);
}

void Region::SetOrderedRects(const std::vector<Rect>& rects)
{
    Clear();
    for (const Rect& rect : rects) UnionRect(region_, rect);
}

void Region::AssignIntersect(const Region& other)
{
    XIntersectRegion(region_, other.region_, region_);
}

void Region::AssignUnion(const Region& other)
{
    XUnionRegion(region_, other.region_, region_);
}

void Region::AssignSubtract(const Region& other)
{
    XSubtractRegion(region_, other.region_, region_);
}

Region Region::Intersect(const Region& other) const
{
    Region result;
    XIntersectRegion(region_, other.region_, result.region_);
    return result;
}

Region Region::Union(const Region& other) const
{
    Region result;
    XUnionRegion(region_, other.region_, result.region_);
    return result;
}

Region Region::Subtract(const Region& other) const
{
    Region result;
    XSubtractRegion(region_, other.region_, result.region_);
    return result;
}

bool Region::IsEmpty() const
{
    return region_->numRects == 0;
}

size_t Region::NumRects() const
{
    return static_cast<size_t>(region_->numRects);
}

Rect Region::GetBoundingRect() const
{
    const BOX& e = region_->extents;
    return Rect(e.x1, e.y1, e.x2, e.y2);
}

// Relies on Xlib keeping boxes in bands with the same y range, sorted by y and then x. A positive
// maxArea splits a box into strips: 100 wide, 50 high and 2000 give heights 20, 20 and 10. A box
// wider than maxArea stays whole.
bool Region::GetRects(std::vector<Rect>& rects, bool leftToRight, bool topDown, int maxArea) const
{
    long n = region_->numRects;
    const BOX* boxes = region_->rects;
    int xdir = leftToRight ? 1 : -1;
    int ydir = topDown ? 1 : -1;
    rects.clear();
    if (rects.capacity() < static_cast<size_t>(n)) rects.reserve(static_cast<size_t>(n));

    long i = topDown ? 0 : n - 1;
    while (n > 0) {
        long first = i;
        long count = 0;
        // n is tested first because i may already lie outside the array.
        while (n > 0 && boxes[i].y1 == boxes[first].y1) {
            i += ydir;
            --n;
            ++count;
        }
        // After the loop i is one step past the band. With boxes 3 to 5, top down and right to
        // left, i is 6 and j runs 5, 4, 3.
        long j = xdir == ydir ? first : i - ydir;
        for (long k = 0; k < count; ++k, j += xdir) {
            const BOX& box = boxes[j];
            int width = box.x2 - box.x1;
            int stripHeight = width > 0 && maxArea > 0 ? maxArea / width : 0;
            if (stripHeight == 0) stripHeight = box.y2 - box.y1;
            for (int y = box.y1; y < box.y2; y += stripHeight) {
                int h = std::min(stripHeight, box.y2 - y);
                rects.emplace_back(box.x1, y, box.x2, y + h);
            }
        }
    }
    return !rects.empty();
}

}  // namespace glimra
