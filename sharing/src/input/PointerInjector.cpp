#include "glimra/input/PointerInjector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace glimra {

namespace {

// True when the pointer mapping sends the first button to the third and the
// third to the first (a left-handed pointer).
bool ButtonsSwapped(Display* display)
{
    unsigned char map[256];
    const int count = XGetPointerMapping(display, map, sizeof map);
    return count >= 3 && map[0] == 3 && map[2] == 1;
}

bool ScreenSize(Display* display, int& width, int& height)
{
    // Read afresh: the screen may have been resized since the connection was
    // opened.
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &w, &h, &border, &depth) == 0) return false;
    width = int(w);
    height = int(h);
    return true;
}

}  // namespace

void PointerInjector::Inject(int32_t x, int32_t y, uint8_t mask)
{
    const bool moved = x != lastX_ || y != lastY_;
    if (ButtonsSwapped(display_)) mask = uint8_t((mask & ~0x05) | ((mask & 0x01) << 2) | ((mask & 0x04) >> 2));
    const uint8_t previous = lastMask_;
    lastX_ = x;
    lastY_ = y;
    lastMask_ = mask;

    int width = 0, height = 0;
    if (!ScreenSize(display_, width, height) || x < 0 || y < 0 || x >= width || y >= height) return;

    if (moved) XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    const uint8_t changed = mask ^ previous;
    // Bits 0 to 2: buttons 1 (left), 2 (middle), 3 (right), held while set.
    for (int bit = 0; bit < 3; ++bit) {
        if ((changed & (1 << bit)) != 0) XTestFakeButtonEvent(display_, unsigned(bit + 1), (mask & (1 << bit)) != 0, CurrentTime);
    }
    // Bits 3 and 4: one step of the wheel (buttons 4 and 5) when set.
    for (int bit = 3; bit < 5; ++bit) {
        if ((changed & mask & (1 << bit)) != 0) {
            XTestFakeButtonEvent(display_, unsigned(bit + 1), True, CurrentTime);
            XTestFakeButtonEvent(display_, unsigned(bit + 1), False, CurrentTime);
        }
    }
    XFlush(display_);
}

}  // namespace glimra
