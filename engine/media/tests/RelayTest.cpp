#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvex/media/testing/LogLines.h"
#include "corvex/media/testing/RelayCall.h"
#include "h323/H323Capability.h"
#include "corvex/media/StatisticCollector.h"
#include "testbed/common/Patience.h"

namespace {

using media_testing::Bytes;
using media_testing::Example;
using media_testing::LogLines;
using media_testing::RelayCall;
using media_testing::Rtp;
using testbed::MediaServerDouble;
using testbed::MediaServerScenario;

constexpr const char* ConferenceText = "C0FE0000-0000-4000-8000-0000000000B1";

// The packet as sent, but for the sequence number and synchronisation source
// that an RTP session writes into every packet it sends.
::testing::AssertionResult SameButRenumbered(const Bytes& arrived, const Bytes& sent)
{
    if (arrived.size() != sent.size())
        return ::testing::AssertionFailure() << arrived.size() << " bytes for " << sent.size();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const bool rewritten = (i >= 2 && i < 4) || (i >= 8 && i < 12);
        if (!rewritten && arrived[i] != sent[i])
            return ::testing::AssertionFailure() << "byte " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

class Relay : public ::testing::Test {
protected:
    void SetUp() override { media_testing::OpenCodecAndLogs(); }
    void Start(MediaServerScenario scenario = {}, bool fastStart = true)
    {
        server = std::make_unique<MediaServerDouble>(std::move(scenario));
        server->Start();
        call.Start(*server, true, true, true, fastStart);
    }
    bool WaitFrames(int stream, std::size_t n)
    {
        return server->WaitUntil([&](MediaServerDouble& s) { return s.Frames(stream).size() >= n; });
    }

    LogLines log;
    std::unique_ptr<MediaServerDouble> server;
    RelayCall call{ConferenceText};
};

// Each channel of the call is bound to its stream, with its lines, whether
// the channels open by fast start or by H.245; the streams close with the
// channels when the conference ends.
TEST_F(Relay, EachChannelOpensItsStreamAndClosesItWithTheCall)
{
    const struct Row {
        int stream;
        const char* channelOpened;
        const char* streamEstablished;
        const char* channelClosed;
        const char* streamClosed;
    } rows[] = {
        {1, "6008 ", "6019 ", "6009 ", "6021 "},
        {2, "6006 ", "6022 ", "6007 ", "6024 "},
        {3, "6012 ", "6025 ", "6013 ", "6027 "},
        {4, "6010 ", "6028 ", "6011 ", "6030 "},
        {5, nullptr, "6031 ", nullptr, "6033 "},
    };
    for (const bool fastStart : {true, false}) {
        SCOPED_TRACE(fastStart);
        LogLines lines;
        Start({}, fastStart);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.stream);
            if (row.channelOpened) {
                EXPECT_TRUE(lines.WaitFor(row.channelOpened));
            }
            EXPECT_TRUE(lines.WaitFor(row.streamEstablished));
            EXPECT_TRUE(call.relay->IsStreamOpen(row.stream));
            EXPECT_EQ(server->StreamsOpen(row.stream), 1u);
        }
        call.Stop();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.stream);
            EXPECT_TRUE(lines.WaitFor(row.streamClosed));
            EXPECT_TRUE(server->WaitUntil([&](MediaServerDouble& s) { return s.StreamsOpen(row.stream) == 0; }));
        }
        EXPECT_EQ(lines.CountOf("6214 "), lines.CountOf("6215 "));
        server.reset();
    }
}

// The answering side's RTP appears on streams 2 and 4 as its session sent it:
// the CC 2 packet with 24 payload bytes is a 46-byte frame.
TEST_F(Relay, PacketsOfTheConferencingApplicationAppearOnStreams2And4Whole)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        MediaServerScenario scenario;
        scenario.crypt = crypt;
        Start(scenario);
        const Bytes packet = Rtp(2, 24);
        const struct {
            unsigned session;
            int stream;
        } routes[] = {{1, 2}, {2, 4}};
        for (const auto& route : routes) {
            SCOPED_TRACE(route.stream);
            ASSERT_TRUE(call.peer->SendMedia(route.session, packet));
            ASSERT_TRUE(WaitFrames(route.stream, 1));
            const auto frames = server->Frames(route.stream);
            EXPECT_EQ(frames[0].wireLength, 46u);
            EXPECT_EQ(frames[0].payload.size(), 44u);
            EXPECT_TRUE(SameButRenumbered(frames[0].payload, packet));
        }
        call.Stop();
        server.reset();
    }
}

// A burst of the answering side's packets, which the relay reads in batches
// and writes a batch at a time, appears on its stream packet by packet, whole
// and in order.
TEST_F(Relay, ABurstOfPacketsAppearsOnItsStreamWholeAndInOrder)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        MediaServerScenario scenario;
        scenario.crypt = crypt;
        Start(scenario);
        constexpr std::size_t Count = 100;
        std::vector<Bytes> sent;
        for (std::size_t i = 0; i < Count; ++i) {
            Bytes packet = Rtp(0, 20 + (i * 37) % 1000);
            packet[12] = static_cast<std::uint8_t>(i);
            ASSERT_TRUE(call.peer->SendMedia(1, packet));
            sent.push_back(std::move(packet));
        }
        ASSERT_TRUE(WaitFrames(2, Count));
        const auto frames = server->Frames(2);
        ASSERT_EQ(frames.size(), Count);
        for (std::size_t i = 0; i < Count; ++i)
            EXPECT_TRUE(SameButRenumbered(frames[i].payload, sent[i])) << i;
        call.Stop();
        server.reset();
    }
}

