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

    // Each band of 16 rows is compared a whole row at a time; only a row that
    // differs is looked at block by block, and a block found to differ is not
    // compared again. Equal rows, the usual case, cost one memcmp each.
    const size_t bytesPerPixel = size_t(live_.BytesPerPixel());
    const ptrdiff_t liveStride = ptrdiff_t(live_.GetStride()) * ptrdiff_t(bytesPerPixel);
    const ptrdiff_t keptStride = ptrdiff_t(kept_.GetStride()) * ptrdiff_t(bytesPerPixel);
    const int blocksAcross = (r.Width() + kBlockSize - 1) / kBlockSize;
    const size_t blockBytes = size_t(kBlockSize) * bytesPerPixel;
    const size_t rowBytes = size_t(r.Width()) * bytesPerPixel;
    // Per block of the band: the first row that differs, or -1.
    firstDiffering_.resize(size_t(blocksAcross));
    std::vector<Rect> differing;
    for (int top = r.y1; top < r.y2; top += kBlockSize) {
        const int bottom = std::min(top + kBlockSize, r.y2);
        std::fill(firstDiffering_.begin(), firstDiffering_.end(), -1);
        int undecided = blocksAcross;
        const uint8_t* liveRow = live_.PixelAt(r.x1, top);
        const uint8_t* keptRow = kept_.PixelAt(r.x1, top);
        for (int y = top; y < bottom && undecided > 0; ++y, liveRow += liveStride, keptRow += keptStride) {
            if (undecided == blocksAcross && std::memcmp(liveRow, keptRow, rowBytes) == 0) continue;
            for (int i = 0; i < blocksAcross;) {
                if (firstDiffering_[size_t(i)] >= 0) {
                    ++i;
                    continue;
                }
                // The run of blocks not yet known to differ.
                int j = i + 1;
                while (j < blocksAcross && firstDiffering_[size_t(j)] < 0) ++j;
                const size_t from = size_t(i) * blockBytes;
                const size_t to = std::min(size_t(j) * blockBytes, rowBytes);
                if (std::memcmp(liveRow + from, keptRow + from, to - from) == 0) {
                    i = j;
                    continue;
                }
                int k = i;
                for (size_t at = from;; ++k, at += blockBytes)
                    if (std::memcmp(liveRow + at, keptRow + at, std::min(blockBytes, rowBytes - at)) != 0) break;
                firstDiffering_[size_t(k)] = y;
                --undecided;
                i = k + 1;
            }
        }
        // The rows above the first difference are equal already. Neighbouring
        // blocks that differ go in as one rectangle: the region is the same.
        for (int i = 0; i < blocksAcross; ++i) {
            const int first = firstDiffering_[size_t(i)];
            if (first < 0) continue;
            const int left = r.x1 + i * kBlockSize, right = std::min(left + kBlockSize, r.x2);
            const size_t bytes = size_t(right - left) * bytesPerPixel;
            uint8_t* to = kept_.PixelAt(left, first);
            const uint8_t* from = live_.PixelAt(left, first);
            for (int y = first; y < bottom; ++y, to += keptStride, from += liveStride) std::memcpy(to, from, bytes);
            if (!differing.empty() && differing.back().y1 == top && differing.back().x2 == left)
                differing.back().x2 = right;
            else
                differing.emplace_back(left, top, right, bottom);
        }
    }
    if (differing.empty()) return;
    Region blocks;
    blocks.SetOrderedRects(differing);
    changed.AssignUnion(blocks);
}

}  // namespace glimra
