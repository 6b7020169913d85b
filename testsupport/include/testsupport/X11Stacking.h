#pragma once

#include <chrono>

class QRect;
class QWidget;

namespace testsupport {

// Where a shown window stands among the X11 display's top-level windows,
// counted from the bottom of the stack: the window itself, or the frame a
// window manager put it in. -1 when it is not on the display (or the display
// is not X11).
int StackPlace(const QWidget& window);

// Whether a window manager runs on the display (it names its check window on
// the root window).
bool HasWindowManager();

// The window's WM_STATE as the window manager set it: 1 normal, 3 iconic
// (minimised), 0 withdrawn; -1 when it has none (no window manager, or not
// X11).
int WmState(const QWidget& window);

// Asks the window manager to minimise the window, as its minimise box does.
void MinimiseByWindowManager(const QWidget& window);

// Asks the window manager to bring the window to the front as its task
// switcher does (Alt+Tab), which also restores a minimised window.
void ActivateByWindowManager(const QWidget& window);

// Asks the window manager to close the window, as the close box of the frame
// it drew does: the window is asked to close (WM_DELETE_WINDOW).
void CloseByWindowManager(const QWidget& window);

// Asks the window manager to maximise the window or to take the maximised
// state off, as its maximise box does.
void MaximiseByWindowManager(const QWidget& window, bool maximised);

// Asks the window manager to move and resize the window as a user's drag of
// its frame does: the frame's outer top left corner to the rectangle's, the
// window itself (inside the frame) to the rectangle's size.
void MoveResizeByWindowManager(const QWidget& window, const QRect& place);

// Waits until the window manager has taken in every request made of it
// before (it answers a request of its own, made last), and the application
// every word the window manager said meanwhile. True at once without a
// window manager; false when it did not answer within the limit.
bool WindowManagerCaughtUp(std::chrono::milliseconds limit);

// Holds the window manager that testsupport/with-window-manager started (its
// process stopped) while it lives, so that what the client does meanwhile
// reaches the window manager at once when it goes, as on a busy computer where
// the window manager runs late. Nothing is held without such a window manager.
class PausedWindowManager {
public:
    PausedWindowManager();
    ~PausedWindowManager();
    PausedWindowManager(const PausedWindowManager&) = delete;
    PausedWindowManager& operator=(const PausedWindowManager&) = delete;
    // Whether a window manager is held.
    bool Held() const { return m_Pid > 0; }

private:
    int m_Pid = 0;
};

// The outer window of a shown window on the display (the frame a window
// manager put it in, or the window itself), in screen pixels; an empty
// rectangle when it is not on the display (or the display is not X11).
QRect FrameGeometry(const QWidget& window);

}  // namespace testsupport