// A frame of the media server reaches the answering side with only its
// sequence number and synchronisation source changed.
TEST_F(Relay, FramesOfTheMediaServerReachTheConferencingApplicationRenumbered)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        MediaServerScenario scenario;
        scenario.crypt = crypt;
        Start(scenario);
        const struct {
            int stream;
            unsigned session;
        } routes[] = {{1, 1}, {3, 2}};
        for (const auto& route : routes) {
            SCOPED_TRACE(route.stream);
            ASSERT_EQ(server->Inject(route.stream, Example), 1u);
            const auto arrived = call.peer->WaitForMedia(route.session, 1, testbed::PatienceMs);
            ASSERT_EQ(arrived.size(), 1u);
            EXPECT_TRUE(SameButRenumbered(arrived[0], Example));
        }
        call.Stop();
        server.reset();
    }
}

// Reopening closes all five streams and opens again those whose media is on.
TEST_F(Relay, ReopenOpensTheStreamsOfTheMediaOnAfresh)
{
    server = std::make_unique<MediaServerDouble>();
    server->Start();
    call.Start(*server, true, false, true);
    const std::size_t hellos = server->Hellos().size();
    ASSERT_EQ(hellos, 3u);
    call.relay->ReopenStreams();
    ASSERT_TRUE(server->WaitUntil([&](MediaServerDouble& s) { return s.Hellos().size() == hellos + 3; }));
    // The streams connect side by side: their hellos come in any order.
    std::vector<int> reopened;
    for (std::size_t i = hellos; i < hellos + 3; ++i)
        reopened.push_back(server->Hellos()[i].stream);
    std::sort(reopened.begin(), reopened.end());
    EXPECT_EQ(reopened, (std::vector<int>{1, 2, 5}));
    for (const int stream : {1, 2, 5})
        EXPECT_TRUE(server->WaitUntil([&](MediaServerDouble& s) { return s.StreamsOpen(stream) == 1; }));
    for (const int stream : {3, 4})
        EXPECT_FALSE(call.relay->IsStreamOpen(stream));
    // The old streams' closes leave the new ones in their slots.
    EXPECT_TRUE(log.WaitFor("6033 ", 1));
    EXPECT_TRUE(call.relay->IsStreamOpen(5));
    EXPECT_TRUE(call.relay->IsStreamOpen(1));
}

// The relay offers what the conference uses; a later conference's set keeps
// no alternative set of an earlier one.
TEST(RelayCapabilities, TheTableHoldsTheMediaOfTheConferenceOnly)
{
    constexpr auto Audio = h323::H323Capability::e_Audio;
    constexpr auto Video = h323::H323Capability::e_Video;
    const struct Row {
        bool voice, video;
        std::vector<h323::H323Capability::MainTypes> types;
        std::vector<std::size_t> sets;  // capabilities per alternative set of descriptor 0
    } rows[] = {
        {true, true, {Audio, Video}, {1, 1}},
        {true, false, {Audio}, {1}},
        {false, true, {Video}, {1}},
        {false, false, {}, {}},
    };
    EndPoint relay;
    for (int conference = 0; conference < 2; ++conference) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(row.voice) + std::to_string(row.video));
            relay.SetMediaParameters(nullptr, 3, "", row.voice, row.video, false);
            ASSERT_EQ(relay.capabilities.GetSize(), row.types.size());
            for (std::size_t i = 0; i < row.types.size(); ++i)
                EXPECT_EQ(relay.capabilities.GetAt(i)->GetMainType(), row.types[i]);
            const auto& set = relay.capabilities.GetSet();
            std::vector<std::size_t> sets;
            if (set.Size() > 0)
                for (std::size_t j = 0; j < set[0]->Size(); ++j)
                    sets.push_back((*set[0])[j]->Size());
            EXPECT_EQ(set.Size(), row.types.empty() ? 0u : 1u);
            EXPECT_EQ(sets, row.sets);
        }
    }
}

// In a conference the double relays one session's outgoing streams to the
// other's incoming ones: what one conferencing application sends, the other
// plays.
TEST(RelayConference, TwoRelaysOfOneConferenceCarryEachOthersMedia)
{
    media_testing::OpenCodecAndLogs();
    MediaServerScenario scenario;
    scenario.relay = true;
    MediaServerDouble server(scenario);
    server.Start();
    RelayCall first(ConferenceText), second(ConferenceText);
    first.Start(server, true, true, false);
    second.Start(server, true, true, false);
    const Bytes voice = Rtp(0, 20);
    const Bytes video = Rtp(1, 40);
    ASSERT_TRUE(first.peer->SendMedia(1, voice));
    ASSERT_TRUE(first.peer->SendMedia(2, video));
    const auto heardVoice = second.peer->WaitForMedia(1, 1, testbed::PatienceMs);
    const auto seenVideo = second.peer->WaitForMedia(2, 1, testbed::PatienceMs);
    ASSERT_EQ(heardVoice.size(), 1u);
    ASSERT_EQ(seenVideo.size(), 1u);
    EXPECT_TRUE(SameButRenumbered(heardVoice[0], voice));
    EXPECT_TRUE(SameButRenumbered(seenVideo[0], video));
    EXPECT_TRUE(first.peer->WaitForMedia(1, 1, 0).empty());
}

