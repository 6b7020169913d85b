#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>

#include "glimra/threads/NamedThread.h"

struct _XDisplay;

namespace glimra {

class ChangeNotifyWindow;
class Region;

// The thread that receives the change hooks' messages and the process-wide
// registry of those who listen to them: change-notification windows, which
// get every changed region, and cursor watchers, which read the current
// cursor. The thread runs while anyone listens; the first registration
// starts it and installs the hooks, the removal of the last listener removes
// them and ends it.
//
// The hook lock guards the two lists, the current cursor when written, and
// every change-notification window's tracker and posted flag.
class HookThread : public NamedThread {
public:
    ~HookThread() override;

    // Takes the five hook messages until WM_QUIT or Stop: a window, client
    // area or frame message reports the window's area (when the window is
    // viewable and not minimised), a rectangle message the rectangle, a
    // cursor message stores the cursor. The hooks are removed at its end.
    void Run() override;
    // Ends the run and waits for it; a thread never started is not waited for.
    void Stop();
    NamedThread* Join() override;

    static std::mutex& HookLock();

    // With the hook lock held: true when a hook thread runs, or could be
    // started with the hooks installed.
    static bool Ensure();
    // Each takes the hook lock. Adding fails when no hook thread can run; a
    // window or marker added twice is listed twice.
    static bool AddRegionListener(ChangeNotifyWindow* window);
    static bool AddCursorListener(const void* marker);
    // Remove every entry of the listener, then stop the thread when nobody
    // listens any more; the last cursor listener switches the cursor hook off.
    static bool RemoveRegionListener(ChangeNotifyWindow* window);
    static bool RemoveCursorListener(const void* marker);
    static void StopIfUnused();

    // Hands the region to every region listener in registration order.
    static void NotifyRegion(const Region& region);
    static void SetCurrentCursor(unsigned long cursor);
    // The last cursor the hooks reported; the arrow until then.
    static unsigned long CurrentCursor();
    // The id of the running hook thread, 0 when there is none.
    static std::uint32_t RunningId();

    // The cursor handle that stands for the system's arrow: it lies outside
    // the 32-bit serial numbers the hooks report cursors by.
    static constexpr unsigned long kArrowCursor = 0x100007f00ul;

private:
    HookThread();
    void Handle(_XDisplay* display, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    std::atomic<bool> run_{true};
    std::promise<int> installed_;
};

}  // namespace glimra
