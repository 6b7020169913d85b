#pragma once

#include "glimra/capture/ChangeSink.h"

namespace glimra {

// Forwards to another sink only what lies inside a clip region. A copy whose
// source lies partly outside the clip is split: the part with an inside
// source stays a copy, the rest is reported as changed.
class ClippedChangeSink : public ChangeSink {
public:
    explicit ClippedChangeSink(ChangeSink& target) : target_(target) {}

    void AddChanged(const Region& region) override;
    void AddCopied(const Region& region, const Point& delta) override;
    virtual void SetClip(const Region& clip) { clip_ = clip; }

private:
    ChangeSink& target_;
    Region clip_;
};

}  // namespace glimra
