#pragma once

#include <cstdint>
#include <memory>

struct _XDisplay;

namespace glimra {

// The cursor as the sharing side sees it.
struct CursorState {
    unsigned long cursor = 0;  // the shape's handle; 0 for no cursor
    int32_t x = 0;             // the pointer in root coordinates
    int32_t y = 0;
    bool visible = false;
};

// Follows the cursor shape through the hook thread's cursor reports. Without
// hooks the shape stays the arrow. The position is read on the connection
// its owner gives it.
class CursorWatcher {
public:
    explicit CursorWatcher(_XDisplay* display);
    ~CursorWatcher();
    CursorWatcher(const CursorWatcher&) = delete;
    CursorWatcher& operator=(const CursorWatcher&) = delete;

    CursorState Query();
    // False when the watcher could not register with the hook thread.
    bool Registered() const { return marker_ != nullptr; }

private:
    _XDisplay* display_;
    // Stands for the watcher in the cursor-listener list.
    std::unique_ptr<char> marker_;
    unsigned long cursor_;
};

}  // namespace glimra
