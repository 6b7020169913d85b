#pragma once

#include <memory>

#include "glimra/capture/ClippedChangeSink.h"
#include "glimra/region/Region.h"

namespace glimra {

// The clip and the clipped sink that each change source hands its regions to.
class ClippedSinkHolder {
public:
    // The clip becomes the rectangle; a sink already set gets a copy.
    void SetClipRect(const Rect& rect)
    {
        clip_.Reset(rect);
        if (sink_) sink_->SetClip(clip_);
    }
    // Replaces the sink by one for `target`, clipped to a copy of the clip.
    void SetSink(ChangeSink& target)
    {
        sink_.reset();
        sink_ = std::make_unique<ClippedChangeSink>(target);
        sink_->SetClip(clip_);
    }
    // Null until a sink is set.
    ClippedChangeSink* Sink() const { return sink_.get(); }

private:
    Region clip_;
    std::unique_ptr<ClippedChangeSink> sink_;
};

}  // namespace glimra
