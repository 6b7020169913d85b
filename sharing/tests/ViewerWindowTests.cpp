// The viewer as the engine runs it: a DisplayInterface with its viewer thread
// and main display thread, showing its window on an Xvfb of the test's own,
// its peer a sharer's protocol end driven by the test. Input is made with
// XTest on the viewer's display and checked as the messages the sharer reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdlib.h>

#include <condition_variable>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProtocolDoubles.h"
#include "glimra/interface/DisplayInterface.h"
#include "glimra/log/Logging.h"
#include "glimra/pixels/ColourCube.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/testing/XvfbServer.h"
#include "glimra/viewer/DisplayWindow.h"
#include "testsupport/FreshProcess.h"
#include "testsupport/TempDir.h"
#include "testbed/common/Patience.h"

namespace glimra {

namespace {

using ::testing::ElementsAre;

constexpr unsigned long kViewerHandle = 5;  // the sharer's handle for the viewer
// Far above what a loaded machine needs: only a hang runs a wait out.
constexpr auto kPatience = testbed::Patience;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// The engine's display device: what the viewer sends waits here for the test.
class LinkedDisplay : public DisplayInterface {
public:
    long TransmitData(unsigned long, const void* data, unsigned long length) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::lock_guard guard(lock_);
        sent_.insert(sent_.end(), bytes, bytes + length);
        changed_.notify_all();
        return static_cast<long>(length);
    }

    void OnInterfaceClosed() override
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        changed_.notify_all();
    }

    // Waits for bytes (or the end); empty when none came.
    std::vector<uint8_t> Take()
    {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, kPatience, [&] { return !sent_.empty() || closed_; });
        return std::exchange(sent_, {});
    }

    bool WaitClosed()
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kPatience, [&] { return closed_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint8_t> sent_;
    bool closed_ = false;
};

// Waits for the next X event of a connection, at most kPatience.
bool NextEvent(Display* display, XEvent& event)
{
    while (XPending(display) == 0) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) return false;
    }
    XNextEvent(display, &event);
    return true;
}

class ViewerUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)";
        ASSERT_NE(x, nullptr);
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        XSync(x, False);
    }

    void TearDown() override
    {
        display.Stop();
        UnregisterDisplayInterface(&display);
    }

    // Starts the viewer and runs the opening until the viewer's window is
    // mapped and has the focus; what the sharer read so far is in `opening`.
    void Open()
    {
        ASSERT_TRUE(RegisterDisplayInterface(&display));
        ASSERT_TRUE(display.Start());
        sharer.InitialiseProtocol();
        PassToViewer();
        ASSERT_TRUE(PumpUntil("FramebufferUpdateRequest (0,0,1024,768) full"));
        XEvent event;
        while (window == 0) {
            ASSERT_TRUE(NextEvent(x, event));
            if (event.type == MapNotify && !event.xmap.override_redirect) window = event.xmap.window;
        }
        XSelectInput(x, window, FocusChangeMask);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x, &focus, &revert);
        while (focus != window) {
            ASSERT_TRUE(NextEvent(x, event));
            if (event.type == FocusIn && event.xfocus.window == window) focus = window;
        }
    }

    // What the sharer wrote goes to the viewer.
    void PassToViewer()
    {
        std::vector<uint8_t> bytes = sharerSide.TakeSent(kViewerHandle);
        if (!bytes.empty()) display.ProcessMessage(1, bytes.data(), static_cast<unsigned long>(bytes.size()));
    }

    // Reads what the viewer sends until the sharer has recorded `call`;
    // false when the viewer went quiet first.
    bool PumpUntil(const std::string& call)
    {
        for (;;) {
            for (size_t i = seen; i < sharer.calls.size(); ++i) {
                if (sharer.calls[i] == call) {
                    seen = i + 1;
                    return true;
                }
            }
            std::vector<uint8_t> bytes = display.Take();
            if (bytes.empty()) return false;
            received.insert(received.end(), bytes.begin(), bytes.end());
            sharerSide.Deliver(kViewerHandle, bytes);
            sharer.Pump();
            PassToViewer();
        }
    }

    // Input calls recorded until `last` (included) has come; the update
    // requests that paints send meanwhile are left out.
    std::vector<std::string> CallsUntil(const std::string& last)
    {
        const size_t from = seen;
        if (!PumpUntil(last)) return {"timed out waiting for " + last};
        std::vector<std::string> calls;
        for (size_t i = from; i < seen; ++i)
            if (sharer.calls[i].rfind("FramebufferUpdateRequest", 0) != 0) calls.push_back(sharer.calls[i]);
        return calls;
    }

    // The override-redirect window of the next event of the type on the
    // root (the F8 menu); 0 when none came.
    Window WaitForMenu(int type)
    {
        XEvent event;
        while (NextEvent(x, event)) {
            if (type == MapNotify && event.type == MapNotify && event.xmap.override_redirect) return event.xmap.window;
            if (type == DestroyNotify && event.type == DestroyNotify) return event.xdestroywindow.window;
        }
        return 0;
    }

    // One pixel of the viewer's window as the screen holds it.
    unsigned long PixelAt(int px, int py)
    {
        XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
        const unsigned long value = image != nullptr ? XGetPixel(image, 0, 0) : 0xdeadbeef;
        if (image != nullptr) XDestroyImage(image);
        return value;
    }

    // Watches the window until `shown` holds; false after kPatience.
    bool ShowsWithin(const std::function<bool()>& shown)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!shown()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    unsigned long White() { return PixelFormat::FromDevice(x, DefaultRootWindow(x)).PixelFromRGB(0xffff, 0xffff, 0xffff); }

    void Key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, keysym), down ? True : False, CurrentTime);
        XSync(x, False);
    }

    void Click(int button, bool down)
    {
        XTestFakeButtonEvent(x, static_cast<unsigned>(button), down ? True : False, CurrentTime);
        XSync(x, False);
    }

    void MoveTo(int windowX, int windowY)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(x, window, &attributes);
        XTestFakeMotionEvent(x, DefaultScreen(x), attributes.x + windowX, attributes.y + windowY, CurrentTime);
        XSync(x, False);
    }

    // Sends one framebuffer update of a rectangle of the picture.
    void SendUpdate(ImageGetter& picture, const Rect& rect)
    {
        ServerMessageWriter* writer = sharer.Writer();
        writer->WriteFramebufferUpdateStart(1);
        Rect actual;
        writer->WriteRect(rect, kEncodingZrle, picture, actual);
        writer->WriteFramebufferUpdateEnd();
        PassToViewer();
    }

    XvfbServer xvfb{kScreenWidth, kScreenHeight, 24};
    Display* x = xvfb.Connection();
    LinkedDisplay display;
    MemoryTransport sharerSide;
    RecordingSharer sharer{sharerSide, kViewerHandle};
    std::vector<uint8_t> received;
    size_t seen = 0;
    Window window = 0;
};

TEST_F(ViewerUnderX, TrueColourSharerIsAskedForTheColourCubeAndTheWindowTakesTheDesktopName)
{
    Open();
    EXPECT_THAT(std::vector<std::string>(sharer.calls.begin(), sharer.calls.begin() + 5),
                ElementsAre("InitialisationStarted", "ClientInit exclusive", "SetPixelFormat 8/8 le cm 0,0,0 0,0,0",
                            "SetEncodings -239 -223 16 1", "FramebufferUpdateRequest (0,0,1024,768) full"));
    const std::vector<uint8_t> opening(received.begin(), received.begin() + 13 + 20 + 20 + 10);
    EXPECT_EQ(opening, Concat(Concat(Concat(Concat(Text("Glimradovex\n"), Hex("00")),
                                            Hex("00 000000  08 08 00 00 0000 0000 0000 00 00 00 000000")),
                                     Hex("02 00 0004 ffffff11 ffffff21 00000010 00000001")),
                              Hex("03 00 0000 0000 0400 0300")));

    char* name = nullptr;
    ASSERT_TRUE(XFetchName(x, window, &name));
    EXPECT_STREQ(name, kDefaultName);
    XFree(name);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(x, window, &hint));
    EXPECT_STREQ(hint.res_class, "GLM.DisplayWindowClass");
    XFree(hint.res_name);
    XFree(hint.res_class);

    // A frame larger than the screen: the window is cut to the screen and
    // centred on it, with both scroll bars.
    XWindowAttributes attributes;
    XGetWindowAttributes(x, window, &attributes);
    EXPECT_EQ(attributes.width, kScreenWidth);
    EXPECT_EQ(attributes.height, kScreenHeight);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x, window, &hints, &supplied));
    EXPECT_EQ(hints.max_width, 1024 + DisplayWindow::kScrollBarSize);
    EXPECT_EQ(hints.max_height, 768 + DisplayWindow::kScrollBarSize);
}

