#include "glimra/capture/X11HookSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "glimra/region/Region.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {

// Numbers of the range of registered window messages, far from any message
// the library's loops know.
constexpr std::uint32_t kWindowMessage = 0xC201;
constexpr std::uint32_t kClientAreaMessage = 0xC202;
constexpr std::uint32_t kFrameMessage = 0xC203;
constexpr std::uint32_t kRectangleMessage = 0xC204;
constexpr std::uint32_t kCursorMessage = 0xC205;

std::atomic<bool> cursorHookOn{false};

// The hooks of one thread. Only that thread touches the connection.
struct Source {
    std::uint32_t thread = 0;
    Display* display = nullptr;
    Damage damage = 0;
    int damageEvents = 0;
    int fixesEvents = -1;
    Rect screen;
    platform::msgloop::WatchId watch = 0;

    ~Source()
    {
        if (watch != 0) platform::msgloop::RemoveWatch(watch);
        if (display != nullptr) {
            if (damage != 0) {
                XErrorTrap trap(display);
                XDamageDestroy(display, damage);
            }
            CloseDisplay(display);
        }
    }

    void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const
    {
        platform::msgloop::PostThreadMessage(thread, message, wParam, lParam);
    }

    // What one drain of the connection found, merged so that a storm of
    // drawing cannot flood the thread's queue: the loop looks at the
    // connection again after at most 16 messages, and one drain posts at
    // most kMaxRectangles + kMaxWindows + 1.
    struct Found {
        Region drawn;
        std::vector<Window> windows;
        unsigned long cursor = 0;
        bool cursorChanged = false;
    };
    static constexpr size_t kMaxRectangles = 8;
    static constexpr size_t kMaxWindows = 4;

    void Translate(const XEvent& event, Found& found)
    {
        const Window root = DefaultRootWindow(display);
        Window changedWindow = 0;
        if (event.type == damageEvents + XDamageNotify) {
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            // Clipped to the screen before it is packed into 16 bits, so that
            // drawing partly off the screen cannot wrap around.
            const Rect drawn = Rect(notify.area.x, notify.area.y, notify.area.x + notify.area.width,
                                    notify.area.y + notify.area.height)
                                   .Intersect(screen)
                                   .Intersect(Rect(0, 0, 0xffff, 0xffff));
            if (!drawn.IsEmpty()) found.drawn.AssignUnion(Region(drawn));
        } else if (event.type == fixesEvents + XFixesCursorNotify) {
            found.cursor = reinterpret_cast<const XFixesCursorNotifyEvent&>(event).cursor_serial;
            found.cursorChanged = true;
        } else if (event.type == MapNotify) {
            if (event.xmap.event == root && event.xmap.window != root) changedWindow = event.xmap.window;
        } else if (event.type == ConfigureNotify) {
            if (event.xconfigure.window == root) {
                screen = Rect(0, 0, event.xconfigure.width, event.xconfigure.height);
            } else if (event.xconfigure.event == root) {
                changedWindow = event.xconfigure.window;
            }
        }
        if (changedWindow != 0 && std::find(found.windows.begin(), found.windows.end(), changedWindow) == found.windows.end())
            found.windows.push_back(changedWindow);
    }

    void PostRectangle(const Rect& r) const
    {
        Post(kRectangleMessage, std::uintptr_t(r.x1) | (std::uintptr_t(r.y1) << 16), std::intptr_t(r.x2) | (std::intptr_t(r.y2) << 16));
    }

    // Handles every event the connection holds, read or still unread.
    void Drain()
    {
        Found found;
        {
            XErrorTrap trap(display);
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                Translate(event, found);
            }
        }
        // A connection whose server went away stays readable; the hooks see
        // nothing more, and the desktop learns of the loss on its own
        // connection.
        if (DisplayLost(display) && watch != 0) platform::msgloop::RemoveWatch(std::exchange(watch, 0));
        // Too many windows at once: the whole screen says as much.
        if (found.windows.size() > kMaxWindows) {
            found.windows.clear();
            found.drawn.Reset(screen);
        }
        std::vector<Rect> rects;
        found.drawn.GetRects(rects, true, true, 0);
        if (rects.size() > kMaxRectangles) rects.assign(1, found.drawn.GetBoundingRect());
        for (const Rect& r : rects) PostRectangle(r);
        for (Window window : found.windows) Post(kWindowMessage, 0, std::intptr_t(window));
        if (found.cursorChanged && cursorHookOn.load()) Post(kCursorMessage, 0, std::intptr_t(found.cursor));
    }
};

std::mutex sourcesLock;
std::map<std::uint32_t, std::unique_ptr<Source>> sources;

std::unique_ptr<Source> Open(std::uint32_t thread)
{
    auto source = std::make_unique<Source>();
    source->thread = thread;
    source->display = OpenDisplay(nullptr);
    if (source->display == nullptr) return nullptr;
    Display* display = source->display;
    int damageErrors = 0;
    if (!XDamageQueryExtension(display, &source->damageEvents, &damageErrors)) return nullptr;
    const Window root = DefaultRootWindow(display);
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) == 0) return nullptr;
    source->screen = Rect(0, 0, attributes.width, attributes.height);
    source->damage = XDamageCreate(display, root, XDamageReportRawRectangles);
    XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
    // The cursor notifications come always and are dropped while the hook is
    // off: the switch may be turned from any thread, the connection not.
    int fixesEvents = 0, fixesErrors = 0;
    if (XFixesQueryExtension(display, &fixesEvents, &fixesErrors)) {
        source->fixesEvents = fixesEvents;
        XFixesSelectCursorInput(display, root, XFixesDisplayCursorNotifyMask);
    }
    if (!trap.Sync()) return nullptr;
    Source* raw = source.get();
    source->watch = platform::msgloop::AddWatch(ConnectionNumber(display), POLLIN, [raw](std::uint32_t) { raw->Drain(); });
    return source;
}

}  // namespace

int X11HookSource::InstallHooks(std::uint32_t threadId, int)
{
    if (threadId == 0 || threadId != platform::msgloop::CurrentThreadId()) return 0;
    std::unique_ptr<Source> source = Open(threadId);
    if (!source) return 0;
    // Events read while the hooks were set up wait in the connection's queue,
    // where the watch would not see them.
    source->Drain();
    std::lock_guard<std::mutex> lock(sourcesLock);
    sources[threadId] = std::move(source);
    return 1;
}

void X11HookSource::RemoveHooks(std::uint32_t threadId)
{
    std::unique_ptr<Source> source;
    {
        std::lock_guard<std::mutex> lock(sourcesLock);
        auto it = sources.find(threadId);
        if (it == sources.end()) return;
        source = std::move(it->second);
        sources.erase(it);
    }
}

void X11HookSource::EnableCursorChangeShapeHook(int enable)
{
    cursorHookOn.store(enable != 0);
}

bool X11HookSource::CursorChangeShapeHookEnabled()
{
    return cursorHookOn.load();
}

std::uint32_t X11HookSource::WindowChangedHook() { return kWindowMessage; }
std::uint32_t X11HookSource::WindowClientAreaChanged() { return kClientAreaMessage; }
std::uint32_t X11HookSource::WindowFrameChangedHook() { return kFrameMessage; }
std::uint32_t X11HookSource::RectangleChangedHook() { return kRectangleMessage; }
std::uint32_t X11HookSource::CursorChangedHook() { return kCursorMessage; }

}  // namespace glimra
