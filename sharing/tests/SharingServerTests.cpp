/*
 * Drives the sharing server through whole viewer sessions: a decoding viewer writes messages into
 * a memory transport, the server reads them when pumped, and its answers are decoded and compared
 * with a painted desktop. Before the last test everything runs on the test's own thread, so a
 * written message has no effect until it is pumped. A viewer passes the greeting, ServerInit and
 * its list of encodings, in that order, before it requests pictures. The last test puts the server
 * behind the library's threads and feeds it raw bytes, taking a screen grab as the sign that
 * earlier input was handled.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "InterfaceDoubles.h"
#include "ServerDoubles.h"
#include "glimra/protocol/ClientMessageWriter.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/server/SharerConnection.h"
#include "glimra/server/SharingServer.h"
#include "glimra/threads/RemoteControl.h"

namespace glimra {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;

// One viewer over its own memory transport, linked back to back with the
// server's.
struct ViewerEnd {
    // Joins the two ends in both directions: what the server sends on `handle` arrives at the
    // viewer's channel 1, and what the viewer sends on 1 arrives at the server under `handle`.
    ViewerEnd(MemoryTransport& sharerSide, unsigned long handle, bool shared) : handle(handle), viewer(side, shared)
    {
        sharerSide.Link(handle, side, 1);
        side.Link(1, sharerSide, handle);
    }
    unsigned long handle;
    // Declared before the viewer, which is built on it and must be destroyed first.
    MemoryTransport side;
    DecodingViewer viewer;
};

// A server over a painted desktop, with remote control allowed.
struct ServerRig {
    // The remote control flags belong to the whole process, so the destructor takes the permission
    // back before another test runs.
    ServerRig() { RemoteControl::Allow(true); }
    ~ServerRig() { RemoteControl::Allow(false); }

    // A viewer through the greeting only (phase 1 on the sharer).
    ViewerEnd& Greet(bool shared = true)
    {
        // The link has to exist before AddConnection, because the server's greeting goes out
        // there; building the ViewerEnd first sees to that.
        const unsigned long handle = nextHandle++;
        ViewerEnd& end = viewers.emplace_back(transport, handle, shared);
        EXPECT_TRUE(server.AddConnection(handle));
        end.viewer.Initialise(1);
        return end;
    }
    // A viewer through ServerInit, having announced the cursor and size
    // pseudo-encodings as `encodings` says.
    ViewerEnd& Connect(bool shared = true, std::vector<int32_t> encodings = {kEncodingCursor, kEncodingDesktopSize,
                                                                             kEncodingZrle, kEncodingCopyRect})
    {
        ViewerEnd& end = Greet(shared);
        // Three rounds follow one another. The first Pump lets the server read the viewer's answer
        // and send ServerInit, Drain takes that in, and the second Pump puts the encodings in
        // force before the caller's first request.
        end.viewer.ProcessNextMessage();  // greeting, answered with greeting and ClientInit
        Pump(end);
        end.viewer.Drain();
        end.viewer.Writer()->WriteSetEncodings(int(encodings.size()), encodings.data());
        Pump(end);
        return end;
    }
    // The false says that the connection is still up. Tests that play a disconnect call
    // ProcessConnection themselves with true.
    bool Pump(ViewerEnd& end) { return server.ProcessConnection(end.handle, false); }
    // On return the viewer has decoded all that the server sent at once. A request that found no
    // changes stays open at the server and is answered by a later change.
    void Request(ViewerEnd& end, const Rect& rect, bool incremental)
    {
        end.viewer.Writer()->WriteFramebufferUpdateRequest(rect, incremental);
        Pump(end);
        end.viewer.Drain();
    }
    // Null means that the server has dropped the connection; the viewer's own end lives on in the
    // list either way.
    SharerConnection* Find(const ViewerEnd& end)
    {
        for (SharerConnection* c : server.Connections())
            if (c->Handle() == end.handle) return c;
        return nullptr;
    }

    // Transport and desktop come before the server, which is built on them and so is destroyed
    // ahead of them.
    MemoryTransport transport;
    PaintedDesktop desktop{kWidth, kHeight};
    SharingServer server{transport, desktop, kDefaultName};
    // A list, because adding a viewer leaves the others where they are. Links are made to the
    // transports inside them and tests keep references to earlier viewers, which a growing vector
    // would break.
    std::list<ViewerEnd> viewers;
    unsigned long nextHandle = 1;
    const Rect whole{0, 0, kWidth, kHeight};
};

struct ServerFixture : ::testing::Test, ServerRig {};

// One case of a table, run on a rig of its own.
struct Case {
    const char* name;
    std::function<void(ServerRig&)> run;
};

// Each case starts from a new rig, with handles counting from 1 again. A fatal assertion leaves
// only the case's own function, so the later cases still run, and the trace puts the case's name
// into each failure.
template <size_t N>
void RunCases(const Case (&cases)[N])
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = std::make_unique<ServerRig>();
        c.run(*rig);
    }
}

TEST_F(ServerFixture, ViewerReceivesServerInitAndTheWholePaintedFrame)
{
    ViewerEnd& a = Connect();
    EXPECT_EQ(desktop.starts, 1);
    ASSERT_EQ(a.viewer.GetState(), ViewerConnection::kNormal);
    EXPECT_EQ(a.viewer.Params().width, kWidth);
    EXPECT_EQ(a.viewer.Params().height, kHeight);
    EXPECT_EQ(a.viewer.Params().name, kDefaultName);
    // A full, not incremental, request: the frame has to come although the desktop reported no
    // change.
    Request(a, whole, false);
    EXPECT_EQ(a.viewer.Differences(*desktop.frame, whole), 0);
}

// The server's edge cases.
TEST(SharingServer, EdgeCases)
{
    const Case cases[] = {
        {"the desktop stops with the last connection past the greeting; one in phase 1 does not count",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             f.Greet();
             // Takes away the only viewer past the greeting. The second connection still exists
             // but doesn't count, so the desktop stops and the frame is gone.
             f.server.ProcessConnection(a.handle, true);
             EXPECT_EQ(f.desktop.stops, 1);
             EXPECT_FALSE(f.server.DesktopStarted());
             EXPECT_EQ(f.server.Frame(), nullptr);
         }},
        {"a second viewer goes to the front of the list",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             ViewerEnd& b = f.Connect();
             ASSERT_EQ(f.server.Connections().size(), 2u);
             // New connections are put in front, so the list runs from newest to oldest. The
             // desktop was started by the first viewer and isn't started again.
             EXPECT_EQ(f.server.Connections().front()->Handle(), b.handle);
             EXPECT_EQ(f.server.Connections().back()->Handle(), a.handle);
             EXPECT_EQ(f.desktop.starts, 1);
         }},
        {"the current cursor position again marks no connection",
         [](ServerRig& f) {
             // Without the cursor encoding the viewer can't draw the cursor itself, so the server
             // has to paint it into the picture and a real move would count as a change.
             ViewerEnd& a = f.Connect(true, {kEncodingZrle});
             f.Request(a, f.whole, false);
             f.server.SetCursorPos(0, 0);
             f.Request(a, f.whole, true);
             a.viewer.calls.clear();
             // The request above is still open, so this call would answer it at once if setting
             // the same position had marked the connection.
             f.server.TryUpdate();
             a.viewer.Drain();
             EXPECT_THAT(a.viewer.calls, IsEmpty());
         }},
        {"no rendered cursor needed and nothing changed: nothing is grabbed",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             f.Request(a, f.whole, false);
             // Counted after the full frame, so any grab beyond this number would come from the
             // request that found nothing changed.
             const int grabs = f.desktop.frame->Grabs();
             f.Request(a, f.whole, true);
             f.server.TryUpdate();
             EXPECT_EQ(f.desktop.frame->Grabs(), grabs);
         }},
        {"a valid rendered cursor away from the changes is not rendered again",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect(true, {kEncodingZrle});
             const uint32_t pixels[4] = {0xff0000, 0xff0000, 0xff0000, 0xff0000};
             // One byte for each row, with the leftmost pixel in the highest bit: 0xc0 is 11000000
             // and covers both pixels of a row.
             const uint8_t mask[2] = {0xc0, 0xc0};
             f.server.SetCursor(2, 2, 0, 0, pixels, mask);
             f.server.SetCursorPos(10, 10);
             f.Request(a, f.whole, false);
             EXPECT_EQ(a.viewer.frame.PixelAt(10, 10)[2], 0xff);
             EXPECT_EQ(f.desktop.frame->lastGrab, "(0,0,160,100)");
             f.Request(a, f.whole, true);
             // The cursor covers (10,10) to (12,12), well away from this change. The rendered
             // cursor stays valid, and only the changed rectangle is grabbed from the screen.
             f.desktop.Change(Rect(100, 50, 120, 60), 0x00ff00);
             EXPECT_EQ(f.desktop.frame->lastGrab, "(100,50,120,60)");
         }},
        {"a cursor partly outside the frame is drawn clipped; one wholly outside draws nothing",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect(true, {kEncodingZrle});
             const uint32_t pixels[16] = {};
             const uint8_t mask[4] = {0xf0, 0xf0, 0xf0, 0xf0};
             f.server.SetCursor(4, 4, 0, 0, pixels, mask);
             // Of the 4 by 4 cursor only columns 158 and 159 and rows 98 and 99 lie inside the 160
             // by 100 frame, which leaves a rendered buffer of 2 by 2 at (158,98).
             f.server.SetCursorPos(158, 98);
             f.Request(a, f.whole, false);
             EXPECT_EQ(f.server.RenderedBuffer().Width(), 2);
             EXPECT_EQ(f.server.RenderedBuffer().Height(), 2);
             EXPECT_EQ(f.server.RenderedTopLeft(), Point(158, 98));
             // Wholly outside, the clipped area is empty and the buffer gets width 0 instead of
             // keeping the earlier 2 by 2 picture.
             f.server.SetCursorPos(500, 500);
             f.Request(a, f.whole, true);
             EXPECT_EQ(f.server.RenderedBuffer().Width(), 0);
         }},
        {"a message for a handle without connection only stops the desktop when due",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             // False tells the caller that there is no such connection. The check for stopping the
             // desktop still runs, but the other viewer keeps it going.
             EXPECT_FALSE(f.server.ProcessConnection(99, false));
             EXPECT_EQ(f.desktop.stops, 0);
             EXPECT_NE(f.Find(a), nullptr);
         }},
    };
    RunCases(cases);
}

// The connection's edge cases.
TEST(SharerConnection, EdgeCases)
{
    const Case cases[] = {
        {"a request while nothing changed waits; the next change inside it is sent",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             f.Request(a, f.whole, false);
             a.viewer.calls.clear();
             f.Request(a, Rect(0, 0, 80, 50), true);
             EXPECT_THAT(a.viewer.calls, IsEmpty());
             EXPECT_EQ(f.desktop.updateRequests, 1);
             // Lies inside the open request for (0,0,80,50), so it is sent without another message
             // from the viewer, and only the changed part goes out.
             f.desktop.Change(Rect(10, 10, 20, 20), 0x123456);
             a.viewer.Drain();
             EXPECT_THAT(a.viewer.Rects(), ElementsAre("BeginRect (10,10,20,20) 16"));
             EXPECT_EQ(a.viewer.Differences(*f.desktop.frame, f.whole), 0);
         }},
        {"a full request for the whole frame sends it all without any change",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             f.Request(a, f.whole, false);
             a.viewer.calls.clear();
             f.Request(a, f.whole, false);
             EXPECT_FALSE(a.viewer.Rects().empty());
             EXPECT_EQ(a.viewer.Differences(*f.desktop.frame, f.whole), 0);
         }},
        {"two incremental requests are answered by one update over their union",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             f.Request(a, f.whole, false);
             a.viewer.calls.clear();
             // Both requests are written before the one Pump, so the server has read them both by
             // the time the change comes.
             a.viewer.Writer()->WriteFramebufferUpdateRequest(Rect(0, 0, 16, 16), true);
             a.viewer.Writer()->WriteFramebufferUpdateRequest(Rect(144, 84, 160, 100), true);
             f.Pump(a);
             f.desktop.frame->FillRect(Rect(0, 0, 160, 100), 0x0000ff);
             f.desktop.Change(f.whole, 0x0000ff);
             a.viewer.Drain();
             // The whole frame changed, but only what was asked for is sent: two corners, not the
             // rectangle enclosing them both.
             EXPECT_THAT(a.viewer.Rects(), ElementsAre("BeginRect (0,0,16,16) 16", "BeginRect (144,84,160,100) 16"));
             EXPECT_EQ(std::count(a.viewer.calls.begin(), a.viewer.calls.end(), "FramebufferUpdateStart"), 1);
         }},
        {"a viewer without the desktop-size encoding is closed when the size changes",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect(true, {kEncodingZrle});
             // The connection is gone as soon as Resize returns, without a pump: this viewer could
             // never be told the new size.
             f.desktop.Resize(200, 120);
             EXPECT_EQ(f.Find(a), nullptr);
         }},
        {"a viewer with it gets the new size first and then the whole new frame",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             f.Request(a, f.whole, false);
             a.viewer.calls.clear();
             f.desktop.Resize(200, 120);
             // The request is incremental, yet the whole frame arrives, since after a new size
             // everything counts as changed.
             f.Request(a, Rect(0, 0, 200, 120), true);
             ASSERT_GE(a.viewer.calls.size(), 2u);
             // The size has to precede the picture, as rectangles of the 200 by 120 frame need not
             // fit the viewer's old 160 by 100.
             EXPECT_EQ(a.viewer.calls[1], "SetDesktopSize 200x120");
             EXPECT_EQ(a.viewer.Differences(*f.desktop.frame, Rect(0, 0, 200, 120)), 0);
         }},
        {"a release never pressed is dropped; held keys are released at disconnect",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             // Key 0x61 was never pressed in this connection, so its release doesn't appear among
             // the desktop's events.
             a.viewer.Writer()->WriteKeyEvent(0x61, false);
             a.viewer.Writer()->WriteKeyEvent(0x62, true);
             a.viewer.Writer()->WriteKeyEvent(0x41, true);
             f.Pump(a);
             // The viewer leaves with two keys down. Without the releases sent for it, 0x41 and
             // 0x62 would stay pressed on the shared desktop.
             f.server.ProcessConnection(a.handle, true);
             EXPECT_THAT(f.desktop.Events(),
                         ElementsAre("key 0062 down", "key 0041 down", "key 0041 up", "key 0062 up"));
         }},
        {"left tab without shift is shift, Tab, shift; with a shift held Tab alone",
         [](ServerRig& f) {
             ViewerEnd& a = f.Connect();
             // The first three events answer this press: shift down, Tab down, shift up. The next
             // three answer the release, again inside a shift. Once 0xffe2 is held, the last press
             // gives Tab down alone.
             a.viewer.Writer()->WriteKeyEvent(0xfe20, true);
             a.viewer.Writer()->WriteKeyEvent(0xfe20, false);
             a.viewer.Writer()->WriteKeyEvent(0xffe2, true);
             a.viewer.Writer()->WriteKeyEvent(0xfe20, true);
             f.Pump(a);
             EXPECT_THAT(f.desktop.Events(),
                         ElementsAre("key ffe1 down", "key ff09 down", "key ffe1 up", "key ffe1 down", "key ff09 up",
                                     "key ffe1 up", "key ffe2 down", "key ff09 down"));
         }},
        {"exclusive access closes every other viewer before ServerInit, and each is reported dropped",
         [](ServerRig& f) {
             std::vector<unsigned long> dropped;
             f.server.SetDroppedHandler([&](unsigned long handle) {
                 // Reported once the connection is gone.
                 EXPECT_EQ(std::count_if(f.server.Connections().begin(), f.server.Connections().end(),
                                         [&](SharerConnection* c) { return c->Handle() == handle; }),
                           0);
                 dropped.push_back(handle);
             });
             ViewerEnd& a = f.Connect();
             ViewerEnd& c = f.Connect();
             EXPECT_THAT(dropped, IsEmpty());
             // The false asks for exclusive access, so the two earlier viewers have to go.
             ViewerEnd& b = f.Connect(false);
             EXPECT_EQ(f.Find(a), nullptr);
             EXPECT_EQ(f.Find(c), nullptr);
             ASSERT_NE(f.Find(b), nullptr);
             EXPECT_EQ(b.viewer.GetState(), ViewerConnection::kNormal);
             // The desktop runs on through the change of viewers although both earlier ones leave
             // at once.
             EXPECT_EQ(f.desktop.stops, 0);
             // Sorted because the order of the reports is not part of what is tested.
             std::sort(dropped.begin(), dropped.end());
             EXPECT_THAT(dropped, ElementsAre(a.handle, c.handle));
             // A shared viewer drops nobody; the server's own end reports nothing.
             f.Connect();
             EXPECT_EQ(dropped.size(), 2u);
             // The handler hears only of viewers dropped in favour of another, so the count stays
             // at 2 when the server closes them all.
             f.server.CloseConnections("OK");
             EXPECT_EQ(dropped.size(), 2u);
         }},
    };
    RunCases(cases);
}

TEST_F(ServerFixture, HalfAMessageHoldsUpNobody)
{
    ViewerEnd& a = Connect();
    ViewerEnd& b = Connect();
    Request(a, whole, false);
    Request(b, whole, false);
    b.viewer.calls.clear();

    // A's key event arrives without its last three bytes.
    a.viewer.Writer()->WriteKeyEvent(0x61, true);
    std::vector<uint8_t> pending;
    {
        // Take back what the link delivered and let only a part of it arrive.
        uint8_t buffer[64];
        long got = transport.Receive(a.handle, buffer, sizeof buffer, false);
        ASSERT_EQ(got, 8);
        // The first 5 bytes are the message's type, its down flag, two bytes of padding and one
        // byte of the key. The missing 3 complete the key's value.
        transport.Deliver(a.handle, buffer, 5);
        pending.assign(buffer + 5, buffer + 8);
    }
    // An incomplete message is no error: the connection is kept and no key event reaches the
    // desktop yet.
    EXPECT_TRUE(Pump(a));
    EXPECT_THAT(desktop.Events(), IsEmpty());

    // The other viewer is served while the first one's message is half read, so the server can't
    // be blocking on the missing bytes.
    Request(b, Rect(0, 0, 32, 32), true);
    desktop.Change(Rect(0, 0, 8, 8), 0xabcdef);
    b.viewer.Drain();
    EXPECT_THAT(b.viewer.Rects(), ElementsAre("BeginRect (0,0,8,8) 16"));

    // The bytes that came earlier must have been kept: these three alone complete the event for
    // key 0x61.
    transport.Deliver(a.handle, pending);
    EXPECT_TRUE(Pump(a));
    EXPECT_THAT(desktop.Events(), ElementsAre("key 0061 down"));
}

TEST_F(ServerFixture, RequestFarOutsideTheFrameGetsNoUpdateAndReadsNothingOutside)
{
    ViewerEnd& a = Connect();
    Request(a, whole, false);
    a.viewer.calls.clear();
    // The width and height are the largest that 16 bits hold. Nothing of the rectangle is left
    // within the frame, so even a full request must not cause a grab.
    Request(a, Rect(60000, 60000, 60000 + 65535, 60000 + 65535), false);
    desktop.Change(Rect(0, 0, 8, 8), 0xabcdef);
    a.viewer.Drain();
    EXPECT_THAT(a.viewer.calls, IsEmpty());
    // The emptied request doesn't count as open, or the server would go on trying to serve a
    // viewer that wants nothing.
    EXPECT_FALSE(server.ClientsReadyForUpdate());
}

// Gives eight hex digits with leading zeros, so that Hex turns them into exactly four bytes,
// highest first: 0x61 becomes "00000061".
std::string Describe4(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// The bytes a viewer sends: greeting, ClientInit (shared), then messages.
std::vector<uint8_t> Greeting() { return Concat(Text("Glimradovex\n"), Hex("01")); }
// Eight bytes: type 4, down flag 1, two of padding and the key in four. KeyDown(0x61) is 04 01 00
// 00 00 00 00 61.
std::vector<uint8_t> KeyDown(uint32_t key) { return Concat(Hex("04 01 0000"), Hex(Describe4(key))); }

// Runs a sharing with the library's threads over a painted desktop.
class ThreadedSharing {
public:
    explicit ThreadedSharing(bool allowBeforeStart)
    {
        // Has to be set before Start, since the sharing's work is made through it. The desktop
        // passes into the ownership of that work, and the raw pointer kept here is good only as
        // long as the work lives.
        SharerWork::SetFactoryForTesting([this](CaptureInterface& capture, const std::string& name) {
            auto desktop = std::make_unique<PaintedDesktop>(kWidth, kHeight);
            desktop_ = desktop.get();
            return SharingServer::CreateWork(capture, std::move(desktop), name);
        });
        if (allowBeforeStart) capture.AllowContrl(true);
        capture.Start();
        EXPECT_TRUE(TestCapture::WaitForSender());
        capture.SetMaxBandwidth(100000000);
        // The sharer thread has to answer this call, so a non-zero handle means that the work was
        // made and `desktop_` is set.
        handle_ = capture.RegisterCaptureConnection();
        EXPECT_NE(handle_, 0u);
    }
    ~ThreadedSharing()
    {
        // The factory holds a pointer to this object, so the threads are ended first and the
        // factory is then taken away before the object goes.
        capture.Stop();
        SharerWork::SetFactoryForTesting({});
    }
    // Sends the bytes followed by a full update request for a corner, and
    // waits until the server grabbed the screen for it: by then the sharer
    // thread has handled everything before it.
    bool Exchange(const std::vector<uint8_t>& bytes)
    {
        // The request asks for 16 by 16 pixels at the origin. It is not incremental, so it causes
        // a grab even when nothing has changed.
        std::vector<uint8_t> all = Concat(bytes, Hex("03 00 0000 0000 0010 0010"));
        capture.ProcessMessage(handle_, all.data(), static_cast<unsigned long>(all.size()));
        // The n-th exchange waits for the n-th grab, which relies on one grab for each request.
        // Without a desktop the call fails before it counts or waits.
        return desktop_ != nullptr && desktop_->frame->WaitForGrabs(++requests_);
    }
    std::vector<std::string> Events() { return desktop_->Events(); }

    TestCapture capture;

private:
    PaintedDesktop* desktop_ = nullptr;
    unsigned long handle_ = 0;
    int requests_ = 0;
};

TEST(SharingWithThreads, InputReachesTheDesktopOnlyWhileControlIsAllowed)
{
    {
        ThreadedSharing sharing(false);
        // The pointer message, type 5, carries no button and the position 10,10. Both inputs are
        // read by the server, but neither reaches the desktop while control is off.
        ASSERT_TRUE(sharing.Exchange(Concat(Greeting(), Concat(KeyDown(0x61), Hex("05 00 000a 000a")))));
        EXPECT_THAT(sharing.Events(), IsEmpty());
        sharing.capture.AllowContrl(true);
        // The permission was given before these bytes were handed over and must hold for them:
        // 000b is 11, hence "pointer 11,11 0".
        ASSERT_TRUE(sharing.Exchange(Concat(KeyDown(0x62), Hex("05 00 000b 000b"))));
        EXPECT_THAT(sharing.Events(), ElementsAre("key 0062 down", "pointer 11,11 0"));
        sharing.capture.AllowContrl(false);
        ASSERT_TRUE(sharing.Exchange(Concat(KeyDown(0x63), Hex("05 00 000c 000c"))));
        // The events add up over the whole run, so an unchanged list shows that key 0x63 and the
        // third position were dropped.
        EXPECT_THAT(sharing.Events(), ElementsAre("key 0062 down", "pointer 11,11 0"));
    }
    {
        // Here control is allowed before any sharer thread exists to be told of it, so the setting
        // has to be carried into the start.
        ThreadedSharing sharing(true);
        ASSERT_TRUE(sharing.Exchange(Concat(Greeting(), KeyDown(0x64))));
        EXPECT_THAT(sharing.Events(), ElementsAre("key 0064 down"));
    }
}

}  // namespace
}  // namespace glimra