TEST_F(ViewerUnderX, UpdateIsPaintedThroughTheColourCube)
{
    Open();
    ColourCube cube(6, 6, 6);
    sharer.Writer()->WriteSetColourMapEntries(0, cube.Size(), cube);
    PassToViewer();

    // Stripes of cube colours, 64 x 32 at (16, 8).
    const Rect rect(16, 8, 80, 40);
    OwnedPixelFrame picture(PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0), 1024, 768);
    for (int y = rect.y1; y < rect.y2; ++y)
        for (int xx = rect.x1; xx < rect.x2; ++xx) *picture.PixelAt(xx, y) = static_cast<uint8_t>((xx / 4 + y) % 216);
    SendUpdate(picture, rect);

    const PixelFormat screen = PixelFormat::FromDevice(x, DefaultRootWindow(x));
    auto matches = [&] {
        XImage* image = XGetImage(x, window, rect.x1, rect.y1, static_cast<unsigned>(rect.Width()),
                                  static_cast<unsigned>(rect.Height()), AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        bool same = true;
        for (int y = 0; y < rect.Height() && same; ++y) {
            for (int xx = 0; xx < rect.Width() && same; ++xx) {
                uint16_t r = 0, g = 0, b = 0;
                cube.Lookup(*picture.PixelAt(rect.x1 + xx, rect.y1 + y), &r, &g, &b);
                same = XGetPixel(image, xx, y) == screen.PixelFromRGB(r, g, b);
            }
        }
        XDestroyImage(image);
        return same;
    };
    // The viewer asks for the next update once it has read this one; the
    // picture is painted when its window is idle.
    ASSERT_TRUE(PumpUntil("FramebufferUpdateRequest (0,0,1024,768) incremental"));
    EXPECT_TRUE(ShowsWithin(matches));
}

TEST_F(ViewerUnderX, PointerAndKeysReachTheSharer)
{
    Open();
    struct Case {
        const char* what;
        std::function<void()> input;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"move", [&] { MoveTo(100, 50); }, {"PointerEvent 100,50 mask 0"}},
        {"left button", [&] { Click(1, true); Click(1, false); },
         {"PointerEvent 100,50 mask 1", "PointerEvent 100,50 mask 0"}},
        {"right button", [&] { Click(3, true); Click(3, false); },
         {"PointerEvent 100,50 mask 4", "PointerEvent 100,50 mask 0"}},
        {"one wheel notch up", [&] { Click(4, true); Click(4, false); },
         {"PointerEvent 100,50 mask 8", "PointerEvent 100,50 mask 0"}},
        {"one wheel notch down", [&] { Click(5, true); Click(5, false); },
         {"PointerEvent 100,50 mask 16", "PointerEvent 100,50 mask 0"}},
        {"Ctrl+C sends small c", [&] { Key(XK_Control_L, true); Key(XK_c, true); Key(XK_c, false); Key(XK_Control_L, false); },
         {"KeyEvent 65507 down", "KeyEvent 99 down", "KeyEvent 99 up", "KeyEvent 65507 up"}},
        {"Shift+a sends capital A, released as pressed",
         [&] { Key(XK_Shift_L, true); Key(XK_a, true); Key(XK_Shift_L, false); Key(XK_a, false); },
         {"KeyEvent 65505 down", "KeyEvent 65 down", "KeyEvent 65505 up", "KeyEvent 65 up"}},
        {"F8 opens the system menu and is never sent",
         [&] {
             Key(XK_F8, true);
             Key(XK_F8, false);
             const Window menu = WaitForMenu(MapNotify);
             EXPECT_NE(menu, 0u);
             // The click chooses the item under the pointer and closes the menu.
             Click(1, true);
             Click(1, false);
             EXPECT_EQ(WaitForMenu(DestroyNotify), menu);
             Key(XK_b, true);
             Key(XK_b, false);
         },
         {"KeyEvent 98 down", "KeyEvent 98 up"}},
        {"a dead key sends nothing",
         [&] {
             const KeyCode spare = XKeysymToKeycode(x, XK_F12);
             KeySym dead = XK_dead_acute;
             XChangeKeyboardMapping(x, spare, 1, &dead, 1);
             XSync(x, False);
             XTestFakeKeyEvent(x, spare, True, CurrentTime);
             XTestFakeKeyEvent(x, spare, False, CurrentTime);
             Key(XK_e, true);
             Key(XK_e, false);
         },
         {"KeyEvent 101 down", "KeyEvent 101 up"}},
        {"losing the focus releases held keys", [&] { Key(XK_Shift_L, true); XSetInputFocus(x, PointerRoot, RevertToNone, CurrentTime); XSync(x, False); },
         {"KeyEvent 65505 down", "KeyEvent 65505 up"}},
    };
    for (const Case& c : cases) {
        c.input();
        EXPECT_EQ(CallsUntil(c.calls.back()), c.calls) << c.what;
    }
    Key(XK_Shift_L, false);
}

