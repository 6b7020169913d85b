/*
 * Walks the desktop's top-level windows and hands the readable ones to a caller's function, over
 * an X connection opened for this call and closed on return. The stacking list is read backwards,
 * which puts the topmost window first. A window whose attributes cannot be read is skipped; for
 * the others the title and icon are read before the visit. An error trap covers the reads up to
 * the final sync.
 */
#include "TopLevelWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

#include "glimra/capture/TopLevelStack.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"

namespace glimra {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { CloseDisplay(display); }
};

struct XFreer {
    void operator()(void* data) const
    {
        if (data != nullptr) XFree(data);
    }
};

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME through XFetchName; a window
// with neither yields an empty string. The length limit counts 32-bit units, so 1024 allows up to
// 4096 bytes.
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
    // Declared before the trap, so the trap is destroyed while the connection is still open.
    std::unique_ptr<Display, DisplayCloser> display(OpenDisplay(nullptr));
    if (display == nullptr) return false;
    // A window may vanish while it is read; its errors end up in the trap.
    XErrorTrap trap(display.get());

    std::vector<unsigned long> windows = StackedTopLevelWindows(display.get());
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
