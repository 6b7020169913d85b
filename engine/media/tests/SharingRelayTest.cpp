#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "glimra/hosts/HostSupport.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "corvex/log/LogGroups.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/testing/RecordingEndPoint.h"
#include "testbed/common/Patience.h"
#include "MediaTestSupport.h"

// The media server double's part in a sharing: the data stream's payloads
// between the conference's sharer and the sessions that joined, held for a
// session whose data stream is not up yet, and the bridge to a sharing test
// host. The sessions are granted through the engine's control connection;
// their data streams are plain sockets of the test's.

namespace {

using namespace mediatest;
using testbed::MediaServerDouble;
using testbed::MediaServerScenario;
using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Framed(const Bytes& payload)
{
    Bytes frame{static_cast<std::uint8_t>((payload.size() + 2) & 0xFF),
                static_cast<std::uint8_t>((payload.size() + 2) >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes GuidBytes(const ctl::GlobalUniqueId& id)
{
    ctl::MemoryBuffer bytes;
    bytes << id;
    return Bytes(bytes.data, bytes.data + bytes.size);
}

using glimra::hosts::ConnectToLoopback;
using glimra::hosts::ListenOnLoopback;

// A plain TCP connection of the test's: bytes out, and bytes in as they come.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Open() const { return fd_ >= 0; }
    void Write(const Bytes& bytes) { ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    // Reads until `count` bytes are in, the peer closes, or the patience runs out;
    // with a count of 0 takes only what is there now.
    Bytes Read(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
        while (pending_.size() < count || count == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, count == 0 ? 0 : static_cast<int>(std::max<long>(left.count(), 0))) <= 0)
                break;
            std::uint8_t buffer[4096];
            const ssize_t read = recv(fd_, buffer, sizeof buffer, 0);
            if (read <= 0) {
                ended_ = true;
                break;
            }
            pending_.insert(pending_.end(), buffer, buffer + read);
        }
        const std::size_t taken = count == 0 ? pending_.size() : std::min(count, pending_.size());
        Bytes bytes(pending_.begin(), pending_.begin() + static_cast<long>(taken));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(taken));
        return bytes;
    }
    // True once the peer has closed (after reading what it sent).
    bool Ended()
    {
        while (!ended_ && !Read(1).empty()) {
        }
        return ended_;
    }

private:
    int fd_;
    bool ended_ = false;
    Bytes pending_;
};

// One session of the conference: the engine's media centre granted by the
// double, the sharing answers it hands its home, and its data stream as a
// plain socket.
class Member {
public:
    Member(MediaServerDouble& server, const ctl::GlobalUniqueId& conference)
        : exchange_(std::make_unique<RecordingEndPoint>(true)), center_(home, &exchange_), conference_(conference)
    {
        MediaCenter::MediaServer where;
        where.conferenceId = conference;
        where.host = "127.0.0.1";
        where.controlPort = server.Port();
        center_.Connect(where, "", false, true, true, true);
    }
    bool Granted()
    {
        return RecordingEndPoint::Of(exchange_)->WaitUntil([](const auto& calls) { return calls.size() == 3; });
    }
    void Request(std::int32_t rid)
    {
        auto* request = new ctl::XMLDocument;
        request->SetValue("RID", rid);
        SendRequest(request);
    }
    void SendRequest(ctl::XMLDocument* request) { center_.Control().SendRequest(request); }
    // Connects the data stream and says hello (the session plain, the
    // conference plain: the double grants no keys here).
    void OpenData()
    {
        data = std::make_unique<Socket>(ConnectToLoopback(static_cast<std::uint16_t>(center_.Control().Session().data)));
        ASSERT_TRUE(data->Open());
        Bytes hello{34, 0};
        const Bytes sid = GuidBytes(center_.Control().Session().sessionId), cid = GuidBytes(conference_);
        hello.insert(hello.end(), sid.begin(), sid.end());
        hello.insert(hello.end(), cid.begin(), cid.end());
        data->Write(hello);
    }
    void Send(const std::string& payload) { data->Write(Framed(Of(payload))); }
    // The next payload on the data stream; empty when none comes.
    std::string Next()
    {
        const Bytes length = data->Read(2);
        if (length.size() < 2)
            return {};
        const Bytes payload = data->Read(static_cast<std::size_t>(length[0] | length[1] << 8) - 2);
        return std::string(payload.begin(), payload.end());
    }
    std::string SessionId()
    {
        ctl::String text;
        center_.Control().Session().sessionId.ToString(text);
        return text.c_str();
    }

    // The RIDs of the sharing answers the session was handed, in order.
    std::vector<std::string> Answers()
    {
        std::vector<std::string> rids;
        for (const auto& answer : home.answers)
            rids.push_back(Text(*answer, "RID"));
        return rids;
    }

