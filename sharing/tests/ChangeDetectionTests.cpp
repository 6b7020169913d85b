// Change detection against an Xvfb of the test's own: the hook thread fed by
// the X server and by posted hook messages, the change-notification windows,
// the cursor, the screen's changes and the two pollers.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "TestHelpers.h"
#include "glimra/capture/ChangeNotifyWindow.h"
#include "glimra/capture/ChangeSink.h"
#include "glimra/capture/ConsolePoller.h"
#include "glimra/capture/CursorWatcher.h"
#include "glimra/capture/DisplaySettingsWindow.h"
#include "glimra/capture/ForegroundMoveWatcher.h"
#include "glimra/capture/HookThread.h"
#include "glimra/capture/TopLevelStack.h"
#include "glimra/capture/X11HookSource.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "glimra/testing/XvfbServer.h"
#include "platform/msgloop/MessageLoop.h"
#include "testbed/common/Patience.h"

namespace glimra {

namespace {

using platform::msgloop::Message;

// These are bare statements rather than a do-while block, because the server has to be a local of
// the test that uses the macro. Put first in the test, it is destroyed last, after the windows and
// watchers that depend on it. The failure branches return from the enclosing function, so the
// macro fits only functions returning void.
#define START_XVFB(server, ...)                                                \
    if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)"; \
    XvfbServer server(__VA_ARGS__);                                            \
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not come up"

// Records what reaches it, and on which thread.
class RecordingSink : public ChangeSink {
public:
    void AddChanged(const Region& region) override
    {
        // Reports accumulate, so a test compares the area covered in the end and does not depend
        // on how the regions were split over calls.
        changed.AssignUnion(region);
        ++changedCalls;
        threads.push_back(std::this_thread::get_id());
    }
    void AddCopied(const Region& region, const Point& delta) override { copies.emplace_back(region, delta); }

    void Reset()
    {
        // The thread ids are kept on purpose: the check at the end of a test then covers the calls
        // made before a reset too.
        changed.Clear();
        changedCalls = 0;
        copies.clear();
    }

    Region changed;
    int changedCalls = 0;
    std::vector<std::pair<Region, Point>> copies;
    std::vector<std::thread::id> threads;
};

// Runs the calling thread's loop until `done` holds; fails after the
// patience when it never does, rather than hanging.
constexpr std::uintptr_t kGuardTimer = 0x6a7d;
// The condition is tested once up front and then after each dispatched message, so it has to be
// something that this thread's own messages bring about. For a condition met by another thread use
// WaitFor, which dispatches nothing.
bool PumpUntil(const std::function<bool()>& done)
{
    // GetMessage blocks while the queue is empty; this timer is what wakes the loop when nothing
    // else arrives.
    platform::msgloop::SetTimer(0, kGuardTimer, testbed::PatienceMs);
    Message message;
    bool reached = done();
    while (!reached && platform::msgloop::GetMessage(message)) {
        // Matching window, message and timer id lets the timers of the windows under test through
        // to their handlers. Breaking here leaves reached false.
        if (message.window == 0 && message.message == platform::msgloop::WM_TIMER && message.wParam == kGuardTimer) break;
        platform::msgloop::DispatchMessage(message);
        reached = done();
    }
    platform::msgloop::KillTimer(0, kGuardTimer);
    return reached;
}

// Waits until another thread makes `done` hold (the patience at most).
bool WaitFor(const std::function<bool()>& done)
{
    // The steady clock keeps the deadline unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asked once more, so that a condition met during the last sleep still counts. The condition
    // is therefore evaluated at least twice and must bear repetition.
    return done();
}

// Subtracting the region from the rectangle leaves nothing exactly when the region covers it, even
// if several pieces do so together. Area beyond the rectangle goes unnoticed, which is why tests
// that care also compare the exact description.
bool Contains(const Region& region, const Rect& rect)
{
    return Region(rect).Subtract(region).IsEmpty();
}

// The corner of the rectangle is the outer corner of the border, while its size is that of the
// inside, as X defines them. Rect(100, 50, 140, 80) with a border of 5 thus occupies
// (100,50,150,90), and its inside begins at (105,55).
Window MakeWindow(Display* display, const Rect& r, int border = 0, bool map = true, const char* className = nullptr)
{
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), r.x1, r.y1, unsigned(r.Width()),
                                        unsigned(r.Height()), unsigned(border), 0, 0);
    if (className != nullptr) {
        // Xlib declares the members of the hint as plain char pointers, hence the casts on the
        // literals. The class is set before mapping, so the window has it by the time it is
        // viewable.
        XClassHint hint{const_cast<char*>("test"), const_cast<char*>(className)};
        XSetClassHint(display, window, &hint);
    }
    if (map) XMapWindow(display, window);
    // Once this returns the server has processed the requests, and code on another connection
    // finds the window in its final state.
    XSync(display, False);
    return window;
}

