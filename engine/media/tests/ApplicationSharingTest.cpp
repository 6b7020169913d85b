#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/SecurityCodec.h"
#include "glimra/interface/CaptureInterface.h"
#include "glimra/interface/CriticalException.h"
#include "glimra/interface/DisplayInterface.h"
#include "glimra/threads/JobQueue.h"
#include "glimra/threads/SharerWork.h"
#include "glimra/threads/ViewerWork.h"
#include "corvex/log/LogGroups.h"
#include "corvex/media/ApplicationSharing.h"
#include "platform/msgloop/MessageLoop.h"
#include "testbed/common/Patience.h"
#include "testbed/media/MediaServerDouble.h"
#include "MediaTestSupport.h"

namespace {

using namespace mediatest;
using cxa::ApplicationSharing;
using testbed::MediaServerDouble;

// What the library's threads did, as short texts, in order.
class Orders {
public:
    void Add(const std::string& order)
    {
        std::lock_guard guard(lock_);
        orders_.push_back(order);
        changed_.notify_all();
    }
    // Gives a copy, so a test can search it while the library's threads go on adding.
    std::vector<std::string> All()
    {
        std::lock_guard guard(lock_);
        return orders_;
    }
    bool WaitFor(const std::string& order)
    {
        // Searches the whole record, not just what comes after the call: an order already there
        // answers at once. A test that waits for a text it has seen before must call Clear first.
        // False means that the patience ran out.
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, testbed::Patience,
                                 [&] { return std::find(orders_.begin(), orders_.end(), order) != orders_.end(); });
    }
    void Clear()
    {
        std::lock_guard guard(lock_);
        orders_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> orders_;
};

// Global because the works and their factories write here without any reference to the fixture.
Orders g_orders;
// Counted up by the works' constructors and down by their destructors, on whichever thread these
// run, hence atomic. TearDown expects it back at 0, which shows that no work outlived its device.
std::atomic<int> g_worksAlive{0};

// The payload that makes the test works below end their library thread, as a
// failing sharing server or a viewer whose window was closed would.
const std::string Bye = "bye";

std::string TakeBytes(glimra::StreamTransport& transport, unsigned long handle)
{
    // The string is made as long as the transport says is waiting, then cut to what Receive
    // delivered: 5 announced and 3 received leave a string of 3. With nothing waiting, Receive is
    // not called and the result is empty.
    std::string bytes(transport.NumOfBytesToReceive(handle), '\0');
    if (!bytes.empty())
        bytes.resize(static_cast<std::size_t>(transport.Receive(handle, bytes.data(), bytes.size(), false)));
    return bytes;
}

// Stands in for the sharing server: sends back what a viewer sent.
class EchoSharerWork : public glimra::SharerWork {
public:
    explicit EchoSharerWork(glimra::CaptureInterface& capture) : capture_(capture) { ++g_worksAlive; }
    ~EchoSharerWork() override { --g_worksAlive; }
    bool AddConnection(unsigned long handle) override
    {
        // The prefix lets a test count connections whatever their handles are.
        g_orders.Add("add " + std::to_string(handle));
        return true;
    }
    bool ProcessConnection(unsigned long handle, bool close) override
    {
        // A closing connection is neither read nor recorded.
        if (close)
            return false;
        const std::string bytes = TakeBytes(capture_, handle);
        g_orders.Add("sharer got " + bytes);
        // Comes after the order is recorded and before the echo, so the stream gets no answer to
        // Bye.
        if (bytes == Bye)
            throw glimra::CriticalException(43);
        capture_.Send(handle, bytes.data(), bytes.size());
        return true;
    }

private:
    // Borrowed from the caller of the factory; it has to outlive the work.
    glimra::CaptureInterface& capture_;
};

// Stands in for the viewer: sends back what the sharer sent.
class EchoViewerWork : public glimra::ViewerWork {
public:
    EchoViewerWork(glimra::DisplayInterface& display, unsigned long handle) : display_(display), handle_(handle)
    {
        ++g_worksAlive;
    }
    ~EchoViewerWork() override { --g_worksAlive; }
    void OnConnectionData(const platform::msgloop::Message&) override
    {
        const std::string bytes = TakeBytes(display_, handle_);
        g_orders.Add("viewer got " + bytes);
        // The viewer ends by a quit message to its thread's loop, where the sharer throws. Bye is
        // not echoed here either.
        if (bytes == Bye)
            platform::msgloop::PostQuitMessage(0);
        else
            display_.Send(handle_, bytes.data(), bytes.size());
    }

private:
    glimra::DisplayInterface& display_;
    // A viewer keeps this one connection for life, while the sharer is told the handle with each
    // call.
    unsigned long handle_;
};

// The glue over the library's threads with stand-in works (no X server),
// its requests going through a media control in session with the media
// server double.
class SharingGlue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl::SecurityCodec::Initialize(1);
        for (int group : {8, 10, 11})
            corvex::LogGroups::Set(group, true);
        // Both factories record their order before the work is made, so "server ..." or "viewer 1"
        // in the record tells that the library has asked for its work.
        glimra::SharerWork::SetFactoryForTesting([](glimra::CaptureInterface& capture, const std::string& name) {
            g_orders.Add("server " + name);
            return std::make_unique<EchoSharerWork>(capture);
        });
        glimra::ViewerWork::SetFactoryForTesting([](glimra::DisplayInterface& display, unsigned long handle) {
            g_orders.Add("viewer " + std::to_string(handle));
            return std::make_unique<EchoViewerWork>(display, handle);
        });
        g_orders.Clear();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(session.Open());
        glue.SetUserName("Ann");
        glue.SetDataStream(&stream);
    }
    void TearDown() override
    {
        // The checks below do not wait: the works must be destroyed and the job queue stopped by
        // the time these two calls return.
        glue.StopAll();
        glue.ReleaseDataStream(&stream);
        EXPECT_EQ(g_worksAlive, 0);
        EXPECT_FALSE(glimra::JobQueue::Instance().IsRunning());
        glimra::SharerWork::SetFactoryForTesting({});
        glimra::ViewerWork::SetFactoryForTesting({});
    }

    // The sharing requests the double received since `from`, once a join
    // request sent now has arrived behind them.
    std::vector<std::string> SharingRequestsFrom(std::size_t from)
    {
        // Proves that a request was not sent without letting a fixed time pass. Requests keep
        // their order, so once one more join than before has arrived, whatever was sent earlier is
        // in. The joins themselves are left out of the result, and `from` is a position in the
        // double's whole message list.
        const std::size_t joins = server.Count("GlimraJoinRQ");
        auto* marker = new ctl::XMLDocument;
        marker->SetValue("RID", std::int32_t{MediaControl::RidGlimraJoin});
        // SendRequest takes the document over, so it is not deleted here.
        center.Control().SendRequest(marker);
        EXPECT_TRUE(server.WaitUntil([&](MediaServerDouble& s) { return s.Count("GlimraJoinRQ") > joins; }));
        std::vector<std::string> names;
        const auto messages = server.Messages();
        for (std::size_t i = from; i < messages.size(); ++i)
            if (messages[i].name != "GlimraJoinRQ")
                names.push_back(messages[i].name);
        return names;
    }

    // One object for the whole process: a state left in it would reach the next test.
    ApplicationSharing& glue = ApplicationSharing::Instance();
    LogLines log;
    Home home;
    // Built from home and therefore declared after it; server and center below are only references
    // into this session.
    SessionWithDouble session{home};
    MediaServerDouble& server = session.server;
    MediaCenter& center = session.center;
    FakeDataStream stream;
};