// Through a tunnel every stream goes to its tunnel port as a channel of the
// tunnel, and relays as a direct one does.
TEST_F(Relay, StreamsThroughATunnelRelayBothWays)
{
    server = std::make_unique<MediaServerDouble>();
    server->Start(5);
    call.Start(*server, true, true, true, true, 0, 5);
    const Bytes packet = Rtp(0, 8);
    ASSERT_TRUE(call.peer->SendMedia(2, packet));
    ASSERT_TRUE(WaitFrames(4, 1));
    EXPECT_TRUE(SameButRenumbered(server->Frames(4)[0].payload, packet));
    ASSERT_EQ(server->Inject(1, Example), 1u);
    EXPECT_EQ(call.peer->WaitForMedia(1, 1, testbed::PatienceMs).size(), 1u);
}

// A stream whose key does not import is reported and stays closed; the other
// streams and the call go on.
TEST_F(Relay, AStreamWhoseKeyDoesNotImportStaysClosedAndTheRestRelays)
{
    MediaServerScenario scenario;
    scenario.badKey = "VOICE.IN.SK";
    server = std::make_unique<MediaServerDouble>(std::move(scenario));
    server->Start();
    // Streams 2 to 5 say hello; stream 1 never opens.
    call.Start(*server, true, true, true, true, 1);
    EXPECT_TRUE(log.WaitFor("5100 MediaServerDataConnection::MediaServerDataConnection(): NOT eCTData, the key of "
                            "stream 1 does not import"));
    EXPECT_FALSE(call.relay->IsStreamOpen(1));
    EXPECT_EQ(server->StreamsOpen(1), 0u);
    const Bytes packet = Rtp(0, 8);
    ASSERT_TRUE(call.peer->SendMedia(1, packet));
    ASSERT_TRUE(WaitFrames(2, 1));
    ASSERT_EQ(server->Inject(3, Example), 1u);
    EXPECT_EQ(call.peer->WaitForMedia(2, 1, testbed::PatienceMs).size(), 1u);
}

// Frames of the media server keep coming while the call ends: the transmit
// channels close under them, and none is written into after its close.
TEST_F(Relay, FramesArrivingWhileTheCallEndsNeverReachAClosedChannel)
{
    Start();
    std::atomic<bool> stop = false;
    std::thread injector([&] {
        while (!stop) {
            server->Inject(1, Example);
            server->Inject(3, Example);
        }
    });
    ASSERT_FALSE(call.peer->WaitForMedia(1, 3, testbed::PatienceMs).empty());
    call.Stop();
    stop = true;
    injector.join();
    EXPECT_TRUE(log.WaitFor("6021 "));
    EXPECT_TRUE(log.WaitFor("6027 "));
}

// The conferencing application as a process of its own, killed mid-call:
// its call ends on the transport, and the data stream that served it closes,
// with the conference's statistics record gone as after a hang-up, while
// nobody has hung up.
TEST_F(Relay, AConferencingApplicationKilledMidCallEndsTheDataStreamAndItsRecord)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(CONFERENCING_DOUBLE_PROGRAM, CONFERENCING_DOUBLE_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(out[1]);
    std::FILE* output = fdopen(out[0], "r");
    ASSERT_NE(output, nullptr);
    char line[64] = {};
    const bool listening = std::fgets(line, sizeof line, output) != nullptr && std::string(line).rfind("port ", 0) == 0;
    if (!listening)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(listening) << line;
    const std::string address = "ip$127.0.0.1:" + std::string(line + 5, std::strcspn(line + 5, "\n"));

    server = std::make_unique<MediaServerDouble>(MediaServerScenario{});
    server->Start();
    call.StartTo(*server, address, true, true, true);
    EXPECT_TRUE(log.WaitFor("6031 "));
    ASSERT_NE(StatisticCollector::Instance().GetStartTime(call.conference), 0.0);

    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    std::fclose(output);
    EXPECT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.StreamsOpen(5) == 0; }));
    EXPECT_TRUE(log.WaitFor("6033 "));
    // The call's end closes the control connection, which removes the record
    // on its worker before it goes.
    EXPECT_TRUE(log.WaitFor("6201 MediaServerControlChannel object deleted."));
    EXPECT_EQ(StatisticCollector::Instance().GetStartTime(call.conference), 0.0) << "the statistics record stayed";
    EXPECT_FALSE(call.relay->IsStreamOpen(5));
    EXPECT_EQ(call.exchange->GetState(), MediaExchange::Idle);
}

}  // namespace
