/*
 * Detects when the foreground window has moved between two polls and reports the move as a copy
 * instead of a redraw. Poll finds the window through the window manager's active-window property
 * or, failing that, the input focus, and compares its rectangle with the one remembered from the
 * poll before. The remembered pair is dropped when no visible window is found, so the next poll
 * only records a new start.
 */
#include "glimra/capture/ForegroundMoveWatcher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

#include "glimra/capture/ClippedChangeSink.h"
#include "glimra/capture/TopLevelStack.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/region/Region.h"

namespace glimra {

namespace {

Window ActiveWindow(Display* display, Window root)
{
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, root, active, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &raw) !=
            Success ||
        raw == nullptr)
        return 0;
    Window window = 0;
    if (type == XA_WINDOW && format == 32 && count == 1) window = reinterpret_cast<const unsigned long*>(raw)[0];
    XFree(raw);
    return window;
}

// The child of the root that holds the window; 0 for none.
Window TopLevelAncestor(Display* display, Window root, Window window)
{
    // Climbs until the parent is the root: for root, frame, client it returns the frame. A window
    // destroyed on the way makes the query fail and gives 0.
    while (window != 0 && window != root) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return 0;
}

Window ForegroundWindow(Display* display)
{
    XErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    if (Window active = ActiveWindow(display, root)) return active;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // None and PointerRoot name no window.
    if (focus == None || focus == PointerRoot) return 0;
    const Window top = TopLevelAncestor(display, root, focus);
    return trap.Sync() ? top : 0;
}

}  // namespace

bool ForegroundMoveWatcher::Poll()
{
    ClippedChangeSink* sink = Sink();
    if (sink == nullptr) return false;
    const Window foreground = ForegroundWindow(Connection());
    WindowGeometry geometry;
    if (foreground == 0 || !ReadWindowGeometry(Connection(), foreground, geometry) || !geometry.viewable) {
        lastWindow_ = 0;
        return false;
    }
    const Rect& now = geometry.window;
    // Only a shift of the top left corner of the same window counts; another window or a pure
    // resize just updates the remembered state.
    if (foreground == lastWindow_ && (now.x1 != lastRect_.x1 || now.y1 != lastRect_.y1)) {
        // A move from x 10 to x 15 gives the offset (5, 0), and the strip from 10 to 15 that the
        // window uncovered is reported as changed.
        sink->AddCopied(Region(now), Point(now.x1 - lastRect_.x1, now.y1 - lastRect_.y1));
        sink->AddChanged(Region(lastRect_).Subtract(Region(now)));
    }
    lastWindow_ = foreground;
    lastRect_ = now;
    return false;
}

}  // namespace glimra