void SetWmState(Display* display, Window window, long state)
{
    Atom wmState = XInternAtom(display, "WM_STATE", False);
    // Property data of format 32 is handed to Xlib as an array of long, even where a long has 64
    // bits; an array of 32-bit integers would be misread there. The second element is the icon
    // window, none here.
    long data[2] = {state, 0};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
    XSync(display, False);
}

// The rectangle is relative to the drawable, not to the screen, and the server clips it to the
// drawable's visible part.
void Fill(Display* display, Window drawable, const Rect& r)
{
    GraphicsContext gc(display, drawable);
    XSetForeground(display, gc.Get(), WhitePixel(display, DefaultScreen(display)));
    XFillRectangle(display, drawable, gc.Get(), r.x1, r.y1, unsigned(r.Width()), unsigned(r.Height()));
    XSync(display, False);
}

// Needs a running hook thread, so a sink or watcher must have registered before. A failed
// assertion leaves only this helper; the calling test carries on.
void PostHook(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    ASSERT_TRUE(platform::msgloop::PostThreadMessage(HookThread::RunningId(), message, wParam, lParam));
}

// Dispatches what the calling thread holds once the hook thread has handled
// every message posted to it so far (the last one a cursor message with a
// value of its own).
void DrainAfterHookThread()
{
    // The counter outlives the call because the current cursor does so too: a repeated mark could
    // match the value left by an earlier call, and the wait would end before the new messages were
    // handled.
    static unsigned long sequence = 0x5e000000;
    const unsigned long mark = ++sequence;
    // The hook thread takes its messages in the order posted, so once this mark shows up as the
    // current cursor, everything posted earlier has been dealt with.
    PostHook(X11HookSource::CursorChangedHook(), 0, std::intptr_t(mark));
    ASSERT_TRUE(WaitFor([&] { return HookThread::CurrentCursor() == mark; }));
    Message message;
    while (platform::msgloop::PeekMessage(message)) platform::msgloop::DispatchMessage(message);
}

// What the hook messages posted so far added to the sink.
std::string ReportedBefore(RecordingSink& sink)
{
    DrainAfterHookThread();
    // An empty region is described by an empty string, which is how the tests state that nothing
    // was reported. Clearing the region afterwards makes each call return only what came since the
    // one before.
    std::string seen = Describe(sink.changed);
    sink.changed.Clear();
    return seen;
}

// Registers the window for the whole 320 x 240 screen and waits past the
// report of the whole screen that the hooks start with.
void HookUp(ChangeNotifyWindow& window, RecordingSink& sink)
{
    window.SetClipRect(Rect(0, 0, 320, 240));
    ASSERT_TRUE(window.SetSink(sink));
    EXPECT_TRUE(PumpUntil([&] { return Contains(sink.changed, Rect(0, 0, 320, 240)); }));
    // Also zeroes the count of calls, so a test counts from here on.
    sink.Reset();
}

// --- Hook messages ---------------------------------------------------------

