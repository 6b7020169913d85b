#include "orvane/shell/WindowManager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <xcb/xcb.h>

namespace WindowManager {

namespace {

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The connection to the X11 display; none on other platforms, which may
// answer for X11 too (the offscreen one) without a connection.
xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t AtomOn(xcb_connection_t* connection, const char* name, bool nameIt)
{
    // The atoms of the one connection's display (looked up on the window
    // thread only); a new connection starts anew.
    static xcb_connection_t* atomsOf = nullptr;
    static std::map<std::string, xcb_atom_t, std::less<>> atoms;
    if (atomsOf != connection) {
        atoms.clear();
        atomsOf = connection;
    }
    if (const auto found = atoms.find(std::string_view(name)); found != atoms.end()) {
        return found->second;
    }
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, nameIt ? 0 : 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A name that no client has named yet may be named later.
    if (atom != XCB_ATOM_NONE) {
        atoms.emplace(name, atom);
    }
    return atom;
}

xcb_window_t NativeWindow(const QWidget& window)
{
    return static_cast<xcb_window_t>(window.internalWinId());
}

// WM_STATE's values.
constexpr quint32 kWithdrawnState = 0;
constexpr quint32 kIconicState = 3;
// WM_HINTS: its flags, and the initial state in its third value.
constexpr quint32 kStateHint = 1U << 1;
constexpr quint32 kNormalState = 1;
constexpr std::size_t kHintsValues = 9;

constexpr char kWatchName[] = "WindowManagerWatch";
// How long a hidden window's show waits for the window manager to let go of
// it: a window manager that never does cannot hold the show longer.
constexpr std::chrono::milliseconds kWithdrawalBound(3000);

// Follows what the window manager says of one window, from the display's
// events as they reach the application (the platform takes them in without a
// word to the window): its frame extents, its WM_STATE and its reports of
// where the window is. Holds the show that waits for the window manager to
// let go of the window.
class WindowWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit WindowWatch(QWidget& window) : QObject(&window), m_Window(window)
    {
        setObjectName(QLatin1String(kWatchName));
        if (xcb_connection_t* connection = Connection()) {
            // A window manager names these as it manages a window: named
            // here, they are known before.
            m_FrameExtents = AtomOn(connection, "_NET_FRAME_EXTENTS", true);
            m_WmState = AtomOn(connection, "WM_STATE", true);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        m_Bound.setSingleShot(true);
        m_Bound.setInterval(kWithdrawalBound);
        connect(&m_Bound, &QTimer::timeout, this, &WindowWatch::Show);
        window.installEventFilter(this);
    }

    static WindowWatch* Of(const QWidget& window)
    {
        return window.findChild<WindowWatch*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly);
    }

    static WindowWatch& For(QWidget& window)
    {
        WindowWatch* watch = Of(window);
        return watch != nullptr ? *watch : *new WindowWatch(window);
    }

    void Tell(std::function<void(Told)> told) { m_Told.push_back(std::move(told)); }

    bool PlaceReported() const { return m_PlaceReported; }

    void ShowOnceWithdrawn(std::function<void()> show)
    {
        m_Show = std::move(show);
        if (m_Window.isVisible() || Withdrawn(m_Window)) {
            Show();
        } else {
            m_Bound.start();
        }
    }

