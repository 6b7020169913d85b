#pragma once

#include "glimra/capture/ChangeSink.h"
#include "glimra/capture/UpdateInfo.h"

namespace glimra {

// Merges any sequence of change reports into one changed region and at most
// one pending copy. When two copies cannot be composed, the smaller one (by
// bounding box) is given up as changed pixels.
class ChangeTracker : public ChangeSink {
public:
    explicit ChangeTracker(bool copyEnabled);

    void AddChanged(const Region& region) override;
    void AddCopied(const Region& region, const Point& delta) override;
    // Switching copies off turns the pending copy into changed pixels.
    virtual void EnableCopy(bool enable);
    virtual void Subtract(const Region& region);
    // Hands the contents to `sink`, the copy first, and keeps them.
    virtual void FlushTo(ChangeSink& sink);
    // Takes the copy's overlap with the changed region out of the copy for
    // good, then reports both regions within `clip`.
    virtual void GetUpdateInfo(UpdateInfo& info, const Region& clip);
    // Hands what lies within `clip` to `sink`, the copy first, and forgets it.
    virtual void FlushWithin(ChangeSink& sink, const Region& clip);
    virtual bool IsEmpty() const;
    // Empties both regions; the delta and the copy switch stay.
    virtual void Clear();

    const Region& Changed() const { return changed_; }
    const Region& Copied() const { return copied_; }
    Point Delta() const { return delta_; }
    bool CopyEnabled() const { return copyEnabled_; }

protected:
    Region changed_;
    Region copied_;
    Point delta_;
    bool copyEnabled_;
};

}  // namespace glimra
