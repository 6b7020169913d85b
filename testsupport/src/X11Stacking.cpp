#include "testsupport/X11Stacking.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace testsupport {

namespace {

Display* X11Display()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

// The first 32-bit value of a window's property of the given type; -1 when
// the window has none.
long FirstValue(Display* display, ::Window window, Atom property, Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && format == 32 && count >= 1) {
        value = reinterpret_cast<const long*>(data)[0];
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

}  // namespace

bool HasWindowManager()
{
    Display* display = X11Display();
    return display != nullptr && FirstValue(display, DefaultRootWindow(display),
                                            XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW) != -1;
}

int WmState(const QWidget& window)
{
    Display* display = X11Display();
    if (display == nullptr || !window.testAttribute(Qt::WA_WState_Created)) {
        return -1;
    }
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    return static_cast<int>(FirstValue(display, static_cast<::Window>(window.winId()), wmState, wmState));
}

void MinimiseByWindowManager(const QWidget& window)
{
    if (Display* display = X11Display()) {
        XIconifyWindow(display, static_cast<::Window>(window.winId()), DefaultScreen(display));
        XFlush(display);
    }
}

void ActivateByWindowManager(const QWidget& window)
{
    Display* display = X11Display();
    if (display == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager or task switcher
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

int StackPlace(const QWidget& window)
{
    Display* display = X11Display();
    if (display == nullptr || !window.isVisible()) {
        return -1;
    }
    const ::Window root = DefaultRootWindow(display);
    // The children of `of`, bottom first, and its parent.
    const auto tree = [display](::Window of, ::Window& parent) {
        ::Window top = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        std::vector<::Window> list;
        if (XQueryTree(display, of, &top, &parent, &children, &count) != 0) {
            list.assign(children, children + count);
            XFree(children);
        }
        return list;
    };
    ::Window outer = static_cast<::Window>(window.winId());
    for (;;) {
        ::Window parent = 0;
        tree(outer, parent);
        if (parent == root || parent == 0) {
            break;
        }
        outer = parent;
    }
    ::Window none = 0;
    const std::vector<::Window> stack = tree(root, none);
    const auto found = std::find(stack.begin(), stack.end(), outer);
    return found == stack.end() ? -1 : static_cast<int>(found - stack.begin());
}

}  // namespace testsupport
