#pragma once

#include <functional>
#include <string>

#include "glimra/interface/WindowTypes.h"

namespace glimra {

// One top-level window of the desktop as the window system lists it.
struct TopLevelWindow {
    HWND window = 0;
    bool visible = false;
    std::string title;
    HICON smallIcon = 0;
    HICON largeIcon = 0;
};

// Calls `visit` for every top-level window of the X display, topmost first;
// false when the display cannot be reached.
bool EnumerateTopLevelWindows(const std::function<void(const TopLevelWindow&)>& visit);

}  // namespace glimra
