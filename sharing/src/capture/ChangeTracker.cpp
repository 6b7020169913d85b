/*
 * Accumulates screen changes as one changed region plus at most one pending copy, whose
 * destination is copied_ and whose offset is delta_. A further copy is either demoted to a change,
 * put in place of the pending one, or composed with it; pixels that no longer fit the single copy
 * go to changed_.
 */
#include "glimra/capture/ChangeTracker.h"

#include <cstdint>

namespace glimra {

namespace {

uint64_t Area(const Rect& box)
{
    if (box.IsEmpty()) return 0;
    // Widened before multiplying: 70000 by 70000 is 4.9 billion, beyond 32 bits.
    return uint64_t(uint32_t(box.Width())) * uint64_t(uint32_t(box.Height()));
}

}  // namespace

ChangeTracker::ChangeTracker(bool copyEnabled) : copyEnabled_(copyEnabled) {}

void ChangeTracker::AddChanged(const Region& region)
{
    changed_.AssignUnion(region);
}

void ChangeTracker::AddCopied(const Region& dest, const Point& delta)
{
    if (!copyEnabled_) {
        AddChanged(dest);
        return;
    }
    if (dest.IsEmpty()) return;

    Region source = dest;
    // Moves the destination back by the delta: with delta 10, x = 110 is read from x = 100.
    source.Translate(Point() - delta);
    Region overlap = source.Intersect(copied_);

    if (overlap.IsEmpty()) {
        // Only one copy can be kept, so the one with the larger bounding box wins; on a tie the
        // new one does.
        if (Area(copied_.GetBoundingRect()) > Area(dest.GetBoundingRect())) {
            changed_.AssignUnion(dest);
            return;
        }
        // Destination pixels whose source was itself changed are changed too.
        Region changedSource = source.Intersect(changed_);
        changedSource.Translate(delta);
        changed_.AssignUnion(changedSource);
        changed_.AssignUnion(copied_);
        copied_ = dest;
        delta_ = delta;
        return;
    }

    // The new copy moves pixels that the pending copy has just written: the
    // two compose into one copy of the overlap by the summed delta.
    Region changedOverlap = overlap.Intersect(changed_);
    changedOverlap.Translate(delta);
    changed_.AssignUnion(changedOverlap);
    overlap.Translate(delta);
    // Example along x, with a pending copy to 100..200 by 10 and a new one to 150..250 by 5: the
    // source 145..245 overlaps 145..200, which lands on 150..205 and stays a copy by 15. The rest,
    // 100..150 and 205..250, becomes changed.
    changed_.AssignUnion(dest.Union(copied_).Subtract(overlap));
    copied_ = overlap;
    delta_ = delta_ + delta;
}

void ChangeTracker::EnableCopy(bool enable)
{
    if (copyEnabled_ && !enable) {
        // The pending copy is kept as a change, so its pixels are still reported.
        AddChanged(copied_);
        copied_.Clear();
    }
    copyEnabled_ = enable;
}

void ChangeTracker::Subtract(const Region& region)
{
    copied_.AssignSubtract(region);
    changed_.AssignSubtract(region);
}

void ChangeTracker::FlushTo(ChangeSink& sink)
{
    // The copy goes first, so changes that overlap it are reported after it.
    if (!copied_.IsEmpty()) sink.AddCopied(copied_, delta_);
    if (!changed_.IsEmpty()) sink.AddChanged(changed_);
}

void ChangeTracker::GetUpdateInfo(UpdateInfo& info, const Region& clip)
{
    // Where both overlap, changed wins; this trims the tracker's own copy, not just the result.
    copied_.AssignSubtract(changed_);
    info.changed = changed_.Intersect(clip);
    info.copied = copied_.Intersect(clip);
    info.delta = delta_;
}

void ChangeTracker::FlushWithin(ChangeSink& sink, const Region& clip)
{
    Region copiedPart = copied_.Intersect(clip);
    Region changedPart = changed_.Intersect(clip);
    copied_.AssignSubtract(copiedPart);
    changed_.AssignSubtract(changedPart);
    if (!copiedPart.IsEmpty()) sink.AddCopied(copiedPart, delta_);
    if (!changedPart.IsEmpty()) sink.AddChanged(changedPart);
}

bool ChangeTracker::IsEmpty() const
{
    return changed_.IsEmpty() && copied_.IsEmpty();
}

void ChangeTracker::Clear()
{
    // delta_ is left alone: it means nothing while copied_ is empty.
    changed_.Clear();
    copied_.Clear();
}

}  // namespace glimra
