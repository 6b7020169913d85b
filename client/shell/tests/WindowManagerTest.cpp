// The client's dealings with the window manager, on a display of its own
// (Xvfb) without a window manager, where the cases play the window manager's
// part themselves, and, registered again, under one (openbox).
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include "orvane/shell/WindowManager.h"
#include "testbed/common/Patience.h"
#include "testsupport/QtTestEnvironment.h"
#include "testsupport/Until.h"
#include "testsupport/X11Stacking.h"

namespace {

// How long a case waits for the display or the window manager to answer:
// half the tests' patience, so that the display's start (up to the patience)
// and one wait run out stay within the case's time-out (twice the patience).
constexpr std::chrono::milliseconds kPatience = testbed::Patience / 2;

bool Until(const std::function<bool()>& condition)
{
    return testsupport::Until(condition, kPatience);
}

xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Intern(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t Native(QWidget& window)
{
    return static_cast<xcb_window_t>(window.winId());
}

// Writes a window's property as another client would (the window manager).
void SetProperty(QWidget& window, const char* name, const std::vector<quint32>& values, uint8_t format = 32)
{
    const xcb_atom_t atom = Intern(Connection(), name);
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, Native(window), atom, atom, format,
                        static_cast<uint32_t>(format == 32 ? values.size() : values.size() * 4), values.data());
    xcb_flush(Connection());
}

void DeleteProperty(QWidget& window, const char* name)
{
    xcb_delete_property(Connection(), Native(window), Intern(Connection(), name));
    xcb_flush(Connection());
}

// A window manager's report of where a window is (an event it sends).
void ReportPlace(QWidget& window, const QRect& place)
{
    // An event on the wire is 32 bytes, more than the structure holds.
    alignas(xcb_configure_notify_event_t) char wire[32] = {};
    auto* event = reinterpret_cast<xcb_configure_notify_event_t*>(wire);
    event->response_type = XCB_CONFIGURE_NOTIFY;
    event->event = Native(window);
    event->window = Native(window);
    event->x = static_cast<int16_t>(place.x());
    event->y = static_cast<int16_t>(place.y());
    event->width = static_cast<uint16_t>(place.width());
    event->height = static_cast<uint16_t>(place.height());
    xcb_send_event(Connection(), 0, Native(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY, wire);
    xcb_flush(Connection());
}

constexpr quint32 kNormal = 1;
constexpr quint32 kIconic = 3;

// The cases that play the window manager themselves need a display without one.
class WithoutAWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testsupport::HasWindowManager()) {
            GTEST_SKIP() << "a window manager runs on the display";
        }
    }
};

class UnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::HasWindowManager()) {
            GTEST_SKIP() << "no window manager runs on the display";
        }
    }
};

// A frame brought inside a work area of 1600 x 1000 pixels whose top is 30
// pixels down (a panel above it).
TEST(WholeInside, AFrameIsMovedInsideAndMadeSmallerOnlyWhereItIsLargerThanTheArea)
{
    const QRect area(0, 30, 1600, 1000);
    const struct {
        const char* name;
        QRect frame;
        QRect whole;
    } cases[] = {
        {"inside", {100, 133, 692, 524}, {100, 133, 692, 524}},
        {"as large as the area, its top moved down", {0, 133, 1600, 1000}, {0, 30, 1600, 1000}},
        {"wider than the area, a pixel to its left", {-1, 132, 1602, 900}, {0, 130, 1600, 900}},
        {"hanging below the area", {100, 900, 1000, 700}, {100, 330, 1000, 700}},
        {"above the area", {100, -50, 692, 524}, {100, 30, 692, 524}},
        {"right of the area", {1500, 100, 692, 524}, {908, 100, 692, 524}},
        {"larger than the area", {-300, 0, 2000, 1200}, {0, 30, 1600, 1000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowManager::WholeInside(c.frame, area), c.whole) << c.name;
    }
}

TEST(WindowManagerDisplay, AnAtomNoClientHasNamedIsLookedUpAgainOnceNamed)
{
    const std::string name = "ZARNO_WINDOW_MANAGER_TEST_" + std::to_string(::getpid());
    EXPECT_EQ(WindowManager::Atom(name.c_str()), 0U);
    // Named by another client, on a connection of its own.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> other(xcb_connect(nullptr, nullptr),
                                                                             &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(other.get()), 0);
    const xcb_atom_t named = Intern(other.get(), name.c_str());
    ASSERT_NE(named, xcb_atom_t(XCB_ATOM_NONE));
    EXPECT_EQ(WindowManager::Atom(name.c_str()), named);
    EXPECT_EQ(WindowManager::Atom(name.c_str()), named);
    const std::string asked = name + "_ASKED";
    EXPECT_EQ(WindowManager::Atom(asked.c_str(), true), Intern(other.get(), asked.c_str()));
}

