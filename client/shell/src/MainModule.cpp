#include "orvane/shell/MainModule.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "orvane/shell/PageFacts.h"
#include "orvane/shell/clsModalFormContainer.h"

namespace MainModule {

namespace {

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

Qt::WindowStates UnminimisedState(const QWidget& window)
{
    Qt::WindowStates state = window.windowState() & ~Qt::WindowMinimized;
    if (window.property(kMaximisedWhenMinimised).toBool()) {
        state |= Qt::WindowMaximized;
    }
    return state;
}

}  // namespace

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
    const Qt::WindowStates state = UnminimisedState(window);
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

namespace {

// How long a hidden window's show waits for the window manager to let go of
// it, and how often it looks: a window manager that never does cannot hold
// the show longer.
constexpr std::chrono::milliseconds kWithdrawalBound(3000);
constexpr std::chrono::milliseconds kWithdrawalLook(10);
constexpr char kWithdrawalWaitName[] = "WithdrawalWait";

// The connection to the X11 display; none on other platforms, which may
// answer for X11 too (the offscreen one) without a connection.
xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The display's atom of a name; when no client has named it yet, none, or a
// new one when asked to name it.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name, bool nameIt = false)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, nameIt ? 0 : 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values (at most `count`) of a window's property on the X11
// display, as the display has them now; empty without an X11 display, a
// native window or the property.
std::vector<quint32> WindowProperty(const QWidget& window, const char* name, quint32 count)
{
    xcb_connection_t* connection = X11Connection();
    const WId id = window.internalWinId();
    if (connection == nullptr || id == 0) {
        return {};
    }
    const xcb_atom_t atom = Atom(connection, name);
    if (atom == XCB_ATOM_NONE) {
        return {};
    }
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(id), atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, count),
                               nullptr),
        &std::free);
    if (!property || property->format != 32) {
        return {};
    }
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(property.get()));
    return {values, values + xcb_get_property_value_length(property.get()) / 4};
}

// Whether the window manager has let go of a window that was hidden: once
// done, it deletes the window's WM_STATE or sets it withdrawn. Without an X11
// display, without a native window or without a window manager there is
// nothing to wait for.
bool WithdrawnByTheWindowManager(const QWidget& window)
{
    const std::vector<quint32> state = WindowProperty(window, "WM_STATE", 1);
    return state.empty() || state.front() == 0;
}

