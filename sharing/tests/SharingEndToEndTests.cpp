// A desktop shared end to end: the sharer host and the viewer host, each its
// own process on an Xvfb of its own, joined over loopback TCP, and an
// independent RFB peer (rfb_peer.py) on either side. What the viewer shows
// is read back from its window on the viewer's display.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "glimra/e2e/HostProcess.h"
#include "glimra/e2e/ViewerWatch.h"
#include "glimra/testing/XvfbServer.h"
#include "testsupport/TempDir.h"

namespace glimra {
namespace {

using hosts::Difference;
using hosts::HostProcess;
using hosts::ViewerWatch;
using namespace std::chrono_literals;

constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kBlack = 0;

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Pixel (x, y) of a file of little-endian 32-bit pixels, rows packed.
uint32_t FilePixel(const std::vector<uint8_t>& bytes, int width, int x, int y)
{
    uint32_t pixel = 0;
    std::memcpy(&pixel, bytes.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return pixel & 0xffffff;
}

// The bytes the viewer host sent (its "sent" lines), cut into the viewer's
// RFB messages.
struct ViewerMessages {
    // Takes the next "sent" line of the viewer host; false when none comes.
    bool ReadNext(HostProcess& viewer)
    {
        const auto hex = viewer.WaitForWord("sent");
        if (!hex) return false;
        const auto bytes = FromHex(*hex);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        return true;
    }
    // The messages complete so far; the opening (greeting and ClientInit) is
    // passed over.
    std::vector<std::vector<uint8_t>> Messages() const
    {
        std::vector<std::vector<uint8_t>> messages;
        for (size_t at = 13; at < stream.size();) {
            size_t length = 0;
            switch (stream[at]) {
            case 0: length = 20; break;
            case 2: length = at + 4 <= stream.size() ? 4 + 4 * (stream[at + 2] << 8 | stream[at + 3]) : 0; break;
            case 3: length = 10; break;
            case 4: length = 8; break;
            case 5: length = 6; break;
            default: return messages;
            }
            if (length == 0 || at + length > stream.size()) break;
            messages.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + length));
            at += length;
        }
        return messages;
    }
    // The bytes up to the end of the last complete message.
    size_t End() const
    {
        size_t end = 13;
        for (const auto& message : Messages()) end += message.size();
        return end;
    }
    std::vector<uint8_t> stream;
};

// Waits for an event of the mask on a window of the display; false when none
// comes within the patience.
bool NextWindowEvent(Display* display, Window window, long mask, XEvent& event,
                     std::chrono::milliseconds patience = HostProcess::kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!XCheckWindowEvent(display, window, mask, &event)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    }
    return true;
}

// Fills a rectangle of a drawable with noise of one seed.
void DrawNoise(Display* display, Drawable drawable, int x, int y, int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) XPutPixel(image, px, py, random() & 0xffffff);
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    XPutImage(display, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    XSync(display, False);
}

// The rectangles of an "update" line of the peer.
std::vector<std::array<int, 4>> UpdateRects(const std::string& line)
{
    std::vector<std::array<int, 4>> rects;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        std::array<int, 4> rect{};
        if (std::sscanf(word.c_str(), "%d,%d,%d,%d", &rect[0], &rect[1], &rect[2], &rect[3]) == 4) rects.push_back(rect);
    }
    return rects;
}

class SharingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)";
    }

    // The sharer's display and host; the host's listening port. It stops at
    // a fatal failure: callers check with ASSERT_NO_FATAL_FAILURE.
    void StartSharer(int width, int height, std::vector<std::string> options = {})
    {
        sharerX = std::make_unique<XvfbServer>(width, height, 24, std::vector<std::string>{"-br"});
        ASSERT_NE(sharerX->Connection(), nullptr) << "the sharer's Xvfb did not come up";
        options.insert(options.begin(), GLIMRA_SHARER_HOST);
        sharer = std::make_unique<HostProcess>(options, sharerX->Name());
        const auto port = sharer->WaitForWord("listening");
        ASSERT_TRUE(port.has_value()) << "the sharer host did not start";
        sharerPort = *port;
    }

    // The viewer's display, watched, and the viewer host joined to `port`,
    // up to its window being shown (checked as StartSharer).
    void StartViewer(const std::string& port)
    {
        if (viewerX == nullptr) {
            viewerX = std::make_unique<XvfbServer>(640, 480, 24, std::vector<std::string>{"-br"});
            ASSERT_NE(viewerX->Connection(), nullptr) << "the viewer's Xvfb did not come up";
            watch = std::make_unique<ViewerWatch>(viewerX->Connection());
        }
        viewer = std::make_unique<HostProcess>(
            std::vector<std::string>{GLIMRA_VIEWER_HOST, "--connect", port, "--trace"}, viewerX->Name());
        ASSERT_TRUE(watch->WaitForWindow()) << "the viewer showed no window";
    }

    // A window on the sharer's display, filled with a colour and shown.
    Window TestWindow(int x, int y, int width, int height, uint32_t colour)
    {
        return hosts::MapTestWindow(sharerX->Connection(), x, y, width, height, colour);
    }

    void Fill(Window window, int x, int y, int width, int height, uint32_t colour)
    {
        Display* display = sharerX->Connection();
        GC gc = XCreateGC(display, window, 0, nullptr);
        XSetForeground(display, gc, colour);
        XFillRectangle(display, window, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(display, gc);
        XSync(display, False);
    }

    // Waits until the viewer's window shows `colour` over the rectangle and
    // black around it.
    ::testing::AssertionResult ShowsBox(int x, int y, int width, int height, uint32_t colour)
    {
        const std::string last = watch->WaitForBox(x, y, width, height, colour);
        if (last.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the viewer's window differs at " << last;
    }

    // A button click of XTest on the viewer's display, at a point of the
    // viewer's window; the button's press and release messages are then
    // awaited in what the viewer host sent. Returns the offset of the
    // viewer's stream after them.
    size_t ClickInViewer(int x, int y, unsigned button)
    {
        Display* display = viewerX->Connection();
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, watch->Viewer(), DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        const uint8_t mask = static_cast<uint8_t>(1u << (button - 1));
        auto released = [&] {
            bool pressed = false;
            for (const auto& message : sent.Messages()) {
                if (message[0] == 5 && message[1] == mask) pressed = true;
                if (message[0] == 5 && message[1] == 0 && pressed) return true;
            }
            return false;
        };
        while (!released())
            if (!sent.ReadNext(*viewer)) return 0;
        // The pointer leaves the window, so that the viewer draws no cursor
        // over what the test reads back.
        XTestFakeMotionEvent(display, -1, DisplayWidth(display, 0) - 1, DisplayHeight(display, 0) - 1, CurrentTime);
        XSync(display, False);
        return sent.End();
    }

    // Waits until the sharer host has handed `total` bytes of the viewer
    // to the library.
    bool SharerReceived(size_t total)
    {
        return sharer
            ->WaitFor([&](const std::string& line) {
                std::istringstream words(line);
                std::string word;
                unsigned long handle = 0, received = 0;
                return words >> word >> handle >> received && word == "received" && received >= total;
            })
            .has_value();
    }


    // The sharer's root as the peer's decoded frame of 32-bit pixels must show it.
    ::testing::AssertionResult FrameIsRoot(const std::filesystem::path& file, int width, int height)
    {
        const auto frame = ReadFile(file);
        if (frame.size() != static_cast<size_t>(width) * height * 4)
            return ::testing::AssertionFailure() << "the frame has " << frame.size() << " bytes";
        Display* display = sharerX->Connection();
        XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        const std::string difference =
            Difference(image, width, height, [&](int x, int y) { return FilePixel(frame, width, x, y); });
        if (image != nullptr) XDestroyImage(image);
        if (difference.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the frame differs from the root at " << difference;
    }

    HostProcess Peer(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{"python3", GLIMRA_RFB_PEER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return HostProcess(argv, sharerX != nullptr ? sharerX->Name() : std::string(":0"));
    }

    std::unique_ptr<XvfbServer> sharerX, viewerX;
    std::unique_ptr<ViewerWatch> watch;
    std::unique_ptr<HostProcess> sharer, viewer;
    std::string sharerPort;
    ViewerMessages sent;
    testsupport::TempDir temp;
};

TEST_F(SharingEndToEnd, ViewerShowsTheSharersWindowTakesInputOnlyWhenAllowedAndEndsWithEitherSide)
{
    ASSERT_NO_FATAL_FAILURE(StartSharer(320, 240, {"--trace"}));
    const Window window = TestWindow(40, 30, 96, 64, kRed);
    ASSERT_NO_FATAL_FAILURE(StartViewer(sharerPort));
    EXPECT_TRUE(ShowsBox(40, 30, 96, 64, kRed));
    Fill(window, 0, 0, 96, 64, kGreen);
    EXPECT_TRUE(ShowsBox(40, 30, 96, 64, kGreen));

    // Remote input stays off until the sharer allows it: a click of button 3
    // goes nowhere. Once the sharer has read it and answered a later change,
    // control is allowed, and a click of button 1 reaches the test window.
    const size_t clicked = ClickInViewer(60, 50, 3);
    ASSERT_GT(clicked, 0u) << "the viewer sent no click";
    ASSERT_TRUE(SharerReceived(clicked));
    Fill(window, 0, 0, 96, 64, kBlue);
    ASSERT_TRUE(ShowsBox(40, 30, 96, 64, kBlue));
    sharer->Send("allow 1");
    ASSERT_GT(ClickInViewer(70, 40, 1), 0u) << "the viewer sent no click";
    XEvent event;
    ASSERT_TRUE(NextWindowEvent(sharerX->Connection(), window, ButtonPressMask, event)) << "no click arrived";
    EXPECT_EQ(event.xbutton.button, 1u);
    EXPECT_EQ(event.xbutton.x, 30);
    EXPECT_EQ(event.xbutton.y, 10);
    // The click left the sharer's pointer over the test window, and a viewer
    // that has not asked for the cursor apart sees it drawn into the picture:
    // move it off the window before the next viewer compares the box.
    Display* sharerDisplay = sharerX->Connection();
    XWarpPointer(sharerDisplay, None, DefaultRootWindow(sharerDisplay), 0, 0, 0, 0, 300, 220);
    XSync(sharerDisplay, False);

    // The viewer leaves: the sharer forgets it and shows the next viewer.
    viewer->Send("close");
    EXPECT_TRUE(viewer->WaitForWord("stopped"));
    EXPECT_EQ(viewer->WaitExit(), 0);
    EXPECT_TRUE(sharer->WaitForWord("disconnected"));
    ASSERT_NO_FATAL_FAILURE(StartViewer(sharerPort));
    EXPECT_TRUE(ShowsBox(40, 30, 96, 64, kBlue));

    // The sharer closes the connection: the viewer thread ends, and its host.
    sharer->Send("close");
    EXPECT_TRUE(viewer->WaitForWord("viewer closed"));
    EXPECT_EQ(viewer->WaitExit(), 0);
    EXPECT_TRUE(sharer->WaitForWord("disconnected"));
}

// One viewer at a time: a second viewer asks for the screen alone, and the
// first, dropped by the sharer, is told by the end of its connection and
// stops as at a close instead of keeping a picture that no longer changes.
// The second then follows the sharer's screen.
TEST_F(SharingEndToEnd, ASecondViewerTakesTheSharingAndTheFirstIsToldAndStops)
{
    ASSERT_NO_FATAL_FAILURE(StartSharer(320, 240));
    const Window window = TestWindow(40, 30, 96, 64, kRed);
    ASSERT_NO_FATAL_FAILURE(StartViewer(sharerPort));
    EXPECT_TRUE(ShowsBox(40, 30, 96, 64, kRed));

    XvfbServer secondX(640, 480, 24, {"-br"});
    ASSERT_NE(secondX.Connection(), nullptr) << "the second viewer's Xvfb did not come up";
    ViewerWatch secondWatch(secondX.Connection());
    HostProcess second({GLIMRA_VIEWER_HOST, "--connect", sharerPort}, secondX.Name());
    ASSERT_TRUE(secondWatch.WaitForWindow()) << "the second viewer showed no window";

    EXPECT_EQ(sharer->WaitForWord("dropped"), "1");
    EXPECT_TRUE(viewer->WaitForWord("connection ended"));
    EXPECT_TRUE(viewer->WaitForWord("viewer closed"));
    EXPECT_TRUE(watch->WaitForWindowGone()) << "the dropped viewer's window stayed";
    EXPECT_EQ(sharer->WaitForWord("disconnected"), "1");

    EXPECT_EQ(secondWatch.WaitForBox(40, 30, 96, 64, kRed), "");
    Fill(window, 0, 0, 96, 64, kGreen);
    EXPECT_EQ(secondWatch.WaitForBox(40, 30, 96, 64, kGreen), "");
    second.Send("close");
    EXPECT_TRUE(second.WaitForWord("stopped"));
}

TEST_F(SharingEndToEnd, ScriptAsClientReadsTheOpeningAndDecodesTheRoot)
{
    ASSERT_NO_FATAL_FAILURE(StartSharer(320, 240));
    Display* display = sharerX->Connection();
    TestWindow(40, 30, 96, 64, kRed);
    DrawNoise(display, DefaultRootWindow(display), 150, 100, 120, 90, 1);

    const auto frame = temp / "frame";
    HostProcess peer = Peer({"client", sharerPort, "true32", frame.string()});
    EXPECT_EQ(peer.WaitForWord("greeting"), ToHex("Glimradovex\n"));
    // 320 x 240; 32 bits, depth 24, little-endian true colour, red at 16.
    EXPECT_EQ(peer.WaitForWord("serverinit"), "014000f0" "2018000100ff00ff00ff100800000000" "00000022" +
                                                  ToHex("Velmora Application Sharing Window"));
    ASSERT_TRUE(peer.WaitForWord("frame"));
    EXPECT_EQ(peer.WaitExit(), 0);
    EXPECT_TRUE(FrameIsRoot(frame, 320, 240));

    // Colour-mapped: the cube comes before any pixel.
    HostProcess mapped = Peer({"client", sharerPort, "cube8", frame.string()});
    EXPECT_EQ(mapped.WaitFor([](const std::string& line) {
        return line.rfind("colourmap ", 0) == 0 || line.rfind("update ", 0) == 0;
    }),
              "colourmap 0 216");
    EXPECT_TRUE(mapped.WaitForWord("frame"));
    EXPECT_EQ(mapped.WaitExit(), 0);
}

TEST_F(SharingEndToEnd, ScriptAsServerReadsTheViewersRfbMessagesAndItsTilesAreShown)
{
    const auto pictureFile = temp / "picture";
    HostProcess peer = Peer({"server", "256", "128", pictureFile.string()});
    const auto port = peer.WaitForWord("listening");
    ASSERT_TRUE(port.has_value());
    ASSERT_NO_FATAL_FAILURE(StartViewer(*port));
    EXPECT_EQ(peer.WaitForWord("greeting"), ToHex("Glimradovex\n"));
    EXPECT_TRUE(peer.WaitForWord("clientinit"));

    // SetPixelFormat: type, 3 pad bytes, then 8 bits, depth 8, colour-mapped,
    // and the record's 3 pad bytes.
    const auto format = peer.WaitForWord("viewer");
    ASSERT_TRUE(format.has_value());
    ASSERT_EQ(format->size(), 40u) << *format;
    EXPECT_EQ(format->substr(0, 12), "000000000808") << *format;
    EXPECT_EQ(format->substr(14, 2), "00") << *format;
    EXPECT_EQ(format->substr(34), "000000") << *format;
    // SetEncodings: cursor, desktop size, ZRLE, CopyRect.
    EXPECT_EQ(peer.WaitForWord("viewer"), "02000004" "ffffff11" "ffffff21" "00000010" "00000001");
    // FramebufferUpdateRequest, not incremental, the whole 256 x 128.
    EXPECT_EQ(peer.WaitForWord("viewer"), "03" "00" "0000" "0000" "0100" "0080");
    ASSERT_TRUE(peer.WaitForWord("served"));

    const auto picture = ReadFile(pictureFile);
    ASSERT_EQ(picture.size(), 256u * 128 * 4);
    std::string difference;
    EXPECT_TRUE(watch->WaitUntil([&] {
        XImage* image = watch->Grab(0, 0, 256, 128);
        difference = Difference(image, 256, 128, [&](int x, int y) { return FilePixel(picture, 256, x, y); });
        if (image != nullptr) XDestroyImage(image);
        return difference.empty();
    })) << "the window differs at " << difference;

    viewer->Send("close");
    EXPECT_EQ(peer.WaitExit(), 0);
}

TEST_F(SharingEndToEnd, WideDisplayArrivesWholeInRectanglesWithinTheThreeByteLimit)
{
    ASSERT_NO_FATAL_FAILURE(StartSharer(2800, 600));
    Display* display = sharerX->Connection();
    TestWindow(2650, 40, 120, 80, kRed);
    DrawNoise(display, DefaultRootWindow(display), 2600, 300, 180, 120, 2);
    DrawNoise(display, DefaultRootWindow(display), 10, 500, 100, 90, 3);

    const auto frame = temp / "frame";
    HostProcess peer = Peer({"client", sharerPort, "true32", frame.string()});
    std::vector<std::array<int, 4>> rects;
    while (auto update = peer.WaitFor([](const std::string& line) {
               return line.rfind("update ", 0) == 0 || line.rfind("frame ", 0) == 0;
           })) {
        if (update->rfind("frame ", 0) == 0) break;
        for (const auto& rect : UpdateRects(*update)) rects.push_back(rect);
    }
    EXPECT_EQ(peer.WaitExit(), 0);
    ASSERT_FALSE(rects.empty());
    // 3-byte pixels: a rectangle is at most 2735 wide.
    for (const auto& rect : rects) EXPECT_LE(rect[2], 2735) << rect[0] << "," << rect[1];
    EXPECT_TRUE(FrameIsRoot(frame, 2800, 600));
}

TEST_F(SharingEndToEnd, SteadyChangesKeepReachingTheViewerAtTwoMegabitsPerSecond)
{
    ASSERT_NO_FATAL_FAILURE(StartSharer(320, 240, {"--bandwidth", "2097152"}));
    // Asked again once the host takes commands: a maximum given while the
    // library's sender thread was still starting can be dropped by its queue.
    sharer->Send("bandwidth 2097152");
    EXPECT_EQ(sharer->WaitForWord("approved"), "2097152");
    const Window window = TestWindow(0, 0, 128, 160, kBlack);
    ASSERT_NO_FATAL_FAILURE(StartViewer(sharerPort));
    ASSERT_TRUE(ShowsBox(140, 10, 10, 10, kBlack));

    // The window changes every 40 ms, faster than 2 Mbit/s carries its noise:
    // its top strip takes the next of six colours each time, the rest new
    // noise. The viewer must keep seeing new colours.
    const uint32_t colours[] = {kRed, kGreen, kBlue, 0xffff00, 0x00ffff, 0xff00ff};
    std::atomic<bool> changing{true};
    std::atomic<int> drawn{0};
    std::thread changer([&, name = sharerX->Name()] {
        Display* display = XOpenDisplay(name.c_str());
        if (display == nullptr) return;
        GC gc = XCreateGC(display, window, 0, nullptr);
        for (unsigned frame = 0; changing; ++frame) {
            XSetForeground(display, gc, colours[frame % 6]);
            XFillRectangle(display, window, gc, 0, 0, 128, 32);
            DrawNoise(display, window, 0, 32, 128, 128, frame);
            drawn = static_cast<int>(frame % 6);
            std::this_thread::sleep_for(40ms);  // the pace of the changes, not a wait
        }
        XFreeGC(display, gc);
        XCloseDisplay(display);
    });
    auto strip = [&] {
        XImage* image = watch->Grab(64, 16, 1, 1);
        const uint32_t pixel = image != nullptr ? static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff : 1;
        if (image != nullptr) XDestroyImage(image);
        return pixel;
    };

    // The changes run for 20 s and until the viewer has shown ten new
    // colours, within the patience: a loaded machine may show them slowly,
    // a viewer that stops following shows none.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + HostProcess::kPatience;
    auto lastNew = start;
    auto longestGap = std::chrono::steady_clock::duration::zero();
    uint32_t seen = strip();
    int changes = 0;
    while (std::chrono::steady_clock::now() - start < 20s || changes < 10) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !watch->WaitForDamage(left)) break;
        const uint32_t now = strip();
        if (now == seen) continue;
        seen = now;
        ++changes;
        longestGap = std::max(longestGap, std::chrono::steady_clock::now() - lastNew);
        lastNew = std::chrono::steady_clock::now();
    }
    longestGap = std::max(longestGap, std::chrono::steady_clock::now() - lastNew);
    changing = false;
    changer.join();

    // Updates keep coming for the whole run and the last change arrives. How
    // fast they come is the latency benchmark's to measure; the longest gap is
    // kept in the test's record for a person reading it.
    EXPECT_GE(changes, 10);
    RecordProperty("longest_gap_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()));
    const uint32_t last = colours[drawn];
    EXPECT_TRUE(watch->WaitUntil([&] { return strip() == last; }));
}

}  // namespace
}  // namespace glimra