TEST(WindowManagerDisplay, AWindowsPropertyIsReadAsTheDisplayHasIt)
{
    QWidget window;
    EXPECT_TRUE(WindowManager::Property(window, "ZARNO_VALUES", 8).empty()) << "no native window";
    SetProperty(window, "ZARNO_VALUES", {7, 8, 9});
    EXPECT_EQ(WindowManager::Property(window, "ZARNO_VALUES", 8), (std::vector<quint32>{7, 8, 9}));
    EXPECT_EQ(WindowManager::Property(window, "ZARNO_VALUES", 2), (std::vector<quint32>{7, 8}));
    SetProperty(window, "ZARNO_VALUES", {7, 8, 9}, 8);
    EXPECT_TRUE(WindowManager::Property(window, "ZARNO_VALUES", 8).empty()) << "bytes, not 32-bit values";
    DeleteProperty(window, "ZARNO_VALUES");
    EXPECT_TRUE(WindowManager::Property(window, "ZARNO_VALUES", 8).empty());
}

// A hidden window's show waits for the window manager to let go of it (its
// WM_STATE deleted or withdrawn), and a hide meanwhile drops it.
TEST_F(WithoutAWindowManager, AShowWaitsUntilTheWindowManagerHasLetGoOfTheWindow)
{
    QWidget window;
    int told = 0;
    WindowManager::Watch(window, [&](WindowManager::Told) { ++told; });
    // The frame extents, set after the state: once their word is told, the
    // state's word before them has been taken in.
    const auto takenIn = [&] {
        const int before = told;
        SetProperty(window, "_NET_FRAME_EXTENTS", {1, 1, 20, 1});
        return Until([&] { return told > before; });
    };
    for (const quint32 state : {kNormal, kIconic}) {
        SCOPED_TRACE(state);
        SetProperty(window, "WM_STATE", {state, 0});
        EXPECT_FALSE(WindowManager::Withdrawn(window));
        int shown = 0;
        WindowManager::ShowOnceWithdrawn(window, [&] { ++shown; });
        ASSERT_TRUE(takenIn());
        EXPECT_EQ(shown, 0);
        SetProperty(window, "WM_STATE", {0, 0});
        EXPECT_TRUE(WindowManager::Withdrawn(window));
        ASSERT_TRUE(Until([&] { return shown == 1; }));
        SetProperty(window, "WM_STATE", {state, 0});
        WindowManager::ShowOnceWithdrawn(window, [&] { ++shown; });
        WindowManager::Hide(window);
        DeleteProperty(window, "WM_STATE");
        EXPECT_TRUE(WindowManager::Withdrawn(window));
        ASSERT_TRUE(takenIn());
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, 1) << "shown after the hide";
    }
}

// Minimised or let go of by the window manager, a window's place is not known
// until the window manager reports it; the watch tells the report.
TEST_F(WithoutAWindowManager, AWindowsPlaceIsKnownOnceTheWindowManagerReportsIt)
{
    QWidget window;
    window.setGeometry(100, 150, 400, 300);
    int told = 0;
    WindowManager::Told last = WindowManager::Told::Frame;
    WindowManager::Watch(window, [&](WindowManager::Told what) {
        ++told;
        last = what;
    });
    window.show();
    ASSERT_TRUE(Until([&] { return WindowManager::PlaceOf(window).has_value(); }));
    const WindowManager::Place place = *WindowManager::PlaceOf(window);
    EXPECT_EQ(place.window, QRect(100, 150, 400, 300));
    EXPECT_EQ(place.frame, place.window) << "no frame around it";
    for (const std::vector<quint32>& state : {std::vector<quint32>{kIconic, 0}, std::vector<quint32>{0, 0}}) {
        SCOPED_TRACE(state.front());
        SetProperty(window, "WM_STATE", state);
        ASSERT_TRUE(Until([&] { return !WindowManager::PlaceOf(window).has_value(); }));
        SetProperty(window, "WM_STATE", {kNormal, 0});
        const int before = told;
        ReportPlace(window, QRect(100, 150, 400, 300));
        ASSERT_TRUE(Until([&] { return told > before; }));
        EXPECT_EQ(last, WindowManager::Told::Place);
        const auto reported = WindowManager::PlaceOf(window);
        ASSERT_TRUE(reported.has_value());
        EXPECT_EQ(reported->window, QRect(100, 150, 400, 300));
    }
    window.hide();
    EXPECT_FALSE(WindowManager::PlaceOf(window).has_value()) << "not on the screen";
}

