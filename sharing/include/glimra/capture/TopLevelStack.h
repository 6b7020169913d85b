#pragma once

#include <string>
#include <vector>

#include "glimra/region/Rect.h"

struct _XDisplay;

namespace glimra {

// The top-level windows of a connection's screen from the bottom of the stack
// to its top: the window manager's clients when there is one, else the root's
// children.
std::vector<unsigned long> StackedTopLevelWindows(_XDisplay* display);

// What the change detection asks of a window, all in root coordinates.
struct WindowGeometry {
    bool viewable = false;  // mapped, and its ancestors too
    bool iconic = false;    // WM_STATE says Iconic (minimised)
    Rect window;            // the whole window, border included
    Rect client;            // inside the border
};

// Reads a window's geometry; false when there is no such window (any more).
// The X errors of a vanished window are caught, never reported.
bool ReadWindowGeometry(_XDisplay* display, unsigned long window, WindowGeometry& geometry);

// The class part of a window's WM_CLASS, empty when it has none; false when
// there is no such window (any more).
bool ReadWindowClass(_XDisplay* display, unsigned long window, std::string& className);

}  // namespace glimra
