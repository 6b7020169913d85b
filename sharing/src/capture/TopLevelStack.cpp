/*
 * Asks the X server for the stack of top-level windows and for the geometry, state and class of a
 * single window. Windows can vanish between two requests, so the public functions work under an
 * error trap and answer with an empty list or false instead of letting the error reach Xlib's
 * default handler, which ends the process.
 */
#include "glimra/capture/TopLevelStack.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "glimra/pixels/XErrorTrap.h"

namespace glimra {

namespace {

struct XFreer {
    void operator()(void* data) const
    {
        if (data != nullptr) XFree(data);
    }
};

// The windows of a property of type WINDOW on the root (the window manager's
// client list); empty when the property is missing.
std::vector<unsigned long> WindowListProperty(Display* display, Window root, const char* name)
{
    // With True the name is only looked up; if no client has ever created the atom, no window can
    // have the property.
    Atom property = XInternAtom(display, name, True);
    if (property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, root, property, 0, 65536, False, XA_WINDOW, &type, &format, &count, &remaining,
                           &raw) != Success)
        return {};
    std::unique_ptr<unsigned char, XFreer> data(raw);
    if (type != XA_WINDOW || format != 32 || data == nullptr) return {};
    // Xlib delivers items of format 32 as longs, even where a long has 64 bits, so the data must
    // not be read as 32-bit integers.
    const auto* windows = reinterpret_cast<const unsigned long*>(data.get());
    return std::vector<unsigned long>(windows, windows + count);
}

bool Iconic(Display* display, Window window)
{
    Atom wmState = XInternAtom(display, "WM_STATE", True);
    if (wmState == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &remaining, &raw) !=
        Success)
        return false;
    std::unique_ptr<unsigned char, XFreer> data(raw);
    // The first item of WM_STATE is the state; a window without the property counts as not iconic.
    return type == wmState && format == 32 && count >= 1 && reinterpret_cast<const long*>(raw)[0] == IconicState;
}

}  // namespace

std::vector<unsigned long> StackedTopLevelWindows(Display* display)
{
    XErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned long> windows = WindowListProperty(display, root, "_NET_CLIENT_LIST_STACKING");
    if (!windows.empty()) return windows;
    // Without a list from the window manager the root's children are used, which XQueryTree gives
    // from bottom to top. They may be the manager's frames and not the client windows.
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) return {};
    std::unique_ptr<Window, XFreer> owned(children);
    return std::vector<unsigned long>(children, children + count);
}

bool ReadWindowGeometry(Display* display, unsigned long window, WindowGeometry& geometry)
{
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return false;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child)) return false;
    geometry.viewable = attributes.map_state == IsViewable;
    geometry.iconic = Iconic(display, window);
    const int border = attributes.border_width;
    // The translated origin lies inside the border, and the attributes' size excludes it. With x
    // 100, width 200 and border 2 the client spans 100 to 300 and the window 98 to 302.
    geometry.client = Rect(x, y, SaturatedAdd(x, attributes.width), SaturatedAdd(y, attributes.height));
    geometry.window = Rect(x - border, y - border, SaturatedAdd(geometry.client.x2, border),
                           SaturatedAdd(geometry.client.y2, border));
    // An error may show up only here, after geometry was filled in, so callers must ignore it on
    // false.
    return trap.Sync();
}

bool ReadWindowClass(Display* display, unsigned long window, std::string& className)
{
    XErrorTrap trap(display);
    XClassHint hint{};
    className.clear();
    // A window without a class is no failure: the name just stays empty.
    if (XGetClassHint(display, window, &hint) != 0) {
        if (hint.res_class != nullptr) className = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return trap.Sync();
}

}  // namespace glimra
