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

#include "glimra/pixels/XErrorTrap.h"
#include "glimra/region/Rect.h"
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
            XCloseDisplay(display);
        }
    }

    void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const
    {
        platform::msgloop::PostThreadMessage(thread, message, wParam, lParam);
    }

    void Translate(const XEvent& event)
    {
        const Window root = DefaultRootWindow(display);
        if (event.type == damageEvents + XDamageNotify) {
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            // Clipped to the screen before it is packed into 16 bits, so that
            // drawing partly off the screen cannot wrap around.
            const Rect drawn = Rect(notify.area.x, notify.area.y, notify.area.x + notify.area.width,
                                    notify.area.y + notify.area.height)
                                   .Intersect(screen)
                                   .Intersect(Rect(0, 0, 0xffff, 0xffff));
            if (drawn.IsEmpty()) return;
            Post(kRectangleMessage, std::uintptr_t(drawn.x1) | (std::uintptr_t(drawn.y1) << 16),
                 std::intptr_t(drawn.x2) | (std::intptr_t(drawn.y2) << 16));
        } else if (event.type == fixesEvents + XFixesCursorNotify) {
            const auto& notify = reinterpret_cast<const XFixesCursorNotifyEvent&>(event);
            if (cursorHookOn.load()) Post(kCursorMessage, 0, std::intptr_t(notify.cursor_serial));
        } else if (event.type == MapNotify) {
            if (event.xmap.event == root && event.xmap.window != root) Post(kWindowMessage, 0, std::intptr_t(event.xmap.window));
        } else if (event.type == ConfigureNotify) {
            if (event.xconfigure.window == root) {
                screen = Rect(0, 0, event.xconfigure.width, event.xconfigure.height);
            } else if (event.xconfigure.event == root) {
                Post(kWindowMessage, 0, std::intptr_t(event.xconfigure.window));
            }
        }
    }

    // Handles every event the connection holds, read or still unread.
    void Drain()
    {
        XErrorTrap trap(display);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Translate(event);
        }
    }
};

std::mutex sourcesLock;
std::map<std::uint32_t, std::unique_ptr<Source>> sources;

std::unique_ptr<Source> Open(std::uint32_t thread)
{
    auto source = std::make_unique<Source>();
    source->thread = thread;
    source->display = XOpenDisplay(nullptr);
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
