#include "testsupport/X11Stacking.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <sys/types.h>

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace testsupport {

namespace {

Display* X11Display()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

// The first 32-bit value of a window's property of the given type; -1 when
// the window has none.
long FirstValue(Display* display, ::Window window, Atom property, Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && format == 32 && count >= 1) {
        value = reinterpret_cast<const long*>(data)[0];
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

// Sends the window manager a request about a window with its data words.
// The requests below name a pager or task switcher as their source (2).
void SendToWindowManager(const QWidget& window, const char* request, std::array<long, 5> data)
{
    Display* display = X11Display();
    if (display == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window.winId());
    event.xclient.message_type = XInternAtom(display, request, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// The children of a window, bottom first, and its parent.
std::vector<::Window> Children(Display* display, ::Window of, ::Window& parent)
{
    ::Window top = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> list;
    if (XQueryTree(display, of, &top, &parent, &children, &count) != 0) {
        list.assign(children, children + count);
        XFree(children);
    }
    return list;
}

// The root window's child that holds a window: the frame a window manager put
// it in, or the window itself.
::Window OuterWindow(Display* display, const QWidget& window)
{
    const ::Window root = DefaultRootWindow(display);
    ::Window outer = static_cast<::Window>(window.winId());
    for (;;) {
        ::Window parent = 0;
        Children(display, outer, parent);
        if (parent == root || parent == 0) {
            return outer;
        }
        outer = parent;
    }
}

}  // namespace

bool HasWindowManager()
{
    Display* display = X11Display();
    return display != nullptr && FirstValue(display, DefaultRootWindow(display),
                                            XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW) != -1;
}

int WmState(const QWidget& window)
{
    Display* display = X11Display();
    if (display == nullptr || !window.testAttribute(Qt::WA_WState_Created)) {
        return -1;
    }
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    return static_cast<int>(FirstValue(display, static_cast<::Window>(window.winId()), wmState, wmState));
}

void MinimiseByWindowManager(const QWidget& window)
{
    if (Display* display = X11Display()) {
        XIconifyWindow(display, static_cast<::Window>(window.winId()), DefaultScreen(display));
        XFlush(display);
    }
}

void ActivateByWindowManager(const QWidget& window)
{
    SendToWindowManager(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0});
}

void CloseByWindowManager(const QWidget& window)
{
    SendToWindowManager(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0});
}

void MaximiseByWindowManager(const QWidget& window, bool maximised)
{
    Display* display = X11Display();
    if (display == nullptr) {
        return;
    }
    SendToWindowManager(window, "_NET_WM_STATE",
                        {maximised ? 1 : 0, static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                         static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2});
}

void MoveResizeByWindowManager(const QWidget& window, const QRect& place)
{
    // North-west gravity (1): the place is that of the frame's corner, not
    // of the window inside it. x, y, width and height are given, and the
    // source (bits 12 to 15) is a pager (2).
    constexpr long kGiven = 1L | (1L << 8) | (1L << 9) | (1L << 10) | (1L << 11) | (2L << 12);
    SendToWindowManager(window, "_NET_MOVERESIZE_WINDOW", {kGiven, place.x(), place.y(), place.width(), place.height()});
}

QRect FrameGeometry(const QWidget& window)
{
    Display* display = X11Display();
    if (display == nullptr || !window.isVisible()) {
        return {};
    }
    const ::Window outer = OuterWindow(display, window);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, outer, &attributes) == 0 || attributes.map_state != IsViewable) {
        return {};
    }
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, outer, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width + 2 * attributes.border_width, attributes.height + 2 * attributes.border_width);
}

bool WindowManagerCaughtUp(std::chrono::milliseconds limit)
{
    Display* display = X11Display();
    if (display == nullptr || !HasWindowManager()) {
        return true;
    }
    // The request: the frame extents a window manager would give a window
    // not mapped yet, which it writes on the window; a window of its own, so
    // that no window of the test is touched.
    const ::Window root = DefaultRootWindow(display);
    const ::Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    QDeadlineTimer deadline(limit);
    bool answered = false;
    while (!(answered = FirstValue(display, probe, extents, XA_CARDINAL) != -1) && !deadline.hasExpired()) {
        // The answer's property event wakes the wait.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    XDestroyWindow(display, probe);
    XFlush(display);
    QCoreApplication::processEvents();
    return answered;
}

PausedWindowManager::PausedWindowManager()
{
    const char* pid = std::getenv("ZARNO_WINDOW_MANAGER_PID");
    if (pid == nullptr || !HasWindowManager()) {
        return;
    }
    // What the client asked for before is sent first.
    if (Display* display = X11Display()) {
        XSync(display, False);
    }
    const int number = std::atoi(pid);
    if (number > 0 && kill(static_cast<pid_t>(number), SIGSTOP) == 0) {
        m_Pid = number;
    }
}

PausedWindowManager::~PausedWindowManager()
{
    if (m_Pid > 0) {
        kill(static_cast<pid_t>(m_Pid), SIGCONT);
    }
}

int StackPlace(const QWidget& window)
{
    Display* display = X11Display();
    if (display == nullptr || !window.isVisible()) {
        return -1;
    }
    ::Window none = 0;
    const std::vector<::Window> stack = Children(display, DefaultRootWindow(display), none);
    const auto found = std::find(stack.begin(), stack.end(), OuterWindow(display, window));
    return found == stack.end() ? -1 : static_cast<int>(found - stack.begin());
}

}  // namespace testsupport
