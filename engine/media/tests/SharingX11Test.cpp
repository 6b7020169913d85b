#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ctl/SecurityCodec.h"
#include "glimra/interface/InterfaceCore.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/testing/XvfbServer.h"
#include "log/LogGroups.h"
#include "media/ApplicationSharing.h"
#include "MediaTestSupport.h"

// The application-sharing glue on the real sharing library, sharing or viewing
// an Xvfb screen, its requests going to the media server double.

namespace {

using namespace mediatest;
using cxa::ApplicationSharing;

// The home connection's part in sharing: a start answer with RET.VAL 0 starts
// the capture; a stop answer stops whichever device runs.
class SharingHome : public Home {
public:
    void OnGlimraAnswer(ctl::XMLDocument* answer) override
    {
        std::int32_t rid = 0;
        std::int32_t result = -1;
        try {
            answer->GetValue("RID", rid);
            answer->GetValue("RET.VAL", result);
        } catch (const ctl::XMLException&) {
        }
        auto& glue = ApplicationSharing::Instance();
        if (rid == MediaControl::RidGlimraStartAnswer && result == 0)
            glue.StartCapture();
        else if (rid == MediaControl::RidGlimraStopAnswer && glue.IsCapturing())
            glue.StopCapture();
        else if (rid == MediaControl::RidGlimraStopAnswer && glue.IsDisplaying())
            glue.StopDisplay();
        Home::OnGlimraAnswer(answer);
    }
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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

    // The viewers may take control, at the bandwidth given: the sharer sends
    // nothing before it has a bandwidth.
    EXPECT_TRUE(glue.SetControlAndBandwidth(true, 64000));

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
    // While viewing there are no sharing parameters to set.
    EXPECT_FALSE(glue.SetControlAndBandwidth(true, 64000));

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

}  // namespace