    void DropShow()
    {
        m_Show = nullptr;
        m_Bound.stop();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const xcb_window_t window = NativeWindow(m_Window);
        if (window == 0 || type != QByteArrayLiteral("xcb_generic_event_t")) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (property->window != window) {
                    break;
                }
                if (property->atom == m_FrameExtents) {
                    Changed(Told::Frame);
                } else if (property->atom == m_WmState) {
                    StateChanged();
                }
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                // The window manager's own report (an event it sent, not one
                // of the display's) of where the window is, which it sends
                // once it has placed or moved it.
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if ((event->response_type & 0x80) != 0 && configure->window == window) {
                    m_PlaceReported = true;
                    Changed(Told::Place);
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_Window) {
            return false;
        }
        // Shown meanwhile: the waiting show only brings it in front now.
        if (event->type() == QEvent::Show && m_Show) {
            QMetaObject::invokeMethod(this, &WindowWatch::Show, Qt::QueuedConnection);
        }
        // Its state and place as it is hidden: as the window manager lets
        // go of it, it may say that the window is no longer maximised, and
        // leave it elsewhere (at its frame's corner), which is then the
        // platform's record of it.
        if (event->type() == QEvent::Hide) {
            const QWindow* native = m_Window.windowHandle();
            m_AtHide = AtHide{m_Window.windowState(),
                              native != nullptr ? native->position() : m_Window.geometry().topLeft()};
        }
        return false;
    }

    struct AtHide {
        Qt::WindowStates state;
        QPoint place;
    };
    std::optional<AtHide> WhenHidden() const { return m_AtHide; }

private:
    void StateChanged()
    {
        const std::vector<quint32> state = Property(m_Window, "WM_STATE", 1);
        // Minimised or let go of: the next place it is drawn at is not yet
        // the window manager's last word.
        if (state.empty() || state.front() == kWithdrawnState || state.front() == kIconicState) {
            m_PlaceReported = false;
        }
        // Shown once the platform is done with the event.
        if (m_Show && (state.empty() || state.front() == kWithdrawnState)) {
            QMetaObject::invokeMethod(this, &WindowWatch::Show, Qt::QueuedConnection);
        }
    }

    void Changed(Told what)
    {
        // In turn with the event's own handling: the window's record takes
        // the window manager's word in first.
        for (const auto& told : m_Told) {
            QMetaObject::invokeMethod(this, [told, what] { told(what); }, Qt::QueuedConnection);
        }
    }

    void Show()
    {
        m_Bound.stop();
        if (const auto show = std::exchange(m_Show, nullptr)) {
            show();
        }
    }

    QWidget& m_Window;
    xcb_atom_t m_FrameExtents = XCB_ATOM_NONE;
    xcb_atom_t m_WmState = XCB_ATOM_NONE;
    std::vector<std::function<void(Told)>> m_Told;
    bool m_PlaceReported = true;
    std::function<void()> m_Show;
    QTimer m_Bound;
    std::optional<AtHide> m_AtHide;
};

// The window's properties that Minimise sets: whether the window was
// maximised, and, once the window manager has said that the window is
// minimised, that it has. Both are cleared once the window is back.
constexpr char kMaximisedWhenMinimised[] = "MaximisedWhenMinimised";
constexpr char kMinimisedByTheWindowManager[] = "MinimisedByTheWindowManager";
constexpr char kMinimiseWatchName[] = "MinimiseWatch";

// Watches what the platform says of a window's state. Each of its words
// reaches the window's native window, also one that leaves the widget's own
// record of the state as it was (a minimise asked for here has set that
// already), so the window manager's word that the window is minimised is
// seen here and nowhere else.
class MinimiseWatch : public QObject {
public:
    explicit MinimiseWatch(QWidget& window) : QObject(&window), m_Window(window)
    {
        setObjectName(QLatin1String(kMinimiseWatchName));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
            const auto* native = qobject_cast<const QWindow*>(watched);
            if (native != nullptr && native->windowStates().testFlag(Qt::WindowMinimized) &&
                m_Window.property(kMaximisedWhenMinimised).isValid()) {
                m_Window.setProperty(kMinimisedByTheWindowManager, true);
            }
        }
        return false;
    }

private:
    QWidget& m_Window;
};

void WatchMinimise(QWidget& window)
{
    QObject* watch = window.findChild<QObject*>(QLatin1String(kMinimiseWatchName), Qt::FindDirectChildrenOnly);
    if (watch == nullptr) {
        watch = new MinimiseWatch(window);
    }
    // Again at each minimise: the native window may have been made anew.
    if (QWindow* native = window.windowHandle()) {
        native->installEventFilter(watch);
    }
}