// A window hidden and brought back at once, before the window manager has let
// go of it, comes back as it was: its state, its size and its place, and on
// its way back it is drawn nowhere outside the work area (a window mapped
// minimised is brought back from below the screen).
TEST_F(UnderAWindowManager, AWindowHiddenAndBroughtBackAtOnceComesBackAsItWas)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        bool maximised;
        bool minimisedBeforeTheHide;
    } cases[] = {
        {"normal, where the window manager moved it", false, false},
        {"maximised", true, false},
        {"normal, minimised before the hide", false, true},
        {"maximised, minimised before the hide", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(500, 400);
        WindowManager::BringBack(window);
        ASSERT_TRUE(Until([&] { return WindowManager::Property(window, "WM_STATE", 1) == std::vector<quint32>{kNormal}; }));
        const QRect asked(area.left() + 120, area.top() + 90, 500, 400);
        if (c.maximised) {
            window.setWindowState(Qt::WindowMaximized);
        } else {
            testsupport::MoveResizeByWindowManager(window, asked);
        }
        ASSERT_TRUE(Until([&] {
            const QRect frame = testsupport::FrameGeometry(window);
            // The client's record too has taken the window manager's word in.
            return c.maximised ? window.isMaximized() && frame == area
                               : frame.topLeft() == asked.topLeft() && window.size() == asked.size() &&
                                     window.frameGeometry() == frame;
        })) << "frame " << testsupport::FrameGeometry(window).x() << "," << testsupport::FrameGeometry(window).y();
        const QRect frame = testsupport::FrameGeometry(window);
        if (c.minimisedBeforeTheHide) {
            WindowManager::Minimise(window);
            ASSERT_TRUE(Until([&] { return testsupport::WmState(window) == static_cast<int>(kIconic); }));
        }
        window.hide();
        WindowManager::BringBack(window);
        QRect outside;
        const auto back = [&] {
            const QRect now = testsupport::FrameGeometry(window);
            if (!now.isEmpty() && !area.contains(now)) {
                outside = now;
            }
            return testsupport::WmState(window) == static_cast<int>(kNormal) && window.isVisible() &&
                   !window.isMinimized() && window.isMaximized() == c.maximised && now == frame;
        };
        EXPECT_TRUE(Until(back)) << "WM_STATE " << testsupport::WmState(window) << ", maximised "
                                 << window.isMaximized() << ", frame " << testsupport::FrameGeometry(window).width()
                                 << "x" << testsupport::FrameGeometry(window).height() << " at "
                                 << testsupport::FrameGeometry(window).x() << ","
                                 << testsupport::FrameGeometry(window).y();
        EXPECT_TRUE(outside.isEmpty()) << "drawn at " << outside.width() << "x" << outside.height() << " at "
                                       << outside.x() << "," << outside.y() << " on its way back";
    }
}

// A window kept above the others, hidden and shown again while the window
// manager runs late (held meanwhile), is shown once the window manager has
// let go of it: shown before, it would lose the state that keeps it above as
// the window manager lets go, and be managed anew as a window like the others.
TEST_F(UnderAWindowManager, AWindowKeptAboveAndShownAgainAtOnceStaysAbove)
{
    QWidget window(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window.resize(300, 100);
    WindowManager::ShowOnceWithdrawn(window, [&] { window.show(); });
    const auto above = [&] {
        const std::vector<quint32> state = WindowManager::Property(window, "_NET_WM_STATE", 16);
        return testsupport::WmState(window) == static_cast<int>(kNormal) &&
               std::count(state.begin(), state.end(), WindowManager::Atom("_NET_WM_STATE_ABOVE")) == 1;
    };
    ASSERT_TRUE(Until(above));
    {
        const testsupport::PausedWindowManager late;
        ASSERT_TRUE(late.Held()) << "no window manager started by testsupport/with-window-manager to hold";
        WindowManager::Hide(window);
        WindowManager::ShowOnceWithdrawn(window, [&] { window.show(); });
        EXPECT_FALSE(window.isVisible()) << "shown before the window manager let go of it";
    }
    ASSERT_TRUE(Until([&] { return window.isVisible(); }));
    ASSERT_TRUE(testsupport::WindowManagerCaughtUp(kPatience));
    EXPECT_TRUE(above()) << "not kept above after the window manager's last word; WM_STATE "
                         << testsupport::WmState(window);
}

class DisplayEnvironment : public testsupport::QtTestEnvironment<QApplication> {
public:
    DisplayEnvironment() : QtTestEnvironment("client_shell_x11_tests", false) {}
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace
