#pragma once

#include <memory>

#include "glimra/region/Rect.h"

struct _XDisplay;

namespace glimra {

class ChangeSink;
class ClippedChangeSink;
class ClippedSinkHolder;

// A source of changes that the shared desktop polls on its timer, reading
// the windows on the connection its owner gives it and reporting to a sink
// through a clip.
class PolledChangeSource {
public:
    explicit PolledChangeSource(_XDisplay* display);
    virtual ~PolledChangeSource();
    PolledChangeSource(const PolledChangeSource&) = delete;
    PolledChangeSource& operator=(const PolledChangeSource&) = delete;

    // Both always succeed.
    bool SetClipRect(const Rect& rect);
    bool SetSink(ChangeSink& target);
    // True when the caller should poll again at once.
    virtual bool Poll() = 0;

protected:
    _XDisplay* Connection() const { return display_; }
    // Null until a sink is set.
    ClippedChangeSink* Sink() const;

private:
    _XDisplay* display_;
    std::unique_ptr<ClippedSinkHolder> sink_;
};

}  // namespace glimra
