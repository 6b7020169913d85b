#pragma once

#include "glimra/capture/HiddenWindow.h"

struct _XDisplay;

namespace glimra {

// Told of changes of the screen that make the capture rebuild.
class DisplayChangeListener {
public:
    virtual ~DisplayChangeListener() = default;
    // 0: the display mode changed; 1: the colours changed; 2: the screen
    // changed (given right after 0).
    virtual void DisplayChanged(int kind) = 0;
};

// Reports the screen's changes to its listener on the thread that created it.
// A connection of its own, watched by that thread's loop, turns a change of
// the screen's size or mode (RandR) into WM_DISPLAYCHANGE and a change of the
// root's colormap into WM_PALETTECHANGED; the window turns those into kinds 0
// and 2, and 1.
class DisplaySettingsWindow : public HiddenWindow {
public:
    static constexpr std::uint32_t kSysColorChange = 0x15;
    static constexpr std::uint32_t kDisplayChange = 0x7e;
    static constexpr std::uint32_t kPaletteChanged = 0x311;

    DisplaySettingsWindow();
    ~DisplaySettingsWindow() override;

    // Not owned; may be null.
    void SetListener(DisplayChangeListener* listener) { listener_ = listener; }

    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    void Drain();

    DisplayChangeListener* listener_ = nullptr;
    _XDisplay* display_ = nullptr;
    int randrEvents_ = -1;
    std::uint64_t watch_ = 0;  // the loop's watch of the connection
};

}  // namespace glimra
