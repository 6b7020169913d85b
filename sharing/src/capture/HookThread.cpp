/*
 * Runs one shared thread that receives the hook messages and passes them on as screen regions or
 * as the current cursor. The first listener added starts the thread and waits until its hooks are
 * installed; removing the last one stops and deletes it. Messages go from the thread's queue
 * through Handle to NotifyRegion, which calls each region listener. Listener lists and thread
 * pointer share one lock, which must not be held while a running loop is joined.
 */
#include "glimra/capture/HookThread.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "glimra/capture/ChangeNotifyWindow.h"
#include "glimra/capture/TopLevelStack.h"
#include "glimra/capture/X11HookSource.h"
#include "glimra/pixels/XResources.h"
#include "glimra/region/Region.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {

// The registry; every item but the current cursor's read is guarded by the
// hook lock.
struct Registry {
    std::mutex lock;
    std::vector<ChangeNotifyWindow*> regionListeners;
    std::vector<const void*> cursorListeners;
    std::atomic<unsigned long> currentCursor{HookThread::kArrowCursor};
    HookThread* thread = nullptr;
};

Registry& TheRegistry()
{
    // Never destroyed, so threads still running at exit can go on using the lock.
    static Registry* registry = new Registry;  // lives as long as the process
    return *registry;
}

struct DisplayCloser {
    void operator()(Display* display) const { CloseDisplay(display); }
};

}  // namespace

HookThread::HookThread() : NamedThread("DummyWindow6") {}

// The loop uses this object's members, so it must have ended before they go. Stop may already have
// run by then; the state check in it keeps a second call from posting to an ended thread.
HookThread::~HookThread()
{
    Stop();
}

std::mutex& HookThread::HookLock()
{
    return TheRegistry().lock;
}

void HookThread::Run()
{
    // The queue exists before the hooks can post to it.
    platform::msgloop::QueueFd();
    const int installed = X11HookSource::InstallHooks(Id(), 0);
    // Ensure blocks on this value with the hook lock held, so nothing before this point may take
    // that lock.
    installed_.set_value(installed);
    if (installed == 0) return;
    // Takes the hooks down on the thread that installed them, once the loop ends; a failed
    // installation has returned before this.
    struct Remover {
        std::uint32_t id;
        ~Remover() { X11HookSource::RemoveHooks(id); }
    } remover{Id()};

    // A connection of the loop's own for the window tests; without one the
    // window messages report nothing.
    std::unique_ptr<Display, DisplayCloser> display(OpenDisplay(nullptr));
    platform::msgloop::Message message;
    while (run_.load() && platform::msgloop::GetMessage(message)) {
        Handle(display.get(), message.message, message.wParam, message.lParam);
    }
}

void HookThread::Handle(Display* display, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    const bool window = message == X11HookSource::WindowChangedHook();
    const bool client = message == X11HookSource::WindowClientAreaChanged();
    const bool frame = message == X11HookSource::WindowFrameChangedHook();
    if (window || client || frame) {
        WindowGeometry geometry;
        // The window may be gone by the time its message is handled; the read then fails and the
        // message is dropped.
        if (display == nullptr || !ReadWindowGeometry(display, static_cast<unsigned long>(lParam), geometry)) return;
        if (!geometry.viewable || geometry.iconic) return;
        if (client) {
            if (!geometry.client.IsEmpty()) NotifyRegion(Region(geometry.client));
            return;
        }
        if (geometry.window.IsEmpty()) return;
        Region changed(geometry.window);
        // A frame change covers the window without its client area: a window from 10 to 110 with a
        // client from 12 to 108 leaves a border of 2 pixels.
        if (frame && !geometry.client.IsEmpty()) changed.AssignSubtract(Region(geometry.client));
        NotifyRegion(changed);
    } else if (message == X11HookSource::RectangleChangedHook()) {
        // Each parameter packs a corner as x in the low 16 bits and y above it: 0x00200010 and
        // 0x00400030 give the rectangle (16, 32) to (48, 64).
        const Rect rect(int32_t(wParam & 0xffff), int32_t((wParam >> 16) & 0xffff), int32_t(std::uintptr_t(lParam) & 0xffff),
                        int32_t((std::uintptr_t(lParam) >> 16) & 0xffff));
        if (!rect.IsEmpty()) NotifyRegion(Region(rect));
    } else if (message == X11HookSource::CursorChangedHook()) {
        SetCurrentCursor(static_cast<unsigned long>(lParam));
    }
}

