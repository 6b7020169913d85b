#pragma once

namespace glimra {

// Handles of the desktop's windows and icons: X11 resource ids (a window and
// an icon pixmap), 0 for none.
using HWND = unsigned long;
using HICON = unsigned long;

}  // namespace glimra