TEST(HookMessages, EachKindReportsItsAreaOfAViewableWindowOnly)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    // The windows exist before the hooks, whose own reports of them would
    // otherwise mix in.
    const Window framed = MakeWindow(display, Rect(100, 50, 140, 80), 5);
    // Created but never mapped, so it has a geometry yet shows nothing.
    const Window hidden = MakeWindow(display, Rect(10, 10, 30, 30), 0, false);
    const Window minimised = MakeWindow(display, Rect(200, 100, 220, 120));
    SetWmState(display, minimised, IconicState);
    // Only the id of this window is used later, as a hook message may arrive after its window has
    // been destroyed.
    const Window gone = MakeWindow(display, Rect(10, 150, 20, 160));
    XDestroyWindow(display, gone);
    XSync(display, False);

    RecordingSink sink;
    ChangeNotifyWindow window;
    window.SetClipRect(Rect(0, 0, 320, 240));
    ASSERT_TRUE(window.SetSink(sink));
    ASSERT_NE(HookThread::RunningId(), 0u);
    // The hooks report the whole screen when they start.
    EXPECT_EQ(ReportedBefore(sink), "(0,0,320,240)");

    // Window messages carry the window id in lParam. Rectangle messages pack left and top into
    // wParam and right and bottom into lParam, the second of each pair in the upper 16 bits. In
    // the unsigned case right is 0x8010 = 32784 and bottom 0x8000 = 32768, which the clip cuts to
    // 320 and 240; read as signed values they would be negative and the rectangle would be empty.
    struct Case {
        const char* what;
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        // Rectangles are listed in bands from top to bottom, and from left to right within a band.
        // The border ring is (100,50,150,90) less the inside (105,55,145,85): a full band on top,
        // two side pieces, a full band below.
        const char* expected;
    } const cases[] = {
        {"whole window, border included", X11HookSource::WindowChangedHook(), 0, std::intptr_t(framed), "(100,50,150,90)"},
        {"client area", X11HookSource::WindowClientAreaChanged(), 0, std::intptr_t(framed), "(105,55,145,85)"},
        {"frame: the border ring", X11HookSource::WindowFrameChangedHook(), 0, std::intptr_t(framed),
         "(100,50,150,55) (100,55,105,85) (145,55,150,85) (100,85,150,90)"},
        {"unmapped window", X11HookSource::WindowChangedHook(), 0, std::intptr_t(hidden), ""},
        {"minimised window", X11HookSource::WindowChangedHook(), 0, std::intptr_t(minimised), ""},
        {"minimised window's frame", X11HookSource::WindowFrameChangedHook(), 0, std::intptr_t(minimised), ""},
        {"vanished window", X11HookSource::WindowClientAreaChanged(), 0, std::intptr_t(gone), ""},
        {"no window at all", X11HookSource::WindowChangedHook(), 0, 0, ""},
        {"rectangle", X11HookSource::RectangleChangedHook(), 10 | (20 << 16), 30 | (40 << 16), "(10,20,30,40)"},
        {"rectangle with left = right", X11HookSource::RectangleChangedHook(), 10 | (20 << 16), 10 | (40 << 16), ""},
        {"rectangle coordinates are unsigned", X11HookSource::RectangleChangedHook(), 300 | (200 << 16),
         0x8010 | (0x8000 << 16), "(300,200,320,240)"},
        {"a message of no hook", 0xC2FF, 10 | (20 << 16), 30 | (40 << 16), ""},
    };
    for (const Case& c : cases) {
        // Each case is drained before the next is posted, so a stray report is charged to the case
        // that caused it.
        PostHook(c.message, c.wParam, c.lParam);
        EXPECT_EQ(ReportedBefore(sink), c.expected) << c.what;
    }

    // Restored, the window reports its whole rectangle again.
    SetWmState(display, minimised, NormalState);
    // The window stayed mapped all along; the property alone makes the difference between the
    // empty report above and this one.
    PostHook(X11HookSource::WindowChangedHook(), 0, std::intptr_t(minimised));
    EXPECT_EQ(ReportedBefore(sink), "(200,100,220,120)");

    // The sink was called on this thread only.
    for (const std::thread::id& id : sink.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// Regions reported while a window's notification is still waiting are joined to it, so four
// rectangles should cost each window one message and its sink one call.
TEST(HookMessages, EveryWindowGetsEveryRegionAndABurstCostsOneMessage)
{
    START_XVFB(server, 320, 240, 24);
    RecordingSink first, second;
    ChangeNotifyWindow one, two;
    one.SetClipRect(Rect(0, 0, 320, 240));
    // The left half only: the rectangle running from x = 100 to 200 has to reach this sink cut off
    // at 160.
    two.SetClipRect(Rect(0, 0, 160, 240));
    ASSERT_TRUE(one.SetSink(first));
    ASSERT_TRUE(two.SetSink(second));
    ASSERT_TRUE(two.SetSink(second));  // listed twice: the union is the same

    // Past the report of the whole screen the hooks start with.
    DrainAfterHookThread();
    first.Reset();
    second.Reset();

    // A burst, all handled by the hook thread before this thread runs.
    const Rect rects[] = {{10, 10, 20, 20}, {100, 10, 200, 20}, {15, 15, 40, 30}, {10, 100, 20, 110}};
    for (const Rect& r : rects) PostHook(X11HookSource::RectangleChangedHook(), r.x1 | (r.y1 << 16), r.x2 | (r.y2 << 16));
    // Lies below the range of the marks used by DrainAfterHookThread, so the drain above cannot
    // have left this value behind.
    const unsigned long done = 0xabcdef;
    PostHook(X11HookSource::CursorChangedHook(), 0, done);
    // Waiting here dispatches nothing, which is what lets the whole burst collect before the loop
    // below takes its first message.
    ASSERT_TRUE(WaitFor([&] { return HookThread::CurrentCursor() == done; }));

    int posted[2] = {0, 0};
    Message message;
    // Peeked by hand instead of through the helper, because the notifications must be counted
    // before they are dispatched.
    while (platform::msgloop::PeekMessage(message)) {
        if (message.message == platform::msgloop::WM_USER) ++posted[message.window == one.Handle() ? 0 : 1];
        platform::msgloop::DispatchMessage(message);
    }
    EXPECT_EQ(posted[0], 1);
    EXPECT_EQ(posted[1], 1);
    EXPECT_EQ(first.changedCalls, 1);
    EXPECT_EQ(second.changedCalls, 1);
    Region all;
    for (const Rect& r : rects) all.AssignUnion(Region(r));
    EXPECT_EQ(Describe(first.changed), Describe(all));
    EXPECT_EQ(Describe(second.changed), Describe(all.Intersect(Region(Rect(0, 0, 160, 240)))));
}

// The hook thread lives as long as somebody listens, be it a window with a sink or a cursor
// watcher.
TEST(HookMessages, TheLastListenerEndsTheThreadAndTheNextStartsANewOne)
{
    START_XVFB(server, 320, 240, 24);
    RecordingSink sink;
    {
        ChangeNotifyWindow window;
        ASSERT_TRUE(window.SetSink(sink));
        // The second listener shares the thread. At the end of the block it is destroyed first, so
        // the window is the last one and its destruction ends the thread before the checks below
        // run.
        CursorWatcher watcher(server.Connection());
        EXPECT_TRUE(watcher.Registered());
        EXPECT_TRUE(X11HookSource::CursorChangeShapeHookEnabled());
        EXPECT_NE(HookThread::RunningId(), 0u);
    }
    EXPECT_EQ(HookThread::RunningId(), 0u);
    EXPECT_FALSE(X11HookSource::CursorChangeShapeHookEnabled());

    ChangeNotifyWindow again;
    again.SetClipRect(Rect(0, 0, 320, 240));
    ASSERT_TRUE(again.SetSink(sink));
    EXPECT_NE(HookThread::RunningId(), 0u);
    // The new thread's hooks start with the whole screen, as the first did.
    EXPECT_EQ(ReportedBefore(sink), "(0,0,320,240)");
}

// --- Changes from the X server --------------------------------------------

TEST(HookSource, DrawingReachesTheSinkOnTheCreatingThreadClippedToTheScreen)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    // Occupies (-50,-40) to (50,60), of which the screen shows (0,0,50,60).
    const Window offScreen = MakeWindow(display, Rect(-50, -40, 50, 60));
    const Window inner = MakeWindow(display, Rect(200, 100, 300, 200));

    RecordingSink sink;
    ChangeNotifyWindow window;
    HookUp(window, sink);

    // The spot is clear of both windows. Drawing on the root is by default clipped by its
    // children, so an overlap would lose part of the rectangle.
    Fill(display, DefaultRootWindow(display), Rect(150, 10, 170, 20));
    EXPECT_TRUE(PumpUntil([&] { return Contains(sink.changed, Rect(150, 10, 170, 20)); }));
    // The wait accepts too large a region; this comparison does not.
    EXPECT_EQ(Describe(sink.changed), "(150,10,170,20)");
    // Drawing inside a window is reported at its place on the screen.
    sink.Reset();
    // The window's corner (200,100) plus (10,20,30,40) gives (210,120,230,140).
    Fill(display, inner, Rect(10, 20, 30, 40));
    EXPECT_TRUE(PumpUntil([&] { return Contains(sink.changed, Rect(210, 120, 230, 140)); }));
    EXPECT_EQ(Describe(sink.changed), "(210,120,230,140)");
    // A window partly off the screen: its visible part, where a rectangle
    // packed with negative corners would have been lost.
    sink.Reset();
    Fill(display, offScreen, Rect(0, 0, 100, 100));
    EXPECT_TRUE(PumpUntil([&] { return Contains(sink.changed, Rect(0, 0, 50, 60)); }));
    EXPECT_EQ(Describe(sink.changed), "(0,0,50,60)");
    for (const std::thread::id& id : sink.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(HookSource, AStormOfDrawingLosesNothing)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    RecordingSink sink;
    ChangeNotifyWindow window;
    HookUp(window, sink);

    // More separate rectangles than a thread's queue holds messages, each
    // drawn by a request of its own and so reported by an event of its own.
    std::vector<XRectangle> dots;
    // Steps of two leave a gap of a pixel around every dot, so no two can merge into one
    // rectangle. 120 rows of 160 make 19200 dots, and the assertion below keeps the test
    // meaningful should the queue limit be raised.
    for (short y = 0; y < 240; y += 2)
        for (short x = 0; x < 320; x += 2) dots.push_back(XRectangle{x, y, 1, 1});
    ASSERT_GT(dots.size(), platform::msgloop::kQueueLimit);
    {
        GraphicsContext gc(display, DefaultRootWindow(display));
        XSetForeground(display, gc.Get(), WhitePixel(display, DefaultScreen(display)));
        for (const XRectangle& d : dots) XFillRectangle(display, DefaultRootWindow(display), gc.Get(), d.x, d.y, 1, 1);
        // All drawing is finished before this thread dispatches its first message, so the reports
        // pile up as far as they can.
        XSync(display, False);
    }
    // Only coverage is asked for. Reports may be merged or coarser than the dots, as long as none
    // of the dots is missing.
    EXPECT_TRUE(PumpUntil([&] {
        return std::all_of(dots.begin(), dots.end(),
                           [&](const XRectangle& d) { return Contains(sink.changed, Rect(d.x, d.y, d.x + 1, d.y + 1)); });
    }));
}

TEST(HookSource, AMappedOrMovedWindowReportsItsArea)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    RecordingSink sink;
    ChangeNotifyWindow window;
    HookUp(window, sink);

    const Window moving = MakeWindow(display, Rect(20, 20, 60, 50));
    EXPECT_TRUE(PumpUntil([&] { return Contains(sink.changed, Rect(20, 20, 60, 50)); }));
    // The size of 40 by 30 is kept, so the new area is (100,150,140,180). It does not touch the
    // old one, and the sink needs no reset for the next wait to depend on the move.
    XMoveWindow(display, moving, 100, 150);
    XSync(display, False);
    EXPECT_TRUE(PumpUntil([&] { return Contains(sink.changed, Rect(100, 150, 140, 180)); }));
}

