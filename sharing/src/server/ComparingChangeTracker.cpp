#include "glimra/server/ComparingChangeTracker.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "glimra/interface/GlimraException.h"

namespace glimra {

namespace {

constexpr int kFlushWithinRefused = 52;

}  // namespace

ComparingChangeTracker::ComparingChangeTracker(PixelFrame& liveFrame)
    : ChangeTracker(true), live_(liveFrame), kept_(liveFrame.GetPixelFormat(), liveFrame.Width(), liveFrame.Height())
{
    size_t rowBytes = size_t(live_.Width()) * size_t(live_.BytesPerPixel());
    if (live_.Data() == nullptr || rowBytes == 0) return;
    for (int y = 0; y < live_.Height(); ++y) std::memcpy(kept_.PixelAt(0, y), live_.PixelAt(0, y), rowBytes);
}

void ComparingChangeTracker::FlushWithin(ChangeSink& /*sink*/, const Region& /*clip*/)
{
    throw GlimraException(GlimraException::kLogicalError, kFlushWithinRefused);
}

void ComparingChangeTracker::Compare()
{
    std::vector<Rect> rects;
    // The viewers will perform the copy on their frames; the kept copy does
    // the same, in an order that never overwrites a source still needed.
    if (copied_.GetRects(rects, delta_.x <= 0, delta_.y <= 0, 0))
        for (const Rect& r : rects) kept_.CopyRect(r, delta_);

    Region toCheck = changed_.Union(copied_);
    Region newChanged;
    toCheck.GetRects(rects, true, true, 0);
    for (const Rect& r : rects) CompareRect(r, newChanged);

    copied_.AssignSubtract(newChanged);
    changed_ = newChanged;
}

void ComparingChangeTracker::CompareRect(const Rect& rect, Region& changed)
{
    if (live_.Data() == nullptr || kept_.Data() == nullptr) return;
    // Clipping, rather than skipping a rectangle that reaches past the frame,
    // keeps the changes inside the frame.
    Rect r = rect.Intersect(Rect(0, 0, std::min(live_.Width(), kept_.Width()), std::min(live_.Height(), kept_.Height())));
    if (r.IsEmpty()) return;

    size_t bytesPerPixel = size_t(live_.BytesPerPixel());
    std::vector<Rect> differing;
    for (int top = r.y1; top < r.y2; top += kBlockSize) {
        int bottom = std::min(top + kBlockSize, r.y2);
        for (int left = r.x1; left < r.x2; left += kBlockSize) {
            int right = std::min(left + kBlockSize, r.x2);
            size_t rowBytes = size_t(right - left) * bytesPerPixel;
            for (int y = top; y < bottom; ++y) {
                if (std::memcmp(live_.PixelAt(left, y), kept_.PixelAt(left, y), rowBytes) == 0) continue;
                differing.emplace_back(left, top, right, bottom);
                for (; y < bottom; ++y) std::memcpy(kept_.PixelAt(left, y), live_.PixelAt(left, y), rowBytes);
                break;
            }
        }
    }
    if (differing.empty()) return;
    Region blocks;
    blocks.SetOrderedRects(differing);
    changed.AssignUnion(blocks);
}

}  // namespace glimra