    std::unique_ptr<Socket> data;
    Home home;

private:
    MediaExchange exchange_;
    MediaCenter center_;
    ctl::GlobalUniqueId conference_;
};

class SharingRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl::SecurityCodec::Initialize(1);
        corvex::LogGroups::Set(10, true);
    }
    // The control connections end on their own workers: the test waits for
    // them, so that none outlives the process's objects.
    void TearDown() override
    {
        const std::size_t count = members.size();
        members.clear();
        EXPECT_TRUE(log.WaitFor("6201 MediaServerControlChannel object deleted.", count));
    }

    void Start(MediaServerScenario scenario)
    {
        scenario.crypt = false;
        server = std::make_unique<MediaServerDouble>(std::move(scenario));
        server->Start();
    }
    Member& Add()
    {
        members.push_back(std::make_unique<Member>(*server, Conference()));
        EXPECT_TRUE(members.back()->Granted());
        return *members.back();
    }
    bool Roles(std::size_t sharers, std::size_t viewers)
    {
        return server->WaitUntil([&](MediaServerDouble& s) { return s.Sharers() == sharers && s.Viewers() == viewers; });
    }

    media_testing::PatientAnswers patience;
    LogLines log;
    std::unique_ptr<MediaServerDouble> server;
    std::vector<std::unique_ptr<Member>> members;
};

TEST_F(SharingRelay, TheSharersBytesReachEachViewerInOrderHeldUntilItsStreamIsUp)
{
    MediaServerScenario scenario;
    scenario.holdLimit = 64;
    Start(scenario);
    Member& sharer = Add();
    Member& early = Add();
    Member& late = Add();
    Member& overflowing = Add();
    sharer.OpenData();
    early.OpenData();
    sharer.Request(MediaControl::RidGlimraStart);
    for (Member* viewer : {&early, &late, &overflowing})
        viewer->Request(MediaControl::RidGlimraJoin);
    ASSERT_TRUE(Roles(1, 3));

    sharer.Send("one");
    sharer.Send("two");
    EXPECT_EQ(early.Next(), "one");
    EXPECT_EQ(early.Next(), "two");
    // What came before its data stream was up reaches the late viewer first.
    late.OpenData();
    sharer.Send("three");
    for (Member* viewer : {&early, &late})
        EXPECT_EQ(viewer->Next(), viewer == &late ? "one" : "three");
    EXPECT_EQ(late.Next(), "two");
    EXPECT_EQ(late.Next(), "three");

    // Past the limit a viewer's held bytes are dropped and reported, and it
    // gets nothing more: its byte stream would have a hole. The others go on.
    sharer.Send(std::string(60, 'x'));
    EXPECT_EQ(early.Next(), std::string(60, 'x'));
    ASSERT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Reports().size() == 1; }));
    EXPECT_NE(server->Reports()[0].find(overflowing.SessionId()), std::string::npos) << server->Reports()[0];
    overflowing.OpenData();
    sharer.Send("four");
    sharer.Send("five");
    EXPECT_EQ(early.Next(), "four");
    EXPECT_EQ(early.Next(), "five");

    // A viewer's bytes go to the sharer alone.
    early.Send("hello");
    EXPECT_EQ(sharer.Next(), "hello");
    EXPECT_TRUE(overflowing.data->Read(0).empty());
    EXPECT_EQ(late.Next(), std::string(60, 'x'));
}

TEST_F(SharingRelay, AViewerLeavingMidMessageLeavesTheSharerServingTheOthers)
{
    Start({});
    Member& sharer = Add();
    Member& leaving = Add();
    Member& staying = Add();
    for (Member* member : {&sharer, &leaving, &staying})
        member->OpenData();
    sharer.Request(MediaControl::RidGlimraStart);
    leaving.Request(MediaControl::RidGlimraJoin);
    staying.Request(MediaControl::RidGlimraJoin);
    ASSERT_TRUE(Roles(1, 2));
    sharer.Send("screen");
    EXPECT_EQ(leaving.Next(), "screen");
    EXPECT_EQ(staying.Next(), "screen");

    // Half a frame, then the connection ends: nothing of it reaches the sharer.
    leaving.data->Write({12, 0, 'h', 'a', 'l', 'f'});
    leaving.data->Close();
    ASSERT_TRUE(Roles(1, 1));
    staying.Send("input");
    EXPECT_EQ(sharer.Next(), "input");
    sharer.Send("more");
    EXPECT_EQ(staying.Next(), "more");
    EXPECT_TRUE(server->Reports().empty());
}