TEST(HookSource, ANewCursorArrivesAsANewHandle)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    CursorWatcher watcher(display);
    ASSERT_TRUE(watcher.Registered());
    // The last cursor reported stays across hook threads: whatever it is now.
    const CursorState before = watcher.Query();

    Cursor watch = XCreateFontCursor(display, XC_watch);
    XDefineCursor(display, DefaultRootWindow(display), watch);
    // With no source window and a zero source size this is an unconditional move to (40,30) on the
    // root, where the new cursor applies.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 40, 30);
    XSync(display, False);
    // No messages are pumped here: the query itself picks up the handle that the hook thread has
    // stored.
    ASSERT_TRUE(WaitFor([&] { return watcher.Query().cursor != before.cursor; }));
    const CursorState after = watcher.Query();
    EXPECT_NE(after.cursor, 0u);
    EXPECT_TRUE(after.visible);
    EXPECT_EQ(after.x, 40);
    EXPECT_EQ(after.y, 30);
    XFreeCursor(display, watch);
}

TEST(HookSource, WithoutDamageNothingRegistersAndThePollingRemains)
{
    START_XVFB(server, 320, 240, 24, {"-extension", "DAMAGE"});
    RecordingSink sink;
    ChangeNotifyWindow window;
    // The refusal is the caller's sign to rely on polling; no hook thread is left running for it.
    EXPECT_FALSE(window.SetSink(sink));
    EXPECT_EQ(HookThread::RunningId(), 0u);
    CursorWatcher watcher(server.Connection());
    EXPECT_FALSE(watcher.Registered());
    EXPECT_EQ(watcher.Query().cursor, HookThread::kArrowCursor);
    EXPECT_TRUE(watcher.Query().visible);
}