TEST_F(ViewerUnderX, ScrollBarsMoveThePictureByLinesAndPages)
{
    Open();
    const int client = kScreenHeight - DisplayWindow::kScrollBarSize;
    struct Case {
        const char* what;
        int barY;  // where the vertical bar is clicked
        int clicks;
        const char* pointer;
    };
    const Case cases[] = {
        {"line down", client - 4, 1, "PointerEvent 100,55 mask 0"},
        {"page down", client - DisplayWindow::kScrollBarSize - 4, 1, "PointerEvent 100,105 mask 0"},
        {"line up", 4, 1, "PointerEvent 100,100 mask 0"},
        {"page down again", client - DisplayWindow::kScrollBarSize - 4, 1, "PointerEvent 100,150 mask 0"},
        {"never beyond frame size minus client size", client - 4, 20, "PointerEvent 100,234 mask 0"},
    };
    for (const Case& c : cases) {
        // Over the bar the pointer is outside the picture: nothing is sent.
        MoveTo(kScreenWidth - DisplayWindow::kScrollBarSize / 2, c.barY);
        for (int i = 0; i < c.clicks; ++i) {
            Click(1, true);
            Click(1, false);
        }
        MoveTo(100, 50);
        EXPECT_EQ(CallsUntil(c.pointer), std::vector<std::string>{c.pointer}) << c.what;
    }
}