enum class State { Idle, Sharing, Viewing };
// Lets calls with and without a result share one column: a bool turned into int gives 0 or 1, and
// a call that returns nothing reports -1.
enum Result { None = -1, False = 0, True = 1 };

TEST_F(SharingGlue, EachCallInEachStateGivesItsResultDevicesAndRequests)
{
    const std::vector<std::string> invite{"GlimraInviteDisplaysRQ"};
    const std::vector<std::string> stop{"GlimraStopRQ"};
    // A row brings the glue into `state`, makes `call`, then compares the result, which device is
    // active and the requests sent since. "start sharing" for example begins idle and must give 1,
    // capturing, not displaying and one invitation.
    const struct {
        const char* name;
        State state;
        std::function<int(ApplicationSharing&)> call;
        int result;
        bool capturing;
        bool displaying;
        std::vector<std::string> requests;
    } cases[] = {
        {"start sharing", State::Idle, [](auto& g) { return int(g.StartCapture()); }, True, true, false, invite},
        {"start sharing while sharing", State::Sharing, [](auto& g) { return int(g.StartCapture()); }, False, true,
         false, {}},
        {"start sharing while viewing", State::Viewing, [](auto& g) { return int(g.StartCapture()); }, False, false,
         true, {}},
        {"start viewing", State::Idle, [](auto& g) { g.StartDisplay(); return int(None); }, None, false, true, {}},
        {"start viewing while sharing", State::Sharing, [](auto& g) { g.StartDisplay(); return int(None); }, None,
         true, false, {}},
        {"start viewing while viewing", State::Viewing, [](auto& g) { g.StartDisplay(); return int(None); }, None,
         false, true, {}},
        {"stop sharing", State::Sharing, [](auto& g) { return int(g.StopCapture()); }, True, false, false, {}},
        {"stop sharing while idle", State::Idle, [](auto& g) { return int(g.StopCapture()); }, False, false, false,
         {}},
        {"stop sharing while viewing", State::Viewing, [](auto& g) { return int(g.StopCapture()); }, False, false,
         true, {}},
        // The library ends the viewer during a local stop: no stop request.
        {"stop viewing", State::Viewing, [](auto& g) { return int(g.StopDisplay()); }, True, false, false, {}},
        {"stop viewing while sharing", State::Sharing, [](auto& g) { return int(g.StopDisplay()); }, False, true,
         false, {}},
        {"stop all while sharing", State::Sharing, [](auto& g) { g.StopAll(); return int(None); }, None, false, false,
         {}},
        {"stop all while viewing", State::Viewing, [](auto& g) { g.StopAll(); return int(None); }, None, false, false,
         {}},
        {"parameters while sharing", State::Sharing,
         [](auto& g) { return int(g.SetControlAndBandwidth(true, 64000)); }, True, true, false, {}},
        {"parameters while viewing", State::Viewing,
         [](auto& g) { return int(g.SetControlAndBandwidth(true, 64000)); }, False, false, true, {}},
        {"parameters while idle", State::Idle, [](auto& g) { return int(g.SetControlAndBandwidth(true, 64000)); },
         False, false, false, {}},
        {"no viewer connected", State::Sharing, [](auto& g) { g.DisplayConnected(false); return int(None); }, None,
         true, false, {}},
        // The viewer ends by itself: the media server hears that this viewer
        // left; the dead device stays until the stop answer comes.
        {"viewer ends", State::Viewing, [](auto&) { Deliver(Bye); return int(None); }, None, false, true, stop},
        // The sharing server fails: the media server and the user hear that
        // the sharing ended.
        {"sharing ends", State::Sharing,
         [](auto& g) {
             // Without a connected viewer the bytes would not reach the sharer, and it would not
             // fail.
             g.DisplayConnected(true);
             Deliver(Bye);
             return int(None);
         },
         None, true, false, stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, because StopAll at the end of the row before has left it null.
        glue.SetRequestingControl(&center.Control());
        if (c.state == State::Sharing) {
            // The invitation of the set-up must be in before `from` is taken, or it would count as
            // a request of the row's own call.
            const std::size_t invites = server.Count("GlimraInviteDisplaysRQ");
            ASSERT_TRUE(glue.StartCapture());
            ASSERT_TRUE(server.WaitUntil(
                [&](MediaServerDouble& s) { return s.Count("GlimraInviteDisplaysRQ") == invites + 1; }));
        } else if (c.state == State::Viewing) {
            // An earlier row's "viewer 1" would otherwise end the wait before this viewer runs.
            g_orders.Clear();
            glue.StartDisplay();
            ASSERT_TRUE(g_orders.WaitFor("viewer 1"));
        }
        // Both marks are taken after the set-up and before the call, so what lies behind them
        // belongs to the call.
        const std::size_t from = server.Messages().size();
        const std::size_t closes = log.CountOf("6405 ");
        EXPECT_EQ(c.call(glue), c.result);
        // In the rows where a work ends by itself, the request starts from a library thread. The
        // marker join could overtake it, so the request is awaited first. Rows that expect none go
        // straight to the marker.
        if (!c.requests.empty()) {
            ASSERT_TRUE(server.WaitUntil([&](MediaServerDouble& s) { return s.Messages().size() >= from + 1; }));
        }
        EXPECT_EQ(SharingRequestsFrom(from), c.requests);
        EXPECT_EQ(glue.IsCapturing(), c.capturing);
        EXPECT_EQ(glue.IsDisplaying(), c.displaying);
        // Applies to the two rows that stop a viewer; where the viewer ends by itself its device
        // is still there, and the row is passed over.
        if (c.state == State::Viewing && !c.displaying) {
            EXPECT_GT(log.CountOf("6405 "), closes);
        }
        glue.StopAll();
        EXPECT_EQ(glue.RequestingControl(), nullptr);
        EXPECT_FALSE(glue.IsCapturing() || glue.IsDisplaying());
    }
    // Only the viewer that ended by itself was reported.
    EXPECT_EQ(log.CountOf("5100 ApplicationSharing::OnDisplayClosed()"), 1u);
}

TEST_F(SharingGlue, TheCaptureDeviceIsNamedForTheUserAndLogsItsLife)
{
    glue.SetUserName("Ann");
    ASSERT_TRUE(glue.StartCapture());
    EXPECT_EQ(std::string(glue.CaptureName().c_str()), "User Sharing Desktop: Ann");
    ASSERT_TRUE(g_orders.WaitFor("server User Sharing Desktop: Ann"));
    ASSERT_TRUE(log.WaitFor("6401 CaptureDevice::OnCaptureStarted()."));
    glue.DisplayConnected(true);
    EXPECT_EQ(log.CountOf("6407 CaptureDevice::DisplayConnected(true)."), 1u);
    // One connected viewer makes one connection, and it is there as soon as DisplayConnected
    // returns.
    const auto orders = g_orders.All();
    EXPECT_EQ(std::count_if(orders.begin(), orders.end(), [](const auto& o) { return o.starts_with("add "); }), 1);
    EXPECT_TRUE(glue.StopCapture());
    // Counted without waiting: the device's whole life, down to its deletion, is over when
    // StopCapture returns.
    for (const char* line : {"6216 CaptureDevice object created.", "6400 CaptureDevice::Open().",
                             "6403 CaptureDevice::Close().", "6406 CaptureDevice::OnInterfaceClosed().",
                             "6217 CaptureDevice object deleted."})
        EXPECT_EQ(log.CountOf(line), 1u) << line;

    glue.StartDisplay();
    EXPECT_TRUE(glue.StopDisplay());
    for (const char* line : {"6218 DisplayDevice object created.", "6404 DisplayDevice::Open(). RetVal = true",
                             "6219 DisplayDevice object deleted."})
        EXPECT_EQ(log.CountOf(line), 1u) << line;
}

TEST_F(SharingGlue, TwoStopsAtOnceStopTheDeviceOnce)
{
    // Which thread comes first is left to chance, so the race is run 20 times.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(glue.StartCapture());
        std::atomic<int> stopped{0};
        std::thread other([&] { stopped += glue.StopCapture() ? 1 : 0; });
        // Either thread may win. The sum must be 1: 0 would mean that neither stop took effect, 2
        // that both claimed it.
        stopped += glue.StopCapture() ? 1 : 0;
        other.join();
        EXPECT_EQ(stopped, 1);
        EXPECT_FALSE(glue.IsCapturing());
    }
    // One close for each of the 20 rounds; a second close of the same device would raise the
    // count.
    EXPECT_EQ(log.CountOf("6403 "), 20u);
}