void ShowInFront(QWidget& window)
{
    if (window.isVisible()) {
        Unminimise(window);
    } else {
        // A window hidden while minimised: what a window manager said of it
        // after the hide may have taken the minimised state off Qt's record
        // of the window but not off the window itself, which would come back
        // minimised. Its state is written anew, minimised and then not.
        const Qt::WindowStates state = UnminimisedState(window);
        ForgetMinimise(window);
        window.setWindowState(state | Qt::WindowMinimized);
        window.setWindowState(state);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

void BringBack(QWidget& window)
{
    // A window hidden a moment ago may still be the window manager's: shown
    // again before it has let go of it, the window manager deletes the state
    // written for the show (maximised) as it lets go, and then manages the
    // window anew as a normal one, or leaves it unmanaged when the window was
    // mapped before it let go. The show waits for it, as a client must.
    if (window.isVisible() || WithdrawnByTheWindowManager(window)) {
        ShowInFront(window);
        return;
    }
    if (window.findChild<QTimer*>(QLatin1String(kWithdrawalWaitName), Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    auto* wait = new QTimer(&window);
    wait->setObjectName(QLatin1String(kWithdrawalWaitName));
    wait->setInterval(kWithdrawalLook);
    QObject::connect(wait, &QTimer::timeout, &window,
                     [&window, wait, deadline = QDeadlineTimer(kWithdrawalBound)] {
                         if (!window.isVisible() && !WithdrawnByTheWindowManager(window) && !deadline.hasExpired()) {
                             return;
                         }
                         wait->stop();
                         wait->setObjectName(QString());
                         wait->deleteLater();
                         ShowInFront(window);
                     });
    wait->start();
}

namespace {

constexpr char kFrameExtents[] = "_NET_FRAME_EXTENTS";

// Tells each new frame extents of a window, as the display's events bring
// them (the platform takes them in without a word to the window).
class FrameExtentsWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FrameExtentsWatch(QWidget& window, xcb_connection_t* connection, std::function<void()> changed)
        : QObject(&window), m_Window(window), m_Changed(std::move(changed))
    {
        // The window manager names the atom as it manages a window: named
        // here, it is known before.
        m_Atom = Atom(connection, kFrameExtents, true);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (m_Atom == XCB_ATOM_NONE || type != QByteArrayLiteral("xcb_generic_event_t")) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->atom == m_Atom && property->window == m_Window.internalWinId()) {
            m_Changed();
        }
        return false;
    }

private:
    QWidget& m_Window;
    std::function<void()> m_Changed;
    xcb_atom_t m_Atom = XCB_ATOM_NONE;
};

}  // namespace

void WatchFrameExtents(QWidget& window, std::function<void()> changed)
{
    if (xcb_connection_t* connection = X11Connection()) {
        new FrameExtentsWatch(window, connection, std::move(changed));
    }
}

QMargins FrameMargins(const QWidget& window)
{
    // Left, right, top, bottom.
    const std::vector<quint32> extents = WindowProperty(window, kFrameExtents, 4);
    if (extents.size() == 4) {
        return {static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                static_cast<int>(extents[3])};
    }
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QRect WholeInside(QRect frame, const QRect& area, const QSize& least)
{
    if (frame.bottom() > area.bottom()) {
        frame.setBottom(std::max(area.bottom(), frame.top() + std::min(least.height(), frame.height()) - 1));
    }
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

void InitColors()
{
    g_ColorWindow = Rgb(255, 255, 255);
    g_ColorSelection = Rgb(103, 155, 129);
    g_ColorCaption = Rgb(125, 136, 141);
    g_ColorCaptionText = Rgb(255, 255, 255);
    g_ColorDialog = Rgb(201, 201, 201);
    g_ColorText = Rgb(0, 0, 0);
    g_ColorActiveCaption = Rgb(10, 36, 106);
    g_GridColors = {Rgb(201, 201, 201), Rgb(0, 0, 255)};
}

void ResetPageSplitTable()
{
    for (auto& split : PageSplitTable) {
        split = PageSplit{};
    }
}

void InitPageImages()
{
    static constexpr qint32 kImages[] = {1, 2, 3, 4, 8, 9, 6, 7, 5, 0, 10};
    for (int page = 1; page <= g_PageImages.kSize; ++page) {
        g_PageImages[page] = kImages[page - 1];
    }
}

void InitCommandFlags(const engine::EngineRef<corvexapi::ICorvex>& corvex)
{
    const auto status = PageDocument::StatusOf(corvex);
    const bool signedIn = status && status.Property<bool>("LoggedIn");
    const auto communication =
        status.Object<corvexapi::ICommunicationCenter>(&corvexapi::IStatus::CommunicationCenter);
    InitCommandFlags(signedIn, signedIn && communication.Property<bool>("Member"));
}

void InitCommandFlags(bool signedIn, bool member)
{
    const auto set = [](int entry, bool visible, bool enabled, qint32 image) {
        CommandState[entry].Visible = visible;
        CommandState[entry].Enabled = enabled;
        CommandState[entry].Image = image;
    };
    set(cmdExit, true, true, 1);
    set(cmdLogOut, true, true, 0);
    set(cmdOptions, true, true, -1);
    set(cmdCall, true, true, -1);
    if (!signedIn) {
        return;
    }
    CommandState[cmdRefresh].Visible = member;
    CommandState[cmdRefresh].Enabled = true;
    CommandState[cmdRefresh].Image = 6;
    CommandState[cmdReceive].Visible = member;
    if (member) {
        CommandState[cmdReceive].Enabled = true;
        CommandState[cmdReceive].Image = 5;
    }
    for (const int line : {cmdLine1, cmdLine2}) {
        CommandState[line].Visible = member;
        if (member) {
            CommandState[line].Enabled = false;
            CommandState[line].Image = 2;
            CommandState[line].Checked = false;
        }
    }
    set(cmdVoice, false, true, 4);
    CommandState[cmdVoice].Checked = true;
    set(cmdVideo, false, true, 3);
    CommandState[cmdVideo].Checked = true;
    set(cmdHangUp, true, false, 7);
    set(cmdTransfer, false, false, 8);
    set(cmdHoldOn, false, false, 9);
    set(cmdReturn, false, false, 10);
}

}  // namespace MainModule
