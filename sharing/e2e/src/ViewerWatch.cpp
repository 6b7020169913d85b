/*
 * Follows one window on an X display: waits for it to be mapped, drawn on or gone, and compares
 * its pixels with expected colours. A wait for the window must succeed first, since it sets the
 * window and damage object that grabs and other waits use. The waits share one event queue through
 * NextEvent and drop what they don't want, so an event passed over by one wait is lost to later
 * ones.
 */
#include "glimra/e2e/ViewerWatch.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <sstream>

namespace glimra::hosts {

ViewerWatch::ViewerWatch(Display* display) : display_(display)
{
    int damageError = 0;
    XDamageQueryExtension(display_, &damageEvent_, &damageError);
    // Map, unmap and destroy events of the root's children arrive only from here on, so a window
    // mapped earlier is not found.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
}

// A damage object goes with its window (or with the connection); the
// viewer's window may be gone already, so it is never destroyed here.
ViewerWatch::~ViewerWatch()
{
    XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
    XSync(display_, True);
}

bool ViewerWatch::NextEvent(XEvent& event, std::chrono::steady_clock::time_point deadline)
{
    // XPending counts events already read from the connection, which poll would miss. Queued
    // events are thus returned even past the deadline; less than a whole millisecond left counts
    // as none.
    while (XPending(display_) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{ConnectionNumber(display_), POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    }
    XNextEvent(display_, &event);
    return true;
}

bool ViewerWatch::WaitForWindow(std::chrono::milliseconds patience)
{
    return WaitForWindowTitled(std::string(), patience);
}

bool ViewerWatch::WaitForWindowTitled(const std::string& start, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    XEvent event;
    while (NextEvent(event, deadline)) {
        if (event.type != MapNotify || event.xmap.override_redirect) continue;
        char* name = nullptr;
        const std::string title =
            XFetchName(display_, event.xmap.window, &name) != 0 && name != nullptr ? std::string(name) : std::string();
        if (name != nullptr) XFree(name);
        // Searching at position 0 only makes this a prefix test; an empty start accepts any title,
        // even a missing one.
        if (title.rfind(start, 0) != 0) continue;
        title_ = title;
        window_ = event.xmap.window;
        damage_ = XDamageCreate(display_, window_, XDamageReportNonEmpty);
        XSync(display_, False);
        return true;
    }
    return false;
}

bool ViewerWatch::WaitForWindowGone(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    XEvent event;
    while (NextEvent(event, deadline)) {
        if ((event.type == UnmapNotify && event.xunmap.window == window_) ||
            (event.type == DestroyNotify && event.xdestroywindow.window == window_))
            return true;
    }
    return false;
}

// The caller frees the image with XDestroyImage; null means the grab failed.
XImage* ViewerWatch::Grab(int x, int y, unsigned width, unsigned height)
{
    return XGetImage(display_, window_, x, y, width, height, AllPlanes, ZPixmap);
}

bool ViewerWatch::WaitForDamage(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    XEvent event;
    while (NextEvent(event, deadline)) {
        if (event.type != damageEvent_ + XDamageNotify) continue;
        // Everything drawn so far is seen; the next drawing reports anew.
        XDamageSubtract(display_, damage_, None, None);
        return true;
    }
    return false;
}

bool ViewerWatch::WaitUntil(const std::function<bool()>& check, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!check()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Drawing done while check runs leaves its event queued, so this wait returns at once and
        // check runs again. When time is up, one last check decides.
        if (left.count() <= 0 || !WaitForDamage(left)) return check();
    }
    return true;
}

std::string ViewerWatch::WaitForBox(int x, int y, int width, int height, std::uint32_t colour,
                                    std::chrono::milliseconds patience)
{
    std::string last;
    const bool shown = WaitUntil(
        [&] {
            // The grab is one pixel larger on each side, and that rim must be black. A box of
            // width 10 at x 20 grabs columns 19 to 30: px 1 to 10 are the box, px 0 and 11 the
            // rim.
            XImage* image = Grab(x - 1, y - 1, static_cast<unsigned>(width + 2), static_cast<unsigned>(height + 2));
            last = Difference(image, width + 2, height + 2, [&](int px, int py) {
                const bool inside = px > 0 && py > 0 && px <= width && py <= height;
                return inside ? colour : 0u;
            });
            if (image != nullptr) XDestroyImage(image);
            return last.empty();
        },
        patience);
    return shown ? std::string() : last;
}

std::string Difference(XImage* image, int width, int height, const std::function<std::uint32_t(int, int)>& expected)
{
    if (image == nullptr) return "no image";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Only the low 24 bits are kept, so an expected value with higher bits set never
            // matches.
            const std::uint32_t seen = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffff;
            if (seen != expected(x, y)) {
                std::ostringstream text;
                text << x << "," << y << ": " << std::hex << seen << "/" << expected(x, y);
                return text.str();
            }
        }
    return {};
}

Window MapTestWindow(Display* display, int x, int y, int width, int height, std::uint32_t colour)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, colour);
    XSelectInput(display, window, ExposureMask | ButtonPressMask);
    XMapWindow(display, window);
    XEvent event;
    // An Expose count of 0 marks the last of a series, so the whole window has been exposed by
    // then. Button presses stay queued for the caller.
    do XWindowEvent(display, window, ExposureMask, &event);
    while (event.xexpose.count != 0);
    return window;
}

}  // namespace glimra::hosts