TEST_F(ViewerUnderX, SmallFrameKeepsItsWindowSizeAndShowsCentredWhenMaximised)
{
    Open();
    XSelectInput(x, window, FocusChangeMask | StructureNotifyMask);
    auto waitForSize = [&](int width, int height) {
        XEvent event;
        while (NextEvent(x, event))
            if (event.type == ConfigureNotify && event.xconfigure.window == window &&
                event.xconfigure.width == width && event.xconfigure.height == height)
                return true;
        return false;
    };
    const std::vector<uint8_t> resize = Hex("00 00 0001  0000 0000 0280 01e0 ffffff21");  // 640 x 480
    display.ProcessMessage(1, const_cast<uint8_t*>(resize.data()), static_cast<unsigned long>(resize.size()));
    ASSERT_TRUE(waitForSize(640, 480));
    XWindowAttributes attributes;
    XGetWindowAttributes(x, window, &attributes);
    EXPECT_EQ(attributes.x, 80);  // centred on the screen
    EXPECT_EQ(attributes.y, 60);

    // Without a window manager the viewer itself undoes a larger size.
    XResizeWindow(x, window, 700, 500);
    XSync(x, False);
    ASSERT_TRUE(waitForSize(700, 500));
    ASSERT_TRUE(waitForSize(640, 480));

    // Maximize, the third item of the F8 menu: the window takes the screen.
    MoveTo(100, 50);
    Key(XK_F8, true);
    Key(XK_F8, false);
    ASSERT_NE(WaitForMenu(MapNotify), 0u);
    MoveTo(100, 50 + 20);
    Click(1, true);
    Click(1, false);
    ASSERT_TRUE(waitForSize(kScreenWidth, kScreenHeight));

    // A white square at the frame's corner shows at (80, 60), black round it.
    ColourCube cube(6, 6, 6);
    sharer.Writer()->WriteSetColourMapEntries(0, cube.Size(), cube);
    OwnedPixelFrame picture(PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0), 640, 480);
    const Rect square(0, 0, 16, 16);
    picture.FillRect(square, 215);
    SendUpdate(picture, square);
    const unsigned long white = White();
    ASSERT_TRUE(PumpUntil("FramebufferUpdateRequest (0,0,640,480) incremental"));
    EXPECT_TRUE(ShowsWithin([&] { return PixelAt(80, 60) == white && PixelAt(95, 75) == white; }));
    EXPECT_EQ(PixelAt(79, 60), 0u);
    EXPECT_EQ(PixelAt(80, 59), 0u);
    EXPECT_EQ(PixelAt(720, 540), 0u);
    EXPECT_EQ(PixelAt(5, 5), 0u);
}

TEST_F(ViewerUnderX, SharersCursorShapeIsDrawnAtThePointer)
{
    Open();
    ColourCube cube(6, 6, 6);
    sharer.Writer()->WriteSetColourMapEntries(0, cube.Size(), cube);
    PassToViewer();
    const unsigned long white = White();
    auto drawnAt = [&](int px, int py) {
        return PixelAt(px, py) == white && PixelAt(px + 3, py + 3) == white && PixelAt(px + 4, py) == 0;
    };

    // The pointer is in the frame before the shape comes: the shape shows
    // where the pointer is.
    MoveTo(150, 80);
    ASSERT_TRUE(PumpUntil("PointerEvent 150,80 mask 0"));
    // A white 4 x 4 shape with its hotspot at its top-left corner.
    std::vector<uint8_t> shape = Hex("00 00 0001  0000 0000 0004 0004 ffffff11");
    shape.insert(shape.end(), 16, 215);
    shape.insert(shape.end(), 4, 0xf0);
    display.ProcessMessage(1, shape.data(), static_cast<unsigned long>(shape.size()));
    ASSERT_TRUE(PumpUntil("FramebufferUpdateRequest (0,0,1024,768) incremental"));
    EXPECT_TRUE(ShowsWithin([&] { return drawnAt(150, 80); }));
    EXPECT_EQ(PixelAt(0, 0), 0u);

    // It follows the pointer, and the picture under it comes back.
    struct Case {
        int x, y;  // pointer
        int oldX, oldY;  // where the shape was before
    };
    const Case cases[] = {{200, 100, 150, 80}, {300, 120, 200, 100}};
    for (const Case& c : cases) {
        MoveTo(c.x, c.y);
        // The shape is drawn by the viewer alone, with nothing sent after it:
        // once the sharer has the pointer, the window is watched until it shows.
        ASSERT_TRUE(PumpUntil("PointerEvent " + std::to_string(c.x) + "," + std::to_string(c.y) + " mask 0"));
        EXPECT_TRUE(ShowsWithin([&] { return drawnAt(c.x, c.y) && PixelAt(c.oldX, c.oldY) == 0; }))
            << c.x << "," << c.y;
    }
}

// On a colour-mapped screen the window has a colour map of its own, whose
// entries the sharer's colour map sets.
class ViewerOnColourMappedScreen : public ViewerUnderX {
protected:
    ViewerOnColourMappedScreen() { xvfb8 = std::make_unique<XvfbServer>(kScreenWidth, kScreenHeight, 8); }
    void SetUp() override
    {
        x = xvfb8->Connection();
        ViewerUnderX::SetUp();
    }
    std::unique_ptr<XvfbServer> xvfb8;
};

