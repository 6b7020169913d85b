#pragma once

#include <memory>

#include "glimra/capture/ChangeTracker.h"
#include "glimra/capture/CursorWatcher.h"
#include "glimra/capture/DisplaySettingsWindow.h"
#include "glimra/region/Rect.h"
#include "glimra/server/Desktop.h"

namespace glimra {

class DesktopCoreWindow;
class DisplayConnection;
class ScreenFrame;

// The whole X display, shared: a screen frame over the root window, a tracker
// that every change source fills, and while running the core window that owns
// the sources, the cursor watcher and the injectors and paces the sharing
// with its timers. Runs on the sharer thread, on a connection of its own,
// which that thread's loop watches: when the X server goes away, the desktop
// posts WM_DISPLAY_LOST to the thread.
class SharedDesktop : public Desktop, public DisplayChangeListener, public ChangeSink {
public:
    // Opens the display DISPLAY names; CriticalException 5 when it cannot.
    SharedDesktop();
    // Forgets the server first, so that stopping calls nothing of it.
    ~SharedDesktop() override;

    void Start() override;
    void Stop() override;
    void PointerEvent(int x, int y, int buttonMask) override;
    void KeyEvent(uint32_t keysym, bool down) override;
    void RequestUpdate() override;
    void GetFbSize(int& width, int& height) override;

    void DisplayChanged(int kind) override;

    void AddChanged(const Region& region) override;
    void AddCopied(const Region& region, const Point& delta) override;

    // Timer ids of the core window.
    static constexpr uintptr_t kCursorTimer = 1;
    static constexpr uintptr_t kChangesTimer = 2;
    static constexpr uintptr_t kPollTimer = 3;

    bool Running() const { return core_ != nullptr; }
    ScreenFrame* Frame() const { return frame_.get(); }

private:
    friend class DesktopCoreWindow;

    // Creates the screen frame, or re-creates it when the screen changed.
    void CreateFrame();

    bool updateRequested_ = false;
    std::unique_ptr<DisplayConnection> display_;
    std::uint64_t watch_ = 0;  // the loop's watch of the connection
    std::unique_ptr<ScreenFrame> frame_;
    Rect screenRect_;
    ChangeTracker tracker_{true};
    std::unique_ptr<DesktopCoreWindow> core_;
    CursorState lastCursor_;
};

}  // namespace glimra
