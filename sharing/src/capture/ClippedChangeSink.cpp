/*
 * Passes on only what lies inside the clip, turning copies that read from outside it into changes.
 */
#include "glimra/capture/ClippedChangeSink.h"

namespace glimra {

void ClippedChangeSink::AddChanged(const Region& region)
{
    target_.AddChanged(region.Intersect(clip_));
}

void ClippedChangeSink::AddCopied(const Region& region, const Point& delta)
{
    Region inside = region.Intersect(clip_);
    if (inside.IsEmpty()) return;
    Region stillCopied = inside;
    stillCopied.Translate(Point() - delta);
    // With clip 0..100, a copy to 0..50 by -70 reads 70..120; only 70..100 is inside, so 0..30
    // stays copied and 30..50 becomes changed.
    stillCopied.AssignIntersect(clip_);
    stillCopied.Translate(delta);
    if (!stillCopied.IsEmpty()) target_.AddCopied(stillCopied, delta);
    Region rest = inside.Subtract(stillCopied);
    if (!rest.IsEmpty()) target_.AddChanged(rest);
}

}  // namespace glimra