TEST_F(ViewerOnColourMappedScreen, SharersColourMapGoesIntoTheWindowsOwnColourMap)
{
    Open();
    XWindowAttributes attributes;
    XGetWindowAttributes(x, window, &attributes);
    ASSERT_EQ(attributes.visual->c_class, PseudoColor);
    EXPECT_NE(attributes.colormap, DefaultColormap(x, DefaultScreen(x)));

    ColourCube cube(6, 6, 6);
    sharer.Writer()->WriteSetColourMapEntries(0, cube.Size(), cube);
    const Rect square(0, 0, 8, 8);
    OwnedPixelFrame picture(PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0), 1024, 768);
    picture.FillRect(square, 100);
    SendUpdate(picture, square);
    uint16_t red = 0, green = 0, blue = 0;
    cube.Lookup(100, &red, &green, &blue);
    auto shown = [&] {
        XColor colour{};
        colour.pixel = PixelAt(4, 4);
        XQueryColor(x, attributes.colormap, &colour);
        return colour.red == red && colour.green == green && colour.blue == blue;
    };
    ASSERT_TRUE(PumpUntil("FramebufferUpdateRequest (0,0,1024,768) incremental"));
    EXPECT_TRUE(ShowsWithin(shown));
}

// The end of the viewer, by the engine's Stop and by bad messages of the
// sharer: each ends the viewer thread and logs the main display thread's end.
// The log opens once per process, so each case runs in a new process of its
// own; the process that started it only takes its outcome.
class ViewerEnd : public ViewerUnderX {
protected:
    void SetUp() override
    {
        ranElsewhere = testsupport::RanInAFreshProcess();
        if (ranElsewhere) return;
        ViewerUnderX::SetUp();
        ASSERT_TRUE(StartLogging(path.c_str()));
    }

    bool LogHas(const std::string& text)
    {
        StopLogging();
        std::ifstream file(path);
        std::stringstream content;
        content << file.rdbuf();
        return content.str().find(text) != std::string::npos;
    }

    bool ranElsewhere = false;
    testsupport::TempDir dir;
    std::filesystem::path path = dir / "glimra.log";
};

TEST_F(ViewerEnd, StopEndsTheViewer)
{
    if (ranElsewhere) return;
    Open();
    display.Stop();
    EXPECT_TRUE(display.WaitClosed());
    EXPECT_TRUE(LogHas("Main display thread stopped."));
}

TEST_F(ViewerEnd, RectangleBeyondTheFrameEndsTheViewer)
{
    if (ranElsewhere) return;
    Open();
    const std::vector<uint8_t> bytes = Hex("00 00 0001  03f0 0000 0011 0010 00000010");
    display.ProcessMessage(1, const_cast<uint8_t*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    EXPECT_TRUE(display.WaitClosed());
    EXPECT_TRUE(LogHas("Main display thread stopped."));
}

TEST_F(ViewerEnd, ColourMapBeyond256EntriesEndsTheViewer)
{
    if (ranElsewhere) return;
    Open();
    std::vector<uint8_t> bytes = Hex("01 00 00fa 000a");
    bytes.resize(bytes.size() + 10 * 6, 0x80);
    display.ProcessMessage(1, bytes.data(), static_cast<unsigned long>(bytes.size()));
    EXPECT_TRUE(display.WaitClosed());
    EXPECT_TRUE(LogHas("Main display thread stopped."));
}

// A viewer that cannot open its window (here: no X server) ends like any
// other: its main display thread ends, and with it the viewer thread,
// although nobody stopped it.
TEST_F(ViewerEnd, ViewerWithoutAnXServerEndsItsThreadAndTheViewerThread)
{
    if (ranElsewhere) return;
    setenv("DISPLAY", "nowhere.invalid:99", 1);
    ASSERT_TRUE(RegisterDisplayInterface(&display));
    ASSERT_TRUE(display.Start());
    EXPECT_TRUE(display.WaitClosed());
    EXPECT_TRUE(LogHas("Main display thread stopped."));
}

}  // namespace

}  // namespace glimra