// --- Screen changes ---------------------------------------------------------

class KindRecorder : public DisplayChangeListener {
public:
    // Kinds are kept in order, since the test is about the sequence and not just about which kinds
    // occur.
    void DisplayChanged(int kind) override { kinds.push_back(kind); }
    std::vector<int> kinds;
};

TEST(DisplaySettings, AResizeGivesZeroThenTwoAndANewColormapOne)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    KindRecorder listener;
    DisplaySettingsWindow window;
    window.SetListener(&listener);

    const Window root = DefaultRootWindow(display);
    Colormap colormap = XCreateColormap(display, root, DefaultVisual(display, DefaultScreen(display)), AllocNone);
    XInstallColormap(display, colormap);
    XSync(display, False);
    EXPECT_TRUE(PumpUntil([&] { return !listener.kinds.empty(); }));
    // Exactly one entry: a new colormap must not be taken for a resize as well.
    EXPECT_EQ(listener.kinds, std::vector<int>{1});
    listener.kinds.clear();

    // Xvfb's screen cannot grow; it shrinks once its one CRTC is off.
    {
        // Without the trap a refused request would reach Xlib's default error handler, which ends
        // the process. With it the failure shows in the result of Sync, and the test is skipped
        // with the colormap part already checked.
        XErrorTrap trap(display);
        XRRScreenResources* resources = XRRGetScreenResources(display, root);
        if (resources != nullptr && resources->ncrtc > 0)
            XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
        if (resources != nullptr) XRRFreeScreenResources(resources);
        // The size is given in pixels first, 200 by 150, and then in millimetres. RandR refuses a
        // screen too small for an active CRTC, so the CRTC is switched off first.
        XRRSetScreenSize(display, root, 200, 150, 50, 40);
        if (!trap.Sync()) GTEST_SKIP() << "this Xvfb cannot resize its screen";
    }
    EXPECT_TRUE(PumpUntil([&] { return listener.kinds.size() >= 2; }));
    // Each change of the screen's configuration is one pair.
    ASSERT_GE(listener.kinds.size(), 2u);
    // More than one configuration change may have been seen by now, so the length is left open and
    // only the alternation 0, 2, 0, 2 is required.
    for (size_t i = 0; i < listener.kinds.size(); ++i) EXPECT_EQ(listener.kinds[i], i % 2 == 0 ? 0 : 2) << i;
}

