#pragma once

#include "glimra/interface/Export.h"
#include "glimra/interface/WindowTypes.h"

namespace glimra {

// One top-level window that could be shared, as the engine lists them.
struct GLIMRA_API WindowInfo {
    static constexpr unsigned kTitleSize = 128;

    HWND window = 0;
    HICON smallIcon = 0;
    HICON largeIcon = 0;
    // NUL-terminated, at most 126 characters.
    char title[kTitleSize] = {};
};

}  // namespace glimra
