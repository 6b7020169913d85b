/*
 * Reports the current cursor and the pointer's root position. Query refreshes the cursor from
 * HookThread while the listener is registered; otherwise it keeps the arrow set at construction.
 */
#include "glimra/capture/CursorWatcher.h"

#include <X11/Xlib.h>

#include "glimra/capture/HookThread.h"
#include "glimra/pixels/XErrorTrap.h"

namespace glimra {

// The marker's address serves as the listener's key; a null marker_ records that registration
// failed.
CursorWatcher::CursorWatcher(_XDisplay* display)
    : display_(display), marker_(std::make_unique<char>()), cursor_(HookThread::kArrowCursor)
{
    if (!HookThread::AddCursorListener(marker_.get())) {
        HookThread::RemoveCursorListener(marker_.get());
        marker_.reset();
    }
}

CursorWatcher::~CursorWatcher()
{
    if (marker_) HookThread::RemoveCursorListener(marker_.get());
}

CursorState CursorWatcher::Query()
{
    if (marker_) cursor_ = HookThread::CurrentCursor();
    CursorState state;
    state.cursor = cursor_;
    state.visible = cursor_ != 0;
    if (display_ == nullptr) return state;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XErrorTrap trap(display_);
    // False means the pointer is on another screen; the state then keeps its default position.
    if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
        state.x = rootX;
        state.y = rootY;
    }
    return state;
}

}  // namespace glimra
