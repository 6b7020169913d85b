#pragma once

namespace glimra {

// Takes a new cursor shape: pixels in the screen frame's format, a mask of
// (width + 7) / 8 bytes per row (most significant bit leftmost, set = drawn)
// and the hotspot; all zero and no pixels for no cursor. It copies what it
// keeps during the call.
class CursorReceiver {
public:
    virtual ~CursorReceiver() = default;
    virtual void SetCursor(int width, int height, int hotX, int hotY, const void* pixels, const void* mask) = 0;
};

}  // namespace glimra
