#pragma once

#include "interface/WindowTypes.h"

// One top-level window that could be shared, as the engine lists them.
struct WindowInfo {
    static constexpr unsigned kTitleSize = 128;

    HWND window = 0;
    HICON smallIcon = 0;
    HICON largeIcon = 0;
    // NUL-terminated, at most 126 characters.
    char title[kTitleSize] = {};
};
