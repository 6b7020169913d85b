#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ctl/SecurityCodec.h"
#include "glimra/interface/CaptureInterface.h"
#include "glimra/interface/InterfaceCore.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/testing/XvfbServer.h"
#include "corvex/home/HomeConnection.h"
#include "corvex/log/LogGroups.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/MediaServerDataConnection.h"
#include "corvex/shell/CorvexShell.h"
#include "MediaTestSupport.h"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>

#include "glimra/e2e/HostProcess.h"
#include "glimra/e2e/ViewerWatch.h"
#include "testbed/common/Patience.h"

// The application-sharing glue on the real sharing library, sharing or viewing
// an Xvfb screen, its requests going to the media server double.

namespace {

using namespace mediatest;
using cxa::ApplicationSharing;

// The home connection's part in sharing is the real home connection's: each
// answer goes to it (a copy: the recorder keeps the original), and its 101
// and 103 handling starts and stops the devices. Its shell carries the
// sharing-parameters seam as the engine program sets it.
class SharingHome : public Home {
public:
    SharingHome()
    {
        shell.SetSharingParams([](bool allowControl, std::uint32_t bandwidth) {
            return ApplicationSharing::Instance().SetControlAndBandwidth(allowControl, bandwidth);
        });
    }
    void OnGlimraAnswer(ctl::XMLDocument* answer) override
    {
        connection.OnGlimraAnswer(
            Parse(std::string(reinterpret_cast<const char*>(answer->data), answer->size)).release());
        Home::OnGlimraAnswer(answer);
    }
    // The user changes the sharing's parameters; whether the shell passed
    // them on to a capture.
    void ChangeParams(bool allowControl, std::uint32_t bandwidth)
    {
        auto* request = new ctl::XMLDocument;
        request->SetValue("CX.ID", std::uint32_t{1});
        request->SetValue("CON.ID", std::uint32_t{0});
        request->SetValue("GLM.CTRL", allowControl);
        request->SetValue("GLM.BNDW", bandwidth);
        shell.GlimraParams(request);
    }