// --- Pollers ----------------------------------------------------------------

TEST(ConsolePoller, MarksTheUncoveredPartOfEveryConsoleAtEveryPoll)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    // A new window is stacked above the older ones, so the plain window created next hides this
    // console from x = 50 on, and (0,0,50,100) remains.
    const Window console = MakeWindow(display, Rect(0, 0, 100, 100), 0, true, "tty");
    MakeWindow(display, Rect(50, 0, 150, 100));
    MakeWindow(display, Rect(200, 0, 260, 50), 0, true, "ConsoleWindowClass");
    MakeWindow(display, Rect(0, 150, 60, 200), 0, false, "tty");  // unmapped
    MakeWindow(display, Rect(100, 150, 160, 200), 0, true, "xterm");

    ConsolePoller poller(display);
    RecordingSink sink;
    // Poll returns false with a sink as well, so its result does not tell whether anything was
    // reported; the sink does.
    EXPECT_FALSE(poller.Poll());  // no sink yet
    poller.SetClipRect(Rect(0, 0, 250, 240));
    poller.SetSink(sink);
    // Nothing on the screen changes between the two rounds, yet both must report the same: a
    // console is marked whether or not it was drawn to.
    for (int poll = 0; poll < 2; ++poll) {
        sink.changed.Clear();
        EXPECT_FALSE(poller.Poll());
        // The second console is cut by the clip from x = 260 to 250. Its lower edge at y = 50
        // splits the first console's area into two bands.
        EXPECT_EQ(Describe(sink.changed), "(0,0,50,50) (200,0,250,50) (0,50,50,100)");
    }
    XRaiseWindow(display, console);
    XSync(display, False);
    sink.changed.Clear();
    poller.Poll();
    // Raised above the other window: all of it.
    EXPECT_EQ(Describe(sink.changed), "(0,0,100,50) (200,0,250,50) (0,50,100,100)");
}