TEST_F(SharingRelay, TheSharersStopEndsTheSharingForEveryoneAndAViewersOwnStopForItAlone)
{
    Start({});
    Member& sharer = Add();
    Member& viewer = Add();
    Member& invited = Add();
    sharer.Request(MediaControl::RidGlimraStart);
    viewer.Request(MediaControl::RidGlimraJoin);
    ASSERT_TRUE(Roles(1, 1));

    // A viewer leaving is its own affair.
    viewer.Request(MediaControl::RidGlimraStop);
    ASSERT_TRUE(viewer.home.WaitFor(0, 1));
    ASSERT_TRUE(Roles(1, 0));
    viewer.Request(MediaControl::RidGlimraJoin);
    ASSERT_TRUE(Roles(1, 1));

    // The sharer's stop is answered to it and told to each other session,
    // joined or not.
    sharer.Request(MediaControl::RidGlimraStop);
    ASSERT_TRUE(Roles(0, 0));
    for (Member* member : {&sharer, &viewer, &invited})
        EXPECT_TRUE(member->home.WaitFor(0, member == &invited ? 1 : 2));
    EXPECT_EQ(sharer.Answers(), (std::vector<std::string>{"101", "103"}));
    EXPECT_EQ(viewer.Answers(), (std::vector<std::string>{"103", "103"}));
    EXPECT_EQ(invited.Answers(), std::vector<std::string>{"103"});
    EXPECT_EQ(Text(*invited.home.answers[0], "RET.VAL"), "0");
}

// The sharer's parameters reach every session of the conference with the
// sharer's name, so that a viewer names the screen it shows.
TEST_F(SharingRelay, TheSharersParametersReachEachSessionWithItsName)
{
    Start({});
    Member& sharer = Add();
    Member& viewer = Add();
    sharer.Request(MediaControl::RidGlimraStart);
    ASSERT_TRUE(sharer.home.WaitFor(0, 1));
    auto* params = new ctl::XMLDocument;
    params->SetValue("RID", static_cast<std::int32_t>(MediaControl::RidGlimraParams));
    params->SetValue("GLM.CTRL", true);
    params->SetValue("GLM.BNDW", std::uint32_t{64000});
    params->SetValue("USER.NAME", "alice");
    sharer.SendRequest(params);
    ASSERT_TRUE(sharer.home.WaitFor(0, 2));
    ASSERT_TRUE(viewer.home.WaitFor(0, 1));
    for (Member* member : {&sharer, &viewer}) {
        const auto& notice = *member->home.answers.back();
        EXPECT_EQ(Text(notice, "RID"), "108");
        EXPECT_EQ(Text(notice, "USER.NAME"), "alice");
        EXPECT_EQ(Text(notice, "GLM.BNDW"), "64000");
        EXPECT_EQ(Text(notice, "GLM.CTRL"), "1");
    }
}

TEST_F(SharingRelay, ABridgeListeningCarriesTheSessionsDataStreamBothWays)
{
    MediaServerScenario scenario;
    scenario.bridge = MediaServerScenario::Bridge::Listen;
    Start(scenario);
    ASSERT_NE(server->BridgePort(), 0);
    Member& bridged = Add();
    Socket host(ConnectToLoopback(server->BridgePort()));
    ASSERT_TRUE(host.Open());
    // The host speaks before the session's data stream is up: held for it.
    host.Write(Of("greeting"));
    bridged.OpenData();
    EXPECT_EQ(bridged.Next(), "greeting");
    bridged.Send("answer");
    EXPECT_EQ(host.Read(6), Of("answer"));
    // The viewer host leaving ends nothing of the sharer's.
    host.Close();
    bridged.Send("after");
    bridged.Request(MediaControl::RidGlimraStop);
    ASSERT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Count("GlimraStopRQ") == 1; }));
    EXPECT_TRUE(bridged.data->Read(0).empty());
}

TEST_F(SharingRelay, ABridgeConnectsToItsHostOnTheJoinAndItsEndClosesTheDataStream)
{
    std::uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);

    MediaServerScenario scenario;
    scenario.bridge = MediaServerScenario::Bridge::Connect;
    scenario.bridgePort = port;
    Start(scenario);
    Member& bridged = Add();
    bridged.OpenData();
    bridged.Request(MediaControl::RidGlimraJoin);
    Socket host(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    close(listener);
    ASSERT_TRUE(host.Open());
    host.Write(Of("greeting"));
    EXPECT_EQ(bridged.Next(), "greeting");
    bridged.Send("answer");
    EXPECT_EQ(host.Read(6), Of("answer"));
    // The sharing host ends: so does the session's data stream.
    host.Close();
    EXPECT_TRUE(bridged.data->Ended());
}

}  // namespace
