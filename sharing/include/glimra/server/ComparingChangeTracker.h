#pragma once

#include <vector>

#include "glimra/capture/ChangeTracker.h"
#include "glimra/pixels/OwnedPixelFrame.h"

namespace glimra {

// A change tracker that keeps a copy of the frame as last compared and, on
// Compare, reduces the reported areas to the 16 x 16 blocks whose pixels
// really differ.
class ComparingChangeTracker : public ChangeTracker {
public:
    static constexpr int kBlockSize = 16;

    explicit ComparingChangeTracker(PixelFrame& liveFrame);

    // Refused: the server always takes the whole update.
    void FlushWithin(ChangeSink& sink, const Region& clip) override;

    // Applies the pending copy to the kept copy, then keeps as changed only
    // the blocks that differ from it (and brings those blocks up to date).
    virtual void Compare();
    // Adds the differing blocks of the part of `rect` inside the frame to
    // `changed`.
    void CompareRect(const Rect& rect, Region& changed);

private:
    PixelFrame& live_;
    OwnedPixelFrame kept_;
    std::vector<int> firstDiffering_;
};

}  // namespace glimra
