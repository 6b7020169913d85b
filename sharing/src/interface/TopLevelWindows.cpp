#include "TopLevelWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

#include "glimra/pixels/XErrorTrap.h"

namespace glimra {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct XFreer {
    void operator()(void* data) const
    {
        if (data != nullptr) XFree(data);
    }
};

// The windows of a property of type WINDOW on the root (the window manager's
// client list); empty when the property is missing.
std::vector<Window> WindowListProperty(Display* display, Window root, const char* name)
{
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
    const auto* windows = reinterpret_cast<const unsigned long*>(data.get());
    return std::vector<Window>(windows, windows + count);
}

// Top-level windows from the bottom of the stack to its top: the window
// manager's clients when there is one, else the root's children.
std::vector<Window> StackedWindows(Display* display, Window root)
{
    std::vector<Window> windows = WindowListProperty(display, root, "_NET_CLIENT_LIST_STACKING");
    if (!windows.empty()) return windows;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) return {};
    std::unique_ptr<Window, XFreer> owned(children);
    return std::vector<Window>(children, children + count);
}

std::string Title(Display* display, Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining, &raw) ==
            Success &&
        raw != nullptr) {
        std::unique_ptr<unsigned char, XFreer> data(raw);
        if (type == utf8 && format == 8 && count > 0) return std::string(reinterpret_cast<char*>(raw), count);
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        std::unique_ptr<char, XFreer> owned(name);
        return std::string(name);
    }
    return std::string();
}

}  // namespace

bool EnumerateTopLevelWindows(const std::function<void(const TopLevelWindow&)>& visit)
{
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (display == nullptr) return false;
    // A window may vanish while it is read; its errors end up in the trap.
    XErrorTrap trap(display.get());

    Window root = DefaultRootWindow(display.get());
    std::vector<Window> windows = StackedWindows(display.get(), root);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        TopLevelWindow entry;
        entry.window = *it;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display.get(), *it, &attributes) == 0) continue;
        entry.visible = attributes.map_state == IsViewable;
        entry.title = Title(display.get(), *it);
        // X keeps one icon per window, in its hints; it serves for both sizes.
        std::unique_ptr<XWMHints, XFreer> hints(XGetWMHints(display.get(), *it));
        if (hints != nullptr && (hints->flags & IconPixmapHint) != 0) entry.smallIcon = entry.largeIcon = hints->icon_pixmap;
        visit(entry);
    }
    trap.Sync();
    return true;
}

}  // namespace glimra