TEST_F(SharingGlue, BytesCrossBetweenTheDataStreamAndTheActiveDevice)
{
    // Nothing to take them: dropped.
    Deliver("lost");

    glue.StartDisplay();
    // Bytes come once the viewer runs: the media server connects it to the
    // sharer first.
    ASSERT_TRUE(g_orders.WaitFor("viewer 1"));
    Deliver("frame");
    EXPECT_TRUE(stream.WaitFor("frame"));

    // Without a data stream the viewer's answer is dropped.
    glue.ReleaseDataStream(&stream);
    Deliver("unsent");
    // Shows that the viewer did get the bytes, so a missing answer is due to the missing stream.
    ASSERT_TRUE(g_orders.WaitFor("viewer got unsent"));
    EXPECT_TRUE(glue.StopDisplay());
    // Given back only after the viewer has stopped. It records its order before it sends, so with
    // a stream set any sooner the answer could still get through.
    glue.SetDataStream(&stream);

    ASSERT_TRUE(glue.StartCapture());
    // Before a viewer is connected, its bytes have nowhere to go.
    Deliver("early");
    glue.DisplayConnected(true);
    Deliver("request");
    // Also closes the wait for "early": it was delivered before "request", so it would be in the
    // record by now had the sharer received it.
    EXPECT_TRUE(stream.WaitFor("request"));
    EXPECT_TRUE(glue.StopCapture());

    const auto sent = stream.Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "unsent"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "lost"), 0);
    const auto orders = g_orders.All();
    EXPECT_EQ(std::count(orders.begin(), orders.end(), "sharer got early"), 0);
    EXPECT_EQ(std::count(orders.begin(), orders.end(), "viewer got lost"), 0);
}

