#pragma once

// Watches, on the viewer's X display, the viewer's window as a person would
// see it: the window appears, and after every change drawn into it (seen
// with XDamage) its pixels are read back.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "testbed/common/Patience.h"

namespace glimra::hosts {

class ViewerWatch {
public:
    // How long a wait lasts: the tests' one bound, far above what a loaded
    // machine needs, so that only a hang runs it out.
    static constexpr std::chrono::milliseconds kPatience = testbed::Patience;

    // Starts watching the display's root for new top-level windows; call it
    // before the viewer starts.
    explicit ViewerWatch(Display* display);
    ~ViewerWatch();
    ViewerWatch(const ViewerWatch&) = delete;
    ViewerWatch& operator=(const ViewerWatch&) = delete;

    // Waits for the next ordinary top-level window to be mapped and tracks
    // its changes; false when none comes.
    bool WaitForWindow(std::chrono::milliseconds patience = kPatience);
    // The same for the first window mapped with a title that begins so, on a
    // display where other programs map windows of their own.
    bool WaitForWindowTitled(const std::string& start, std::chrono::milliseconds patience = kPatience);
    // The watched window's title when it was mapped.
    const std::string& Title() const { return title_; }
    Window Viewer() const { return window_; }
    // Waits until the watched window is unmapped or destroyed; false when it
    // stays.
    bool WaitForWindowGone(std::chrono::milliseconds patience = kPatience);
    // The window's pixels of a rectangle; the caller destroys the image.
    XImage* Grab(int x, int y, unsigned width, unsigned height);
    // Waits until the check holds, testing it now and after each change of
    // the window; false when the patience runs out first.
    bool WaitUntil(const std::function<bool()>& check, std::chrono::milliseconds patience = kPatience);
    // Waits for the next change of the window.
    bool WaitForDamage(std::chrono::milliseconds patience);
    // Waits until the window shows `colour` over the rectangle and black
    // around it; empty then, else where it last differed.
    std::string WaitForBox(int x, int y, int width, int height, std::uint32_t colour,
                           std::chrono::milliseconds patience = kPatience);

private:
    bool NextEvent(XEvent& event, std::chrono::steady_clock::time_point deadline);

    Display* display_;
    std::string title_;
    Window window_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
};

// The first pixel where the image's rectangle and the expected colours
// differ, as "x,y: seen/expected"; empty when they are the same.
std::string Difference(XImage* image, int width, int height, const std::function<std::uint32_t(int, int)>& expected);

// A window on the display, filled with a colour, mapped, and shown once it
// is exposed.
Window MapTestWindow(Display* display, int x, int y, int width, int height, std::uint32_t colour);

}  // namespace glimra::hosts
