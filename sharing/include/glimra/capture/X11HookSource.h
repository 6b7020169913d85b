#pragma once

#include <cstdint>

namespace glimra {

// The source of the change hooks: reports from the X server of what changed
// on the screen, posted as thread messages to a thread that installed it.
//
// InstallHooks opens a connection of the thread's own, watched by the
// thread's message loop, with a DAMAGE object on the root window (raw
// rectangles), the root's substructure changes and the cursor changes
// (XFixes). Each event becomes one of five messages posted to the thread:
//   - drawing: the rectangle message, wParam = left + top * 65536 and
//     lParam = right + bottom * 65536, the rectangle clipped to the screen;
//   - a top-level window mapped, moved or resized: the window message,
//     lParam the window;
//   - a new cursor, while the cursor hook is on: the cursor message, lParam
//     the cursor's serial number.
// The events read at one time are merged before they are posted, so that a
// storm of drawing cannot overflow the thread's queue: the rectangles into
// their union (more than eight boxes: its bounding box), each window once
// (more than four: the whole screen as a rectangle), the last cursor only.
// The client-area and frame messages exist for their users but X has no
// event to send them for.
class X11HookSource {
public:
    // Installs the hooks for the calling thread, whose id `threadId` must be,
    // since its loop watches the connection. Non-zero on success; 0 without a
    // display, without DAMAGE, or for another thread.
    static int InstallHooks(std::uint32_t threadId, int reserved);
    // Ends the reports to the thread; called on the thread itself.
    static void RemoveHooks(std::uint32_t threadId);
    // Switches the cursor message on (1) or off (0) for every installed
    // thread; off at load.
    static void EnableCursorChangeShapeHook(int enable);
    static bool CursorChangeShapeHookEnabled();

    static std::uint32_t WindowChangedHook();
    static std::uint32_t WindowClientAreaChanged();
    static std::uint32_t WindowFrameChangedHook();
    static std::uint32_t RectangleChangedHook();
    static std::uint32_t CursorChangedHook();
};

}  // namespace glimra
