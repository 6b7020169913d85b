/*
 * Holds the display connection for sources that look for changes when polled, and forwards the
 * clip rectangle and target to one holder, whose clipped sink Sink hands out.
 */
#include "glimra/capture/PolledChangeSource.h"

#include "ClippedSinkHolder.h"

namespace glimra {

PolledChangeSource::PolledChangeSource(_XDisplay* display)
    : display_(display), sink_(std::make_unique<ClippedSinkHolder>())
{
}

PolledChangeSource::~PolledChangeSource() = default;

bool PolledChangeSource::SetClipRect(const Rect& rect)
{
    sink_->SetClipRect(rect);
    return true;
}

bool PolledChangeSource::SetSink(ChangeSink& target)
{
    sink_->SetSink(target);
    return true;
}

ClippedChangeSink* PolledChangeSource::Sink() const
{
    return sink_->Sink();
}

}  // namespace glimra