void ForgetMinimise(QWidget& window)
{
    window.setProperty(kMaximisedWhenMinimised, QVariant());
    window.setProperty(kMinimisedByTheWindowManager, QVariant());
}

Qt::WindowStates UnminimisedState(const QWidget& window, Qt::WindowStates state)
{
    state &= ~Qt::WindowMinimized;
    if (window.property(kMaximisedWhenMinimised).toBool()) {
        state |= Qt::WindowMaximized;
    }
    return state;
}

// Has the window's hints to the window manager say that it starts out
// normal, not minimised, when it is mapped next.
void HintNormalStart(const QWidget& window)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t native = NativeWindow(window);
    if (connection == nullptr || native == 0) {
        return;
    }
    std::array<quint32, kHintsValues> hints{};
    const std::vector<quint32> now = Property(window, "WM_HINTS", kHintsValues);
    std::copy_n(now.begin(), std::min(now.size(), hints.size()), hints.begin());
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        static_cast<uint32_t>(hints.size()), hints.data());
}

// Moves a window that is not mapped on the display itself.
void MoveNative(const QWidget& window, const QPoint& place)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t native = NativeWindow(window);
    if (connection == nullptr || native == 0) {
        return;
    }
    const std::array<uint32_t, 2> values{static_cast<uint32_t>(place.x()), static_cast<uint32_t>(place.y())};
    xcb_configure_window(connection, native, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
}

void ShowInFront(QWidget& window)
{
    if (window.isVisible()) {
        Unminimise(window);
    } else {
        // It comes back in the state and at the place it had when it was
        // hidden: as it let go of it, the window manager may have said that
        // it is not maximised, and left it elsewhere (at its frame's corner)
        // without a word to the client, whose record is still that place. A
        // window that the window manager placed (the client never did) is
        // shown without a place of its own, which the window manager would
        // choose anew: its place is given.
        //
        // A window hidden while minimised keeps the minimised start in its
        // hints, also where a word of the window manager after the hide took
        // the minimised state off the client's record: mapped so, it would
        // come back minimised, and the window manager would bring it back
        // from there, drawing it at other places on its way (an animation).
        // The hints are written normal before the show. Qt maps a window as
        // it takes a minimised state off, before it writes the hints: a state
        // still minimised on record is set after the show.
        const WindowWatch* watch = WindowWatch::Of(window);
        const auto hidden = watch != nullptr ? watch->WhenHidden() : std::nullopt;
        const Qt::WindowStates state = UnminimisedState(window, hidden ? hidden->state : window.windowState());
        ForgetMinimise(window);
        HintNormalStart(window);
        if (hidden && !(state & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            // The widget's record, its native window's (which the show gives
            // the window manager as the window's own place) and the display's.
            window.setGeometry(QRect(hidden->place, window.size()));
            if (QWindow* native = window.windowHandle()) {
                native->setPosition(hidden->place);
            }
            MoveNative(window, hidden->place);
        }
        const bool minimisedOnRecord = window.isMinimized();
        if (!minimisedOnRecord) {
            window.setWindowState(state);
        }
        window.show();
        if (minimisedOnRecord) {
            window.setWindowState(state);
        }
    }
    window.raise();
    window.activateWindow();
}

}  // namespace

quint32 Atom(const char* name, bool nameIt)
{
    xcb_connection_t* connection = Connection();
    return connection != nullptr ? AtomOn(connection, name, nameIt) : quint32(XCB_ATOM_NONE);
}

std::vector<quint32> Property(const QWidget& window, const char* name, quint32 count)
{
    xcb_connection_t* connection = Connection();
    const xcb_window_t native = NativeWindow(window);
    if (connection == nullptr || native == 0) {
        return {};
    }
    const xcb_atom_t atom = AtomOn(connection, name, false);
    if (atom == XCB_ATOM_NONE) {
        return {};
    }
    const Owned<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, native, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, count),
                               nullptr),
        &std::free);
    if (!property || property->format != 32) {
        return {};
    }
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(property.get()));
    return {values, values + xcb_get_property_value_length(property.get()) / 4};
}

