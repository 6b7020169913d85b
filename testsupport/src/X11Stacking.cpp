#include "testsupport/X11Stacking.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace testsupport {

int StackPlace(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || !window.isVisible()) {
        return -1;
    }
    Display* display = x11->display();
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
