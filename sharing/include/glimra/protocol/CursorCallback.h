#pragma once

namespace glimra {

// Writes the cursor pseudo-rectangle at the start of the next framebuffer
// update, through the writer's WriteSetCursor (the sharer's connection, which
// holds the cursor image in the viewer's format).
class CursorCallback {
public:
    virtual ~CursorCallback() = default;
    virtual void WriteCursorShape() = 0;
};

}  // namespace glimra