bool Withdrawn(const QWidget& window)
{
    const std::vector<quint32> state = Property(window, "WM_STATE", 1);
    return state.empty() || state.front() == kWithdrawnState;
}

void Watch(QWidget& window, std::function<void(Told)> told)
{
    WindowWatch::For(window).Tell(std::move(told));
}

std::optional<Place> PlaceOf(const QWidget& window)
{
    if (!window.isVisible()) {
        return std::nullopt;
    }
    xcb_connection_t* connection = Connection();
    const xcb_window_t native = NativeWindow(window);
    if (connection == nullptr || native == 0) {
        return Place{window.geometry(), window.frameGeometry()};
    }
    if (const WindowWatch* watch = WindowWatch::Of(window); watch != nullptr && !watch->PlaceReported()) {
        return std::nullopt;
    }
    // The window in screen coordinates, and the outermost window that holds
    // it below the root: the frame the window manager put it in, or itself.
    const Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, native), nullptr), &std::free);
    if (!geometry) {
        return std::nullopt;
    }
    const Owned<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, native, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin) {
        return std::nullopt;
    }
    xcb_window_t outer = native;
    for (;;) {
        const Owned<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, outer), nullptr), &std::free);
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            break;
        }
        outer = tree->parent;
    }
    const Owned<xcb_get_geometry_reply_t> frame(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, outer), nullptr), &std::free);
    if (!frame) {
        return std::nullopt;
    }
    const Place place{QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                      QRect(frame->x, frame->y, frame->width + 2 * frame->border_width,
                            frame->height + 2 * frame->border_width)};
    // A frame other than the window with the frame's extents around it is
    // one the window manager draws on its way (bringing a window back from
    // minimised, it grows the frame from its title bar): its report of the
    // place can come before that ends, and it reports the place again once
    // the frame is whole. Without extents, the frame holds the window.
    const std::vector<quint32> extents = Property(window, "_NET_FRAME_EXTENTS", 4);
    const bool whole =
        extents.size() == 4
            ? place.frame == place.window.marginsAdded(QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                                                                static_cast<int>(extents[1]), static_cast<int>(extents[3])))
            : place.frame.contains(place.window);
    if (!whole) {
        return std::nullopt;
    }
    return place;
}

QRect WholeInside(QRect frame, const QRect& area)
{
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

void Minimise(QWidget& window)
{
    ForgetMinimise(window);
    window.setProperty(kMaximisedWhenMinimised, window.isMaximized());
    window.setWindowState((window.windowState() & ~(Qt::WindowMaximized | Qt::WindowActive)) | Qt::WindowMinimized);
    WatchMinimise(window);
    window.show();
}

void Unminimise(QWidget& window)
{
    if (!window.isMinimized()) {
        return;
    }
    const Qt::WindowStates state = UnminimisedState(window, window.windowState());
    ForgetMinimise(window);
    window.setWindowState(state);
}

bool Minimising(const QWidget& window)
{
    return window.property(kMaximisedWhenMinimised).isValid() &&
           !window.property(kMinimisedByTheWindowManager).toBool();
}

void RestoredByTheWindowManager(QWidget& window)
{
    if (window.isMinimized() || !window.property(kMinimisedByTheWindowManager).toBool()) {
        return;
    }
    const bool maximise = window.property(kMaximisedWhenMinimised).toBool() && !window.isMaximized();
    ForgetMinimise(window);
    if (maximise) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
}

void ShowOnceWithdrawn(QWidget& window, std::function<void()> show)
{
    WindowWatch::For(window).ShowOnceWithdrawn(std::move(show));
}

void Hide(QWidget& window)
{
    if (WindowWatch* watch = WindowWatch::Of(window)) {
        watch->DropShow();
    }
    window.hide();
}

void BringBack(QWidget& window)
{
    ShowOnceWithdrawn(window, [&window] { ShowInFront(window); });
}

}  // namespace WindowManager
