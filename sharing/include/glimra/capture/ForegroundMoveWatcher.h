#pragma once

#include "glimra/capture/PolledChangeSource.h"

namespace glimra {

// Turns a move of the foreground window between two polls into a copy of its
// new area plus the area it uncovered. The foreground window is the window
// manager's active window (_NET_ACTIVE_WINDOW), else the top-level window
// holding the input focus.
class ForegroundMoveWatcher : public PolledChangeSource {
public:
    using PolledChangeSource::PolledChangeSource;

    // Always false: one poll per tick. A change of size alone, and the first
    // poll after the foreground window changed, report nothing.
    bool Poll() override;

private:
    unsigned long lastWindow_ = 0;
    Rect lastRect_;
};

}  // namespace glimra