    corvex::CorvexShell shell;
    HomeConnection connection{1, 1, shell};
};

std::size_t ThreadCount()
{
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

// The library's threads announce their end just before they leave; the
// system counts them a moment longer.
bool ThreadsBackTo(std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
    while (ThreadCount() != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A state another thread sets with nothing to wait on.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + testbed::Patience;
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

class SharingOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(xvfb.Connection(), nullptr);
        ctl::SecurityCodec::Initialize(1);
        for (int group : {8, 10, 11})
            corvex::LogGroups::Set(group, true);
        ASSERT_TRUE(session.Open());
        glue.SetDataStream(&stream);
    }
    void TearDown() override
    {
        glue.StopAll();
        glue.ReleaseDataStream(&stream);
    }

    glimra::XvfbServer xvfb{640, 480, 24};
    ApplicationSharing& glue = ApplicationSharing::Instance();
    LogLines log;
    SharingHome home;
    SessionWithDouble session{home};
    FakeDataStream stream;
};

bool StartsWith(const std::vector<std::string>& sent, const std::string& prefix)
{
    for (const auto& payload : sent)
        if (payload.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST_F(SharingOnX11, TheStartAnswerSharesTheScreenAndInvitesTheViewers)
{
    const std::size_t threads = ThreadCount();
    glue.SetUserName("Ann");
    session.SendRequest(MediaControl::RidGlimraStart);
    ASSERT_TRUE(session.WaitForCount("GlimraStartRQ", 1));
    ASSERT_TRUE(session.WaitForCount("GlimraInviteDisplaysRQ", 1));
    EXPECT_EQ(std::string(glue.CaptureName().c_str()), "User Sharing Desktop: Ann");
    for (const char* line : {"6216 CaptureDevice object created.", "6400 CaptureDevice::Open().",
                             "6401 CaptureDevice::OnCaptureStarted()."})
        EXPECT_EQ(log.CountOf(line), 1u) << line;

    // The user's parameters reach the library: whether the viewers may take
    // control, and the bandwidth (the sharer sends nothing before it has one).
    auto* library = dynamic_cast<glimra::CaptureInterface*>(glimra::InterfaceCore::Recorded());
    ASSERT_NE(library, nullptr);
    for (const auto& [control, bandwidth] : {std::pair{true, 64000u}, std::pair{false, 2000000u}}) {
        home.ChangeParams(control, bandwidth);
        EXPECT_EQ(library->IsControlAllowed(), control);
        // The sender approves each maximum in turn (these rates as given):
        // the last one stands once it has approved them all.
        const unsigned long wanted = bandwidth;
        EXPECT_TRUE(Eventually([&] { return library->Bandwidth() == wanted; })) << library->Bandwidth();
    }

    // A viewer joins: its connection is registered after the pause, and the
    // sharer greets it on the data stream.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(session.server.Command("displayconnected 1"), "ok 1");
    ASSERT_TRUE(log.WaitFor("6407 CaptureDevice::DisplayConnected(true)."));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    EXPECT_TRUE(stream.WaitUntil([](const auto& sent) { return StartsWith(sent, glimra::kGreeting); }));

    session.SendRequest(MediaControl::RidGlimraStop);
    ASSERT_TRUE(log.WaitFor("6217 CaptureDevice object deleted."));
    EXPECT_EQ(log.CountOf("6403 CaptureDevice::Close()."), 1u);
    EXPECT_FALSE(glue.IsCapturing());
    EXPECT_EQ(glimra::InterfaceCore::Recorded(), nullptr);
    EXPECT_TRUE(ThreadsBackTo(threads));
}

TEST_F(SharingOnX11, AViewerEndedByTheSharerSendsOneStopAndALocalStopNone)
{
    const std::size_t threads = ThreadCount();
    session.SendRequest(MediaControl::RidGlimraJoin);
    glue.StartDisplay();
    ASSERT_TRUE(session.WaitForCount("GlimraJoinRQ", 1));
    EXPECT_EQ(log.CountOf("6218 DisplayDevice object created."), 1u);
    EXPECT_EQ(log.CountOf("6404 DisplayDevice::Open(). RetVal = true"), 1u);
    // While viewing there are no sharing parameters to set, and the viewer
    // is not touched.
    EXPECT_FALSE(glue.SetControlAndBandwidth(true, 64000));
    home.ChangeParams(true, 64000);
    EXPECT_EQ(dynamic_cast<glimra::CaptureInterface*>(glimra::InterfaceCore::Recorded()), nullptr);
    EXPECT_TRUE(glue.IsDisplaying());

    // The sharer greets the viewer, which answers on the data stream.
    Deliver(glimra::kGreeting);
    EXPECT_TRUE(stream.WaitUntil([](const auto& sent) { return StartsWith(sent, glimra::kGreeting); }));
    // A local stop: the library's end of the viewer asks for nothing.
    EXPECT_TRUE(glue.StopDisplay());
    session.SendRequest(MediaControl::RidGlimraJoin);
    ASSERT_TRUE(session.WaitForCount("GlimraJoinRQ", 2));
    EXPECT_EQ(session.server.Count("GlimraStopRQ"), 0u);

    // The sharer announces a screen too large: the viewer ends by itself, the
    // media server hears it once, and its answer removes the device.
    glue.StartDisplay();
    Deliver(std::string(glimra::kGreeting) + std::string(4, '\xff'));
    ASSERT_TRUE(log.WaitFor("5100 ApplicationSharing::OnDisplayClosed()"));
    ASSERT_TRUE(session.WaitForCount("GlimraStopRQ", 1));
    ASSERT_TRUE(log.WaitFor("6219 DisplayDevice object deleted.", 2));
    EXPECT_EQ(log.CountOf("5100 "), 1u);
    EXPECT_FALSE(glue.IsDisplaying());
    EXPECT_EQ(glimra::InterfaceCore::Recorded(), nullptr);
    EXPECT_TRUE(ThreadsBackTo(threads));
}

// End to end through the media server double: the conference's data stream
// is a real stream to the double, which bridges it to one of the sharing
// track's test hosts, each on an Xvfb of its own. The engine's side runs on
// the test's Xvfb, made last so that DISPLAY names it.
class StreamOwner : public MediaStreamOwner {
public:
    void SendVoiceToClient(rtp::RTPFrame&) override {}
    void SendVideoToClient(rtp::RTPFrame&) override {}
    void OnStreamClosed(std::int32_t, MediaServerDataConnection*) override { closed = true; }
    std::atomic<bool> closed = false;
};

constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00;

class SharingThroughTheDouble : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(hostX.Connection(), nullptr);
        ASSERT_NE(engineX.Connection(), nullptr);
        ctl::SecurityCodec::Initialize(1);
        for (int group : {8, 10, 11})
            corvex::LogGroups::Set(group, true);
    }
    void TearDown() override
    {
        glue.StopAll();
        if (data && !owner.closed)
            data->Close();
        EXPECT_TRUE(Eventually([&] { return data == nullptr || owner.closed; }));
    }

    // The session granted and its data stream up, the glue's data stream.
    void Open(testbed::MediaServerScenario scenario)
    {
        session = std::make_unique<SessionWithDouble>(home, scenario);
        ASSERT_TRUE(session->Open());
        const MediaSession& granted = session->center.Control().Session();
        data = new MediaServerDataConnection(&owner, granted.crypt ? granted.dataKey : ctl::String(), Conference(),
                                             granted.sessionId, 5);
        data->Connect("127.0.0.1", static_cast<std::uint16_t>(granted.data), 0, false);
        ASSERT_TRUE(Eventually([&] { return data->IsConnected(); }));
    }

    // The engine views the sharer host's screen, a green window on it, through
    // the double: the viewer runs before the media server joins it to the
    // sharer, whose greeting comes at once.
    void ViewTheSharerHost(glimra::hosts::HostProcess& sharer)
    {
        const auto port = sharer.WaitForWord("listening");
        ASSERT_TRUE(port.has_value());
        glimra::hosts::MapTestWindow(hostX.Connection(), 40, 30, 96, 64, kGreen);
        testbed::MediaServerScenario scenario;
        scenario.bridge = testbed::MediaServerScenario::Bridge::Connect;
        scenario.bridgePort = static_cast<std::uint16_t>(std::stoul(*port));
        Open(scenario);
        // On the test's own connection to the engine's screen, gone before
        // the case goes on.
        glimra::hosts::ViewerWatch watch(engineX.Connection());
        glue.StartDisplay();
        session->SendRequest(MediaControl::RidGlimraJoin);
        ASSERT_TRUE(session->WaitForCount("GlimraJoinRQ", 1));
        EXPECT_EQ(log.CountOf("6404 DisplayDevice::Open(). RetVal = true"), 1u);
        ASSERT_TRUE(watch.WaitForWindow());
        EXPECT_EQ(watch.WaitForBox(40, 30, 96, 64, kGreen), "");
    }

    glimra::XvfbServer hostX{640, 480, 24, {"-br"}};
    glimra::XvfbServer engineX{640, 480, 24, {"-br"}};
    ApplicationSharing& glue = ApplicationSharing::Instance();
    LogLines log;
    SharingHome home;
    StreamOwner owner;
    std::unique_ptr<SessionWithDouble> session;
    MediaServerDataConnection* data = nullptr;
};

// The user's chosen bandwidth, and none (a new user's settings hold 0, which
// the conference window sends when it withdraws control at the start): the
// sharing goes on at the library's own rate then.
class SharingAtABandwidth : public SharingThroughTheDouble, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(SharingAtABandwidth, TheViewerHostShowsTheSharedWindow)
{
    testbed::MediaServerScenario scenario;
    scenario.bridge = testbed::MediaServerScenario::Bridge::Listen;
    Open(scenario);
    const Window window = glimra::hosts::MapTestWindow(engineX.Connection(), 40, 30, 96, 64, kRed);
    glue.SetUserName("Ann");
    session->SendRequest(MediaControl::RidGlimraStart);
    ASSERT_TRUE(session->WaitForCount("GlimraInviteDisplaysRQ", 1));
    home.ChangeParams(false, GetParam());

    glimra::hosts::ViewerWatch watch(hostX.Connection());
    glimra::hosts::HostProcess viewer(
        {GLIMRA_VIEWER_HOST, "--connect", std::to_string(session->server.BridgePort())}, hostX.Name());
    ASSERT_TRUE(viewer.WaitForWord("connected"));
    ASSERT_EQ(session->server.Command("displayconnected 1"), "ok 1");
    ASSERT_TRUE(log.WaitFor("6407 CaptureDevice::DisplayConnected(true)."));
    ASSERT_TRUE(watch.WaitForWindow());
    EXPECT_EQ(watch.WaitForBox(40, 30, 96, 64, kRed), "");
    // Changes follow.
    Display* display = engineX.Connection();
    XSetWindowBackground(display, window, kGreen);
    XClearWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(watch.WaitForBox(40, 30, 96, 64, kGreen), "");

    session->SendRequest(MediaControl::RidGlimraStop);
    ASSERT_TRUE(log.WaitFor("6217 CaptureDevice object deleted."));
    EXPECT_TRUE(session->server.Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(ChosenOrNone, SharingAtABandwidth, ::testing::Values(2000000u, 0u));

// The X server of the engine's screen goes away while the user shares it,
// with a viewer served or none yet: the engine goes on, the sharing ends as at
// any failure of the library, and the media server hears of it once; its
// answer removes the device and reaches the user.
class SharingWhenTheScreenGoes : public SharingThroughTheDouble, public ::testing::WithParamInterface<bool> {};

TEST_P(SharingWhenTheScreenGoes, TheSharingEndsAndTheUserLearnsOfIt)
{
    testbed::MediaServerScenario scenario;
    scenario.bridge = testbed::MediaServerScenario::Bridge::Listen;
    Open(scenario);
    glimra::hosts::MapTestWindow(engineX.Connection(), 40, 30, 96, 64, kRed);
    session->SendRequest(MediaControl::RidGlimraStart);
    ASSERT_TRUE(session->WaitForCount("GlimraInviteDisplaysRQ", 1));
    ASSERT_TRUE(home.WaitFor(0, 1));

    std::unique_ptr<glimra::hosts::ViewerWatch> watch;
    std::unique_ptr<glimra::hosts::HostProcess> viewer;
    if (GetParam()) {
        watch = std::make_unique<glimra::hosts::ViewerWatch>(hostX.Connection());
        viewer = std::make_unique<glimra::hosts::HostProcess>(
            std::vector<std::string>{GLIMRA_VIEWER_HOST, "--connect", std::to_string(session->server.BridgePort())},
            hostX.Name());
        ASSERT_TRUE(viewer->WaitForWord("connected"));
        ASSERT_EQ(session->server.Command("displayconnected 1"), "ok 1");
        ASSERT_TRUE(watch->WaitForWindow());
        EXPECT_EQ(watch->WaitForBox(40, 30, 96, 64, kRed), "");
    }

    engineX.Stop();
    ASSERT_TRUE(log.WaitFor("6406 CaptureDevice::OnInterfaceClosed()."));
    ASSERT_TRUE(session->WaitForCount("GlimraStopRQ", 1));
    ASSERT_TRUE(log.WaitFor("6217 CaptureDevice object deleted."));
    ASSERT_TRUE(home.WaitFor(0, 2));
    EXPECT_EQ(Text(*home.answers.back(), "RID"), "103");
    EXPECT_FALSE(glue.IsCapturing());
    EXPECT_EQ(session->server.Count("GlimraStopRQ"), 1u);
}

INSTANTIATE_TEST_SUITE_P(ViewerOrNone, SharingWhenTheScreenGoes, ::testing::Values(true, false));

TEST_F(SharingThroughTheDouble, TheViewerShowsTheSharerHostsScreenAndEndsWithIt)
{
    glimra::hosts::HostProcess sharer({GLIMRA_SHARER_HOST}, hostX.Name());
    ViewTheSharerHost(sharer);
    if (HasFatalFailure())
        return;

    // The sharer host drops its viewers: the media server closes the data
    // stream, the viewer ends and the media server hears it once; its answer
    // finds no device left.
    sharer.Send("close");
    ASSERT_TRUE(session->WaitForCount("GlimraStopRQ", 1));
    ASSERT_TRUE(log.WaitFor("6219 DisplayDevice object deleted."));
    ASSERT_TRUE(home.WaitFor(0, 1));
    EXPECT_EQ(log.CountOf("5100 ApplicationSharing::OnDisplayClosed()"), 1u);
    EXPECT_FALSE(glue.IsDisplaying());
    // The stream tells its owner last, once the glue is done with it.
    EXPECT_TRUE(Eventually([&] { return owner.closed.load(); }));
    EXPECT_EQ(session->server.Count("GlimraStopRQ"), 1u);
}

// The engine views, and the X server of its screen goes away: the viewer
// ends, the engine goes on, and the media server hears of it once.
TEST_F(SharingThroughTheDouble, AViewerWhoseScreenGoesEndsAndTheMediaServerHearsOfIt)
{
    glimra::hosts::HostProcess sharer({GLIMRA_SHARER_HOST}, hostX.Name());
    ViewTheSharerHost(sharer);
    if (HasFatalFailure())
        return;

    engineX.Stop();
    ASSERT_TRUE(session->WaitForCount("GlimraStopRQ", 1));
    ASSERT_TRUE(log.WaitFor("6219 DisplayDevice object deleted."));
    EXPECT_EQ(log.CountOf("5100 ApplicationSharing::OnDisplayClosed()"), 1u);
    EXPECT_FALSE(glue.IsDisplaying());
    EXPECT_EQ(session->server.Count("GlimraStopRQ"), 1u);
}

}  // namespace
