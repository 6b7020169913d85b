#pragma once

#include "glimra/capture/PolledChangeSource.h"

namespace glimra {

// Marks the visible parts of every console window (WM_CLASS class "tty" or
// "ConsoleWindowClass") as changed at each poll, as far as the windows above
// them tell: consoles redraw without the hooks noticing.
class ConsolePoller : public PolledChangeSource {
public:
    using PolledChangeSource::PolledChangeSource;

    // Always false: one poll per tick.
    bool Poll() override;
};

}  // namespace glimra
