// The shared desktop on an Xvfb of the test's own, end to end through the
// library's interface and threads: a viewer on the test thread reads what the
// sharer sends as the engine would hand it over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

#include "InterfaceDoubles.h"
#include "ServerDoubles.h"
#include "glimra/capture/SystemVersion.h"
#include "glimra/pixels/XResources.h"
#include "glimra/protocol/ClientMessageWriter.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/testing/XvfbServer.h"
#include "glimra/server/SharedDesktop.h"
#include "glimra/server/SharerConnection.h"
#include "glimra/server/SharingServer.h"
#include "glimra/threads/SharerWork.h"
#include "platform/msgloop/MessageLoop.h"
#include "testbed/common/Patience.h"

// After the tests' headers: its macros clash with their names.
#include <X11/Xlib.h>

namespace glimra {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;

// The colour of a 32-bit pixel, without its pad byte.
uint32_t Rgb(const PixelFrame& frame, int x, int y)
{
    uint32_t pixel;
    std::memcpy(&pixel, frame.PixelAt(x, y), 4);
    return pixel & 0xffffff;
}

// The engine's side of one viewer: what the sharer transmits is queued for
// the viewer, whose reads wait for it (at most the patience); what the viewer sends
// goes into the sharing as arriving bytes.
class ViewerPipe : public StreamTransport {
public:
    explicit ViewerPipe(CaptureInterface& capture) : capture_(capture) {}
    void Push(const void* data, unsigned long length)
    {
        std::lock_guard guard(lock_);
        const auto* bytes = static_cast<const uint8_t*>(data);
        queue_.insert(queue_.end(), bytes, bytes + length);
        arrived_.notify_all();
    }
    long Receive(unsigned long, void* buffer, unsigned long length, bool wait) override
    {
        std::unique_lock guard(lock_);
        if (wait) arrived_.wait_for(guard, testbed::Patience, [&] { return !queue_.empty(); });
        const size_t count = std::min<size_t>(length, queue_.size());
        std::copy_n(queue_.begin(), count, static_cast<uint8_t*>(buffer));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(count));
        return static_cast<long>(count);
    }
    long Send(unsigned long, const void* data, unsigned long length) override
    {
        capture_.ProcessMessage(handle, const_cast<void*>(data), length);
        return static_cast<long>(length);
    }
    unsigned long NumOfBytesToReceive(unsigned long) override
    {
        std::lock_guard guard(lock_);
        return static_cast<unsigned long>(queue_.size());
    }
    unsigned long handle = 0;

private:
    CaptureInterface& capture_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<uint8_t> queue_;
};

class PipedCapture : public TestCapture {
public:
    long TransmitData(unsigned long handle, const void* data, unsigned long length) override
    {
        pipe.Push(data, length);
        return TestCapture::TransmitData(handle, data, length);
    }
    ViewerPipe pipe{*this};
};

// A sharing of the Xvfb's screen with one viewer connected through ServerInit.
struct ScreenSharing {
    ScreenSharing()
    {
        capture.AllowContrl(true);
        capture.Start();
        EXPECT_TRUE(TestCapture::WaitForSender());
        capture.SetMaxBandwidth(100000000);
        capture.pipe.handle = capture.RegisterCaptureConnection();
        viewer.Initialise(1);
        viewer.ProcessNextMessage();  // greeting; ClientInit goes out
        viewer.ProcessNextMessage();  // ServerInit
    }
    ~ScreenSharing() { capture.Stop(); }

    // Reads messages up to the end of the next framebuffer update.
    void ReadUpdate()
    {
        const auto ends = [this] { return std::count(viewer.calls.begin(), viewer.calls.end(), "FramebufferUpdateEnd"); };
        const auto before = ends();
        while (ends() == before) viewer.ProcessNextMessage();
    }
    uint32_t ViewerPixel(int x, int y) const
{ return Rgb(viewer.frame, x, y); }

    PipedCapture capture;
    DecodingViewer viewer{capture.pipe, true};
};

class SharedScreen : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)";
        UseHooksFlag() = GetParam();
    }
    void TearDown() override { UseHooksFlag() = true; }
};