// The windows of other clients can vanish between being listed and being read. The resulting X
// error has to end up as a false return, since Xlib's default handler would end the process.
TEST(TopLevelStack, AVanishedWindowReadsAsNoneWithoutAnError)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    const Window window = MakeWindow(display, Rect(0, 0, 10, 10), 0, true, "tty");
    XDestroyWindow(display, window);
    XSync(display, False);
    WindowGeometry geometry;
    std::string className;
    EXPECT_FALSE(ReadWindowGeometry(display, window, geometry));
    EXPECT_FALSE(ReadWindowClass(display, window, className));
    EXPECT_TRUE(StackedTopLevelWindows(display).empty());
}

TEST(ForegroundMoveWatcher, AMoveOfTheFocusedWindowIsACopyAndTheStripItUncovered)
{
    START_XVFB(server, 320, 240, 24);
    Display* display = server.Connection();
    const Window window = MakeWindow(display, Rect(20, 30, 120, 90));
    // The test sets the focus itself, and the server accepts only a viewable window for it, which
    // MakeWindow has mapped and synced by now.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);

    ForegroundMoveWatcher watcher(display);
    RecordingSink sink;
    watcher.SetClipRect(Rect(0, 0, 320, 240));
    watcher.SetSink(sink);
    EXPECT_FALSE(watcher.Poll());  // the first poll learns the window
    EXPECT_TRUE(sink.copies.empty());
    EXPECT_TRUE(sink.changed.IsEmpty());

    // From (20,30) to (30,35) is a delta of (10,5). The copy names the destination (30,35,130,95),
    // and the old area (20,30,120,90) less that leaves a strip of 5 rows on top and one of 10
    // columns on the left.
    XMoveWindow(display, window, 30, 35);
    XSync(display, False);
    watcher.Poll();
    ASSERT_EQ(sink.copies.size(), 1u);
    EXPECT_EQ(Describe(sink.copies[0].first), "(30,35,130,95)");
    EXPECT_EQ(sink.copies[0].second, Point(10, 5));
    EXPECT_EQ(Describe(sink.changed), "(20,30,120,35) (20,35,30,90)");

    sink.copies.clear();
    sink.changed.Clear();
    // The corner stays where it is and only the size changes, so there is no shift that a copy
    // could express.
    XResizeWindow(display, window, 50, 50);
    XSync(display, False);
    watcher.Poll();
    EXPECT_TRUE(sink.copies.empty());
    EXPECT_TRUE(sink.changed.IsEmpty());
}

}  // namespace

}  // namespace glimra