void HookThread::Stop()
{
    // The flag is cleared first, so a loop that has not begun yet ends too; the quit message wakes
    // one that is waiting in GetMessage.
    run_.store(false);
    // Only a running thread is told: the id of one that has ended may be
    // another thread's by now.
    if (GetState() == Started) platform::msgloop::PostThreadMessage(Id(), platform::msgloop::WM_QUIT, 0, 0);
    NamedThread::Join();
}

NamedThread* HookThread::Join()
{
    Stop();
    return this;
}

// The caller holds the hook lock, which keeps two threads from both starting a hook thread.
bool HookThread::Ensure()
{
    Registry& registry = TheRegistry();
    if (registry.thread != nullptr) return true;
    auto* thread = new HookThread;
    registry.thread = thread;
    // The hooks are installed by the thread itself, whose loop watches their
    // connection; Ensure waits for the outcome.
    std::future<int> installed = thread->installed_.get_future();
    thread->Start();
    if (installed.get() == 0) {
        thread->Stop();
        delete thread;
        registry.thread = nullptr;
        return false;
    }
    return true;
}

bool HookThread::AddRegionListener(ChangeNotifyWindow* window)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    if (!Ensure()) return false;
    registry.regionListeners.push_back(window);
    return true;
}

bool HookThread::AddCursorListener(const void* marker)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // Switched on before the thread starts, since cursor changes are not posted while the switch
    // is off.
    if (registry.cursorListeners.empty()) X11HookSource::EnableCursorChangeShapeHook(1);
    if (!Ensure()) return false;
    registry.cursorListeners.push_back(marker);
    return true;
}

bool HookThread::RemoveRegionListener(ChangeNotifyWindow* window)
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.lock);
        // Listeners are called under the same lock, so once this is done no call to the window is
        // running or will follow. Repeated entries go together.
        std::erase(registry.regionListeners, window);
    }
    StopIfUnused();
    return true;
}

bool HookThread::RemoveCursorListener(const void* marker)
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.lock);
        std::erase(registry.cursorListeners, marker);
    }
    StopIfUnused();
    // The lock is taken again because StopIfUnused needs it free, and the list is checked anew
    // because a listener may have been added meanwhile.
    std::lock_guard<std::mutex> lock(registry.lock);
    if (registry.cursorListeners.empty()) X11HookSource::EnableCursorChangeShapeHook(0);
    return true;
}

void HookThread::StopIfUnused()
{
    Registry& registry = TheRegistry();
    HookThread* unused = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry.lock);
        if (registry.thread != nullptr && registry.regionListeners.empty() && registry.cursorListeners.empty()) {
            unused = registry.thread;
            registry.thread = nullptr;
        }
    }
    // Without the lock: the thread may be waiting for it to hand on a region.
    if (unused != nullptr) {
        unused->Stop();
        delete unused;
    }
}

void HookThread::NotifyRegion(const Region& region)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // The lock is not recursive, so HookChanged must not add or remove listeners.
    for (ChangeNotifyWindow* window : registry.regionListeners) window->HookChanged(region);
}

void HookThread::SetCurrentCursor(unsigned long cursor)
{
    std::lock_guard<std::mutex> lock(TheRegistry().lock);
    TheRegistry().currentCursor.store(cursor);
}

unsigned long HookThread::CurrentCursor()
{
    return TheRegistry().currentCursor.load();
}

std::uint32_t HookThread::RunningId()
{
    // The lock keeps the thread from being deleted between the test and the call to Id.
    std::lock_guard<std::mutex> lock(TheRegistry().lock);
    return TheRegistry().thread != nullptr ? TheRegistry().thread->Id() : 0;
}

}  // namespace glimra