TEST_P(SharedScreen, ViewerSeesTheRootDrawingAndMovesThePointer)
{
    XvfbServer xvfb(kWidth, kHeight, 24);
    ASSERT_NE(xvfb.Connection(), nullptr) << "Xvfb did not come up";
    Display* display = xvfb.Connection();
    const Window root = DefaultRootWindow(display);

    ScreenSharing sharing;
    DecodingViewer& viewer = sharing.viewer;
    ASSERT_EQ(viewer.GetState(), ViewerConnection::kNormal);
    EXPECT_EQ(viewer.Params().width, kWidth);
    EXPECT_EQ(viewer.Params().height, kHeight);
    EXPECT_EQ(Describe(viewer.Params().pixelFormat), Describe(PixelFormat::FromDevice(display, root)));

    viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, kWidth, kHeight), false);
    sharing.ReadUpdate();

    GC gc = XCreateGC(display, root, 0, nullptr);
    XSetForeground(display, gc, 0xff0000);
    XFillRectangle(display, root, gc, 40, 30, 20, 10);
    XFreeGC(display, gc);
    XSync(display, False);
    // Each update answers one request; the rectangle comes with one of the
    // next few, as the hooks or the stripe poll find it.
    const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
    while (sharing.ViewerPixel(45, 35) != 0xff0000 && std::chrono::steady_clock::now() < deadline) {
        viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, kWidth, kHeight), true);
        sharing.ReadUpdate();
    }
    EXPECT_EQ(sharing.ViewerPixel(45, 35), 0xff0000u);
    EXPECT_EQ(sharing.ViewerPixel(39, 35), sharing.ViewerPixel(0, 0));

    viewer.Writer()->WritePointerEvent(30, 40, 0);
    viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, 8, 8), false);
    sharing.ReadUpdate();
    Window rootReturn, child;
    int x = -1, y = -1, winX, winY;
    unsigned mask;
    XQueryPointer(display, root, &rootReturn, &child, &x, &y, &winX, &winY, &mask);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);

    // A position at the frame's width lies outside the frame; the viewer's
    // writer keeps its positions inside, so the bytes are made by hand.
    std::vector<uint8_t> outside = Hex("05 00 00a0 000a");
    sharing.capture.ProcessMessage(sharing.capture.pipe.handle, outside.data(), 6);
    viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, 8, 8), false);
    sharing.ReadUpdate();
    XQueryPointer(display, root, &rootReturn, &child, &x, &y, &winX, &winY, &mask);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

// A server that records the bounds of the changes the desktop moves into it.
class RecordingServer : public SharingServer {
public:
    using SharingServer::SharingServer;
    void AddChanged(const Region& region) override
    {
        changes.push_back(region.GetBoundingRect());
        SharingServer::AddChanged(region);
    }
    std::vector<Rect> changes;
};

// The real desktop and the server on the test thread, whose message loop the
// test runs; one viewer over memory.
struct DesktopRig {
    explicit DesktopRig(bool hooks)
    {
        UseHooksFlag() = hooks;
        transport.Link(1, side, 1);
        side.Link(1, transport, 1);
        EXPECT_TRUE(server.AddConnection(1));
        viewer.Initialise(1);
        viewer.ProcessNextMessage();
        server.ProcessConnection(1, false);
        viewer.Drain();
        std::vector<int32_t> encodings = {kEncodingCursor, kEncodingDesktopSize, kEncodingZrle};
        viewer.Writer()->WriteSetEncodings(3, encodings.data());
        viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, kWidth, kHeight), false);
        server.ProcessConnection(1, false);
        viewer.Drain();
        viewer.calls.clear();
    }
    ~DesktopRig() { UseHooksFlag() = true; }

    // Runs the loop until `done` holds (at most the patience).
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
        platform::msgloop::Message message;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!platform::msgloop::GetMessage(message)) return false;
            platform::msgloop::DispatchMessage(message);
            viewer.Drain();
        }
        return true;
    }
    // Keeps one update request outstanding until `done` holds.
    bool RunUpdatesUntil(const std::function<bool()>& done)
    {
        return RunUntil([&] {
            if (done()) return true;
            if (Updated() || server.Connections().front()->Requested().IsEmpty()) {
                viewer.calls.clear();
                viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, kWidth, kHeight), true);
                server.ProcessConnection(1, false);
            }
            return false;
        });
    }
    uint32_t ViewerPixel(int x, int y) const
{ return Rgb(viewer.frame, x, y); }
    bool Updated() const
    {
        return std::count(viewer.calls.begin(), viewer.calls.end(), "FramebufferUpdateEnd") > 0;
    }

    MemoryTransport transport, side;
    SharedDesktop desktop;
    RecordingServer server{transport, desktop, kDefaultName};
    DecodingViewer viewer{side, true};
};

