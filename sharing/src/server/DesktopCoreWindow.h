#pragma once

#include <cstdint>

#include "glimra/capture/ChangeNotifyWindow.h"
#include "glimra/capture/ConsolePoller.h"
#include "glimra/capture/CursorWatcher.h"
#include "glimra/capture/DisplaySettingsWindow.h"
#include "glimra/capture/ForegroundMoveWatcher.h"
#include "glimra/capture/HiddenWindow.h"
#include "glimra/input/KeyInjector.h"
#include "glimra/input/PointerInjector.h"

namespace glimra {

class SharedDesktop;

// The running desktop's hidden window: owns the change sources, the cursor
// watcher and the injectors, and on its timers moves the collected changes
// into the server while some viewer waits for an update.
class DesktopCoreWindow : public HiddenWindow {
public:
    // Configured for the desktop's current frame.
    explicit DesktopCoreWindow(SharedDesktop& desktop);
    ~DesktopCoreWindow() override;

    // Stripe poll and clips for the desktop's frame and screen rectangle.
    void Configure();
    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

    PointerInjector pointer;
    KeyInjector keys;
    ForegroundMoveWatcher foreground;
    ConsolePoller consoles;
    CursorWatcher cursor;
    DisplaySettingsWindow displaySettings;
    ChangeNotifyWindow changeNotify;
    int32_t nextPollRow = 0;
    int32_t stripeHeight = 0;
    bool useHooks;
    bool hooksActive = false;

private:
    void Tick(std::uintptr_t timer);
    void PollStripe();

    SharedDesktop& desktop_;
};

}  // namespace glimra
