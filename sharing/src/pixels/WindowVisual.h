#pragma once

#include <X11/Xlib.h>

namespace glimra {

// The visual, depth and colour map of a window (0: the root window of the
// default screen). A window the server does not know throws
// CriticalException `code` with the X error.
struct WindowVisual {
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colourMap = 0;
};

WindowVisual QueryWindowVisual(Display* display, unsigned long window, int code);

}  // namespace glimra