TEST_P(SharedScreen, DesktopEdgeCases)
{
    XvfbServer xvfb(kWidth, kHeight, 24);
    ASSERT_NE(xvfb.Connection(), nullptr) << "Xvfb did not come up";
    Display* display = xvfb.Connection();
    const Window root = DefaultRootWindow(display);
    const auto fill = [&](int x, int y, unsigned long pixel) {
        GC gc = XCreateGC(display, root, 0, nullptr);
        XSetForeground(display, gc, pixel);
        XFillRectangle(display, root, gc, x, y, 10, 10);
        XFreeGC(display, gc);
        XSync(display, False);
    };
    struct Case {
        const char* name;
        std::function<void(DesktopRig&)> run;
    };
    const Case cases[] = {
        {"a display-mode change that keeps size and format makes no new frame and sends nothing",
         [](DesktopRig& rig) {
             PixelFrame* frame = rig.server.Frame();
             rig.desktop.DisplayChanged(0);
             rig.desktop.DisplayChanged(2);
             EXPECT_EQ(rig.server.Frame(), frame);
             rig.viewer.Drain();
             EXPECT_THAT(rig.viewer.calls, ::testing::IsEmpty());
         }},
        {"changes made while no viewer asks wait in the desktop and reach the first request",
         [&](DesktopRig& rig) {
             fill(20, 20, 0x00ff00);
             // Let the hooks or polls run a while with no request outstanding.
             int ticks = 0;
             rig.RunUntil([&] { return ++ticks > 30; });
             EXPECT_FALSE(rig.Updated());
             // Without hooks the stripe poll, which runs only for a waiting
             // viewer, finds the change over the next updates.
             EXPECT_TRUE(rig.RunUpdatesUntil([&] { return rig.ViewerPixel(25, 25) == 0x00ff00u; }));
         }},
        {"a cursor that moves without changing its shape sends only its position",
         [&](DesktopRig& rig) {
             // The first tick for a waiting viewer brings the cursor's shape.
             ASSERT_TRUE(rig.RunUpdatesUntil([&] {
                 return std::any_of(rig.viewer.calls.begin(), rig.viewer.calls.end(),
                                    [](const std::string& call) { return call.rfind("SetCursor", 0) == 0; });
             }));
             rig.viewer.calls.clear();
             rig.viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, kWidth, kHeight), true);
             rig.server.ProcessConnection(1, false);
             XWarpPointer(display, None, root, 0, 0, 0, 0, 70, 60);
             XSync(display, False);
             // The screen's own cursor drawing can reach the hooks first and
             // take the outstanding request with an update of its own, so the
             // viewer asks again after each update, as a real one does.
             const auto noShape = [&] {
                 for (const std::string& call : rig.viewer.calls) EXPECT_NE(call.rfind("SetCursor", 0), 0u) << call;
             };
             ASSERT_TRUE(rig.RunUpdatesUntil([&] {
                 noShape();
                 return rig.server.CursorPos() == Point(70, 60);
             }));
             rig.viewer.Drain();
             noShape();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopRig rig(GetParam());
        c.run(rig);
    }
}

TEST(SharedDesktop, StripesOfTwoRowsCoverAHundredRowsInFiftyTicksThenStartAgain)
{
    if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)";
    XvfbServer xvfb(kWidth, kHeight, 24);
    ASSERT_NE(xvfb.Connection(), nullptr) << "Xvfb did not come up";
    // Without hooks nothing but the stripe poll reports changes on a bare
    // screen, one stripe per poll tick.
    DesktopRig rig(false);
    std::vector<Rect>& changes = rig.server.changes;
    changes.clear();
    ASSERT_TRUE(rig.RunUpdatesUntil([&] { return changes.size() >= 60; }));
    size_t first = 0;
    while (first < changes.size() && changes[first].y1 != 0) ++first;
    ASSERT_LE(first + 51, changes.size());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Describe(changes[first + i]), Describe(Rect(0, 2 * i, kWidth, 2 * i + 2))) << i;
    // After the last stripe the poll starts again at the top.
    EXPECT_EQ(Describe(changes[first + 50]), Describe(Rect(0, 0, kWidth, 2)));
}

INSTANTIATE_TEST_SUITE_P(HooksOnAndOff, SharedScreen, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Hooks" : "NoHooks"; });

}  // namespace
}  // namespace glimra