TEST_F(SharingGlue, TheDataStreamsEndEndsAViewerOnceAndLeavesASharerServing)
{
    // Sharing: the sharer goes on, and serves a viewer once a stream is back.
    // The start's invitation goes out on the control connection's worker: it
    // is in before the requests that count are taken from here.
    ASSERT_TRUE(glue.StartCapture());
    ASSERT_TRUE(session.WaitForCount("GlimraInviteDisplaysRQ", 1));
    glue.DisplayConnected(true);
    std::size_t from = server.Messages().size();
    glue.OnDataStreamClosed(&stream);
    EXPECT_TRUE(glue.IsCapturing());
    // The glue let go of the stream when it closed, so the same one is handed over again.
    glue.SetDataStream(&stream);
    Deliver("request");
    EXPECT_TRUE(stream.WaitFor("request"));
    EXPECT_EQ(SharingRequestsFrom(from), std::vector<std::string>{});
    EXPECT_TRUE(glue.StopCapture());

    // Viewing: the viewer ends and the media server hears it once, the
    // library's own end of it asking nothing more. A stream that is not the
    // glue's changes nothing.
    glue.StartDisplay();
    ASSERT_TRUE(g_orders.WaitFor("viewer 1"));
    FakeDataStream other;
    // Only the address tells the glue whose end it is, so a second stream object is enough for
    // this check.
    glue.OnDataStreamClosed(&other);
    EXPECT_TRUE(glue.IsDisplaying());
    from = server.Messages().size();
    glue.OnDataStreamClosed(&stream);
    EXPECT_FALSE(glue.IsDisplaying());
    // The viewer has already been ended by the stream, so there is nothing left to stop.
    EXPECT_FALSE(glue.StopDisplay());
    EXPECT_EQ(SharingRequestsFrom(from), std::vector<std::string>{"GlimraStopRQ"});
    EXPECT_EQ(log.CountOf("5100 ApplicationSharing::OnDisplayClosed()"), 1u);
    glue.SetDataStream(&stream);
}

TEST_F(SharingGlue, ALibraryObjectLeftOverRefusesTheDevicesQuietly)
{
    // The least a DisplayInterface needs: it claims that all bytes were sent and ignores its
    // closing.
    struct Leftover : glimra::DisplayInterface {
        void OnInterfaceClosed() override {}
        long TransmitData(unsigned long, const void*, unsigned long length) override { return long(length); }
    };
    {
        // Its lifetime is the point: both starts must fail while it exists, and the block's end
        // destroys it.
        Leftover leftover;
        EXPECT_FALSE(glue.StartCapture());
        glue.StartDisplay();
        EXPECT_FALSE(glue.IsCapturing() || glue.IsDisplaying());
    }
    // Succeeds with nothing else changed, so the refusals came from the leftover object and left
    // no trace in the glue.
    EXPECT_TRUE(glue.StartCapture());
}

}  // namespace
