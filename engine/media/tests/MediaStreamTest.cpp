#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "corvex/media/testing/LogLines.h"
#include "corvex/media/testing/PatientAnswers.h"
#include "corvex/media/testing/RelayCall.h"
#include "ctl/SecurityCodec.h"
#include "h323/RTPFrame.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/testing/RecordingEndPoint.h"
#include "corvex/media/MediaServerDataConnection.h"
#include "corvex/media/StatisticCollector.h"
#include "testbed/common/Patience.h"
#include "testbed/media/MediaServerDouble.h"

namespace {

using media_testing::LogLines;
using media_testing::Bytes;
using media_testing::Example;
using media_testing::ExampleFrame;
using media_testing::Rtp;
using testbed::MediaServerDouble;
using testbed::MediaServerScenario;

constexpr const char* ConferenceText = "C0FE0000-0000-4000-8000-0000000000A7";

// The relay's side of the streams: the packets for the conferencing
// application and the closes, kept per stream.
class StreamOwner : public MediaStreamOwner {
public:
    void SendVoiceToClient(rtp::RTPFrame& frame) override { Keep(1, frame); }
    void SendVideoToClient(rtp::RTPFrame& frame) override { Keep(3, frame); }
    void SendToClient(std::int32_t stream, rtp::RTPFrame* const* frames, std::size_t count) override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            handOvers.push_back(count);
        }
        MediaStreamOwner::SendToClient(stream, frames, count);
    }
    void OnStreamClosed(std::int32_t stream, MediaServerDataConnection*) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed.push_back(stream);
        changed_.notify_all();
    }
    template <class Condition>
    bool WaitUntil(Condition condition)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, testbed::Patience, condition);
    }
    std::vector<Bytes> Packets(int stream)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return packets[stream];
    }

    std::vector<Bytes> packets[6];
    std::vector<int> closed;
    // The number of packets in each hand-over of several.
    std::vector<std::size_t> handOvers;

private:
    void Keep(int stream, const rtp::RTPFrame& frame)
    {
        std::lock_guard<std::mutex> guard(lock_);
        packets[stream].emplace_back(frame.bytes, frame.bytes + frame.PacketSize());
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
};

// A media session granted by the double through the control connection, and
// streams opened by hand with its ports and keys, as the relay opens them.
class MediaStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_testing::OpenCodecAndLogs();
        conference.FromString(ConferenceText);
    }
    void TearDown() override
    {
        for (auto* stream : streams)
            stream->Close();
        EXPECT_TRUE(owner.WaitUntil([&] { return owner.closed.size() >= streams.size(); }));
        cxa::ApplicationSharing::Instance().SetDataSink(nullptr);
        control.reset();
        // The control connection ends on its own worker and removes the
        // conference's statistics there before it goes; the next case's
        // session, with the same conference, must not find them still there.
        if (grants > 0) {
            EXPECT_TRUE(log.WaitFor("6201 MediaServerControlChannel object deleted.", grants));
        }
        EXPECT_EQ(StatisticCollector::Instance().GetStartTime(conference), 0.0) << "the statistics stayed";
    }

    void Grant(MediaServerScenario scenario = {})
    {
        server = std::make_unique<MediaServerDouble>(std::move(scenario));
        server->Start();
        control.reset();
        ++grants;
        exchange = std::make_unique<MediaExchange>(std::make_unique<RecordingEndPoint>(true));
        control = std::make_unique<MediaControl>(nullptr, exchange.get());
        control->Connect("", "127.0.0.1", false, 0, server->Port(), 0, conference, true, true, true, false);
        // The session record is complete once the exchange was told of it.
        ASSERT_TRUE(RecordingEndPoint::Of(*exchange)->WaitUntil([](const auto& calls) { return calls.size() == 3; }));
    }
    // The stream with the session's port and key (none unless CRYPT), made
    // and connected; null when its key does not import. `beforeConnect` is
    // given the stream made and not connecting yet.
    MediaServerDataConnection* Open(int stream, bool waitForHello = true,
                                    const std::function<void(MediaServerDataConnection&)>& beforeConnect = {})
    {
        const MediaSession& session = control->Session();
        const std::uint32_t ports[] = {0, session.voiceIn, session.voiceOut, session.videoIn, session.videoOut,
                                       session.data};
        const ctl::String keys[] = {"", session.voiceInKey, session.voiceOutKey, session.videoInKey,
                                    session.videoOutKey, session.dataKey};
        auto* connection = new MediaServerDataConnection(&owner, session.crypt ? keys[stream] : ctl::String(),
                                                         conference, session.sessionId, stream);
        if (connection->KeyFailed()) {
            connection->Close();
            EXPECT_TRUE(owner.WaitUntil([&] { return !owner.closed.empty(); }));
            return nullptr;
        }
        streams.push_back(connection);
        if (beforeConnect)
            beforeConnect(*connection);
        connection->Connect("127.0.0.1", static_cast<std::uint16_t>(ports[stream]), 0, false);
        if (waitForHello) {
            const std::size_t hellos = helloCount + 1;
            EXPECT_TRUE(server->WaitUntil([&](MediaServerDouble& s) { return s.Hellos().size() >= hellos; }));
            ++helloCount;
            EXPECT_TRUE(WaitConnected(*connection));
        }
        return connection;
    }
    // For what the sharing glue hands its sink, which tells nobody.
    template <class Condition>
    static bool Eventually(Condition condition)
    {
        const auto until = std::chrono::steady_clock::now() + testbed::Patience;
        while (!condition() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }
    // Whether the stream counts as connected once the jobs queued so far have
    // run. The flag is set on the stream's worker right after the hello went
    // out, so it is read there, by a job queued behind the one that sent the
    // hello: this thread never reads a stream that its worker may delete once
    // the stream closes, and it waits on the answer instead of polling.
    static bool WaitConnected(MediaServerDataConnection& connection)
    {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> connected = answer->get_future();
        connection.Queue().Push(new ConnectedProbe(connection, std::move(answer)));
        return connected.wait_for(testbed::Patience) == std::future_status::ready && connected.get();
    }
    // Answers false when a close ahead of it drops it unrun.
    class ConnectedProbe : public corvex::Job {
    public:
        ConnectedProbe(MediaServerDataConnection& connection, std::shared_ptr<std::promise<bool>> answer)
            : connection_(connection), answer_(std::move(answer))
        {
        }
        ~ConnectedProbe() override { Answer(false); }
        void Execute(corvex::ProcessJob&) override { Answer(connection_.IsConnected()); }
        bool IsDisposable() const override { return true; }

    private:
        void Answer(bool connected)
        {
            if (answer_) {
                answer_->set_value(connected);
                answer_.reset();
            }
        }
        MediaServerDataConnection& connection_;
        std::shared_ptr<std::promise<bool>> answer_;
    };
    bool WaitFrames(int stream, std::size_t n)
    {
        return server->WaitUntil([&](MediaServerDouble& s) { return s.Frames(stream).size() >= n; });
    }
    std::uint32_t Total(int stream, bool received)
    {
        return StatisticCollector::Instance().GetTotal(stream, conference, received);
    }

    media_testing::PatientAnswers patience;
    LogLines log;
    StreamOwner owner;
    ctl::GlobalUniqueId conference;
    std::unique_ptr<MediaExchange> exchange;
    std::unique_ptr<MediaServerDouble> server;
    std::unique_ptr<MediaControl> control;
    // Ends the case's session and streams so that the case can run again with
    // another scenario.
    void StartOver()
    {
        TearDown();
        streams.clear();
        helloCount = 0;
        owner.closed.clear();
        for (auto& packets : owner.packets)
            packets.clear();
    }

    std::vector<MediaServerDataConnection*> streams;
    std::size_t helloCount = 0;
    // The control connections made so far, each of which logs its end.
    std::size_t grants = 0;
};

Bytes Framed(const Bytes& payload)
{
    Bytes frame{static_cast<std::uint8_t>((payload.size() + 2) & 0xFF),
                static_cast<std::uint8_t>((payload.size() + 2) >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

TEST_F(MediaStreams, HelloIsTheSessionPlainAndTheConferenceCipheredAsCryptSays)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        MediaServerScenario scenario;
        scenario.crypt = crypt;
        Grant(scenario);
        for (int stream = 1; stream <= 5; ++stream)
            ASSERT_NE(Open(stream), nullptr);
        const auto hellos = server->Hellos();
        ASSERT_EQ(hellos.size(), 5u);
        for (const auto& hello : hellos) {
            SCOPED_TRACE(hello.stream);
            EXPECT_EQ(hello.length, 34u);
            EXPECT_TRUE(hello.known);
            EXPECT_EQ(hello.ciphered, crypt);
            EXPECT_TRUE(hello.valid);
            if (!crypt) {
                EXPECT_EQ(hello.cid, hello.conference);
            }
        }
        for (int stream = 1; stream <= 5; ++stream)
            EXPECT_EQ(StatisticCollector::Instance().IsStreamSecured(stream, conference), crypt);
        StartOver();
    }
}

TEST_F(MediaStreams, PacketsGoOutWholeAndComeInWholeCountedWithTheirLengthBytes)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        MediaServerScenario scenario;
        scenario.crypt = crypt;
        Grant(scenario);
        MediaServerDataConnection* opened[6] = {};
        for (int stream = 1; stream <= 5; ++stream)
            opened[stream] = Open(stream);
        // Streams 2 and 4 towards the server: the CC 2 packet with 24 bytes is
        // a 44-byte payload in a 46-byte frame.
        const Bytes outgoing = Rtp(2, 24);
        for (const int stream : {2, 4}) {
            opened[stream]->SendPacket(outgoing.data(), static_cast<std::uint32_t>(outgoing.size()));
            ASSERT_TRUE(WaitFrames(stream, 1));
            const auto frames = server->Frames(stream);
            EXPECT_EQ(frames[0].wireLength, 46u);
            EXPECT_EQ(frames[0].payload, outgoing);
            EXPECT_EQ(Total(stream, false), 46u);
        }
        // Streams 1 and 3 towards the conferencing application.
        for (const int stream : {1, 3}) {
            ASSERT_EQ(server->Inject(stream, Example), 1u);
            ASSERT_TRUE(owner.WaitUntil([&] { return !owner.packets[stream].empty(); }));
            EXPECT_EQ(owner.Packets(stream)[0], Example);
            EXPECT_EQ(Total(stream, true), 18u);
        }
        // Stream 5 both ways, through the sharing glue.
        std::vector<Bytes> shared;
        std::mutex sharedLock;
        cxa::ApplicationSharing::Instance().SetDataSink([&](const std::uint8_t* bytes, std::uint32_t length) {
            std::lock_guard<std::mutex> guard(sharedLock);
            shared.emplace_back(bytes, bytes + length);
        });
        const Bytes piece = {'R', 'F', 'B', ' ', '0', '0', '3'};
        ASSERT_EQ(server->Inject(5, piece), 1u);
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard<std::mutex> guard(sharedLock);
            return !shared.empty();
        }));
        {
            std::lock_guard<std::mutex> guard(sharedLock);
            ASSERT_EQ(shared.size(), 1u);
            EXPECT_EQ(shared[0], piece);
        }
        EXPECT_EQ(Total(5, true), 9u);
        cxa::ApplicationSharing::Instance().SendData(piece.data(), 7);
        ASSERT_TRUE(WaitFrames(5, 1));
        EXPECT_EQ(server->Frames(5)[0].payload, piece);
        EXPECT_EQ(Total(5, false), 9u);
        StartOver();
    }
}

// Packets sent with more to follow are held and go out with the first one sent
// without, or with SendHeld: each frame whole, in order, ciphered as alone and
// counted once.
TEST_F(MediaStreams, HeldFramesGoOutWholeInOrderWithTheLastOfTheirBatch)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        MediaServerScenario scenario;
        scenario.crypt = crypt;
        Grant(scenario);
        MediaServerDataConnection* voice = Open(2);
        ASSERT_NE(voice, nullptr);
        std::vector<Bytes> sent;
        std::uint32_t total = 0;
        const auto send = [&](std::size_t payload, bool more) {
            Bytes packet = Rtp(0, payload);
            packet[12] = static_cast<std::uint8_t>(sent.size());
            voice->SendPacket(packet.data(), static_cast<std::uint32_t>(packet.size()), more);
            sent.push_back(packet);
        };
        // A batch ended by its last packet, then one ended by SendHeld.
        for (const std::size_t payload : {24u, 1000u, 1u})
            send(payload, true);
        send(300, false);
        send(40, true);
        send(2000, true);
        voice->SendHeld();
        ASSERT_TRUE(WaitFrames(2, sent.size()));
        const auto frames = server->Frames(2);
        ASSERT_EQ(frames.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(frames[i].deciphered);
            EXPECT_EQ(frames[i].payload, sent[i]);
            total += frames[i].wireLength;
        }
        EXPECT_EQ(Total(2, false), total);
        // Nothing is left held: SendHeld again writes nothing more.
        voice->SendHeld();
        send(12, false);
        ASSERT_TRUE(WaitFrames(2, sent.size()));
        EXPECT_EQ(server->Frames(2).size(), sent.size());
        StartOver();
    }
}

TEST_F(MediaStreams, ALongDataPieceIsSplitSoNoLengthWraps)
{
    Grant();
    MediaServerDataConnection* data = Open(5);
    Bytes piece(70000);
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<std::uint8_t>(i * 7);
    data->SendPacket(piece.data(), static_cast<std::uint32_t>(piece.size()));
    ASSERT_TRUE(WaitFrames(5, 2));
    Bytes joined;
    for (const auto& frame : server->Frames(5)) {
        EXPECT_LE(frame.wireLength, 0xFFFFu);
        EXPECT_EQ(frame.wireLength, frame.payload.size() + 2);
        joined.insert(joined.end(), frame.payload.begin(), frame.payload.end());
    }
    EXPECT_EQ(joined, piece);
}

TEST_F(MediaStreams, NothingIsSentOrCountedBeforeTheConnect)
{
    Grant();
    const Bytes packet = Rtp(0, 4);
    MediaServerDataConnection* voice = Open(2, false, [&](MediaServerDataConnection& made) {
        made.SendPacket(packet.data(), static_cast<std::uint32_t>(packet.size()));
    });
    // The hello on the wire means the worker is in the connect, which the
    // probe queued now runs after.
    ASSERT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Hellos().size() == 1; }));
    ASSERT_TRUE(WaitConnected(*voice));
    voice->SendPacket(packet.data(), static_cast<std::uint32_t>(packet.size()));
    ASSERT_TRUE(WaitFrames(2, 1));
    EXPECT_EQ(server->Frames(2).size(), 1u);
    EXPECT_EQ(Total(2, false), 18u);
}

TEST_F(MediaStreams, AKeyThatDoesNotImportKeepsTheStreamClosed)
{
    for (const char* key : {"VOICE.OUT.SK", "DATA.SK"}) {
        SCOPED_TRACE(key);
        MediaServerScenario scenario;
        scenario.badKey = key;
        Grant(scenario);
        const int stream = std::string(key) == "DATA.SK" ? 5 : 2;
        EXPECT_EQ(Open(stream, false), nullptr);
        EXPECT_FALSE(StatisticCollector::Instance().IsStreamSecured(stream, conference));
        EXPECT_EQ(server->StreamsOpen(stream), 0u);
        owner.closed.clear();
    }
}

// Frames the reassembly is fed in pieces, without a socket: every complete
// frame is processed once, in order, whatever the pieces.
TEST_F(MediaStreams, ReassemblyTakesEveryFrameOnceWhateverTheReads)
{
    Grant();
    const Bytes& first = ExampleFrame;
    const Bytes second = Framed(Rtp(1, 3));
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    const struct Row {
        const char* what;
        std::vector<std::size_t> cuts;  // where reads end, within both frames
    } rows[] = {
        {"two frames in one read", {}},
        {"a frame over two reads", {7}},
        {"the length field split", {1}},
        {"byte by byte", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {"the second frame's length with the first", {first.size() + 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StreamOwner local;
        auto* connection = new MediaServerDataConnection(&local, "", conference, control->Session().sessionId, 1);
        std::size_t at = 0;
        std::vector<std::size_t> cuts = row.cuts;
        cuts.push_back(both.size());
        for (const std::size_t cut : cuts) {
            connection->Reassemble(both.data() + at, static_cast<std::uint32_t>(cut - at));
            at = cut;
        }
        const auto packets = local.Packets(1);
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_EQ(packets[0], Example);
        EXPECT_EQ(packets[1], Rtp(1, 3));
        connection->Close();
        ASSERT_TRUE(local.WaitUntil([&] { return !local.closed.empty(); }));
    }
}

// The packets of one read reach the relay together, in order, at most a batch
// at a time; each keeps its own length although the frames that carry them are
// reused. A frame processed on its own goes at once.
TEST_F(MediaStreams, ThePacketsOfOneReadAreHandedOverTogetherInOrder)
{
    Grant();
    StreamOwner local;
    auto* connection = new MediaServerDataConnection(&local, "", conference, control->Session().sessionId, 3);
    constexpr std::size_t Count = MediaServerDataConnection::BatchSize + 4;
    Bytes read;
    std::vector<Bytes> sent;
    for (std::size_t i = 0; i < Count; ++i) {
        Bytes packet = Rtp(i % 3, 40 - i);
        packet[3] = static_cast<std::uint8_t>(i);
        const Bytes frame = Framed(packet);
        read.insert(read.end(), frame.begin(), frame.end());
        sent.push_back(packet);
    }
    connection->Reassemble(read.data(), static_cast<std::uint32_t>(read.size()));
    EXPECT_EQ(local.Packets(3), sent);
    EXPECT_EQ(local.handOvers, (std::vector<std::size_t>{MediaServerDataConnection::BatchSize, 4}));

    Bytes alone = Framed(Rtp(0, 8));
    connection->ProcessMessage(alone.data(), static_cast<std::uint32_t>(alone.size()));
    EXPECT_EQ(local.Packets(3).size(), Count + 1);
    EXPECT_EQ(local.handOvers.size(), 2u);
    connection->Close();
    ASSERT_TRUE(local.WaitUntil([&] { return !local.closed.empty(); }));
}

// The worker reads what arrives 4096 bytes at a time until the stream is
// empty, without a read event for each read: bytes that fill the reads exactly
// are all taken, and what comes after them is still read.
TEST_F(MediaStreams, BytesThatFillWholeReadsAreTakenAndLaterOnesStillArrive)
{
    // Plain, so that the frames can go on the wire as they are.
    MediaServerScenario scenario;
    scenario.crypt = false;
    Grant(scenario);
    ASSERT_NE(Open(1), nullptr);
    Bytes burst;
    std::vector<Bytes> sent;
    for (std::uint8_t i = 0; i < 12; ++i) {
        Bytes packet = Rtp(0, 1010);
        packet[3] = i;
        const Bytes frame = Framed(packet);
        ASSERT_EQ(frame.size(), 1024u);
        burst.insert(burst.end(), frame.begin(), frame.end());
        sent.push_back(packet);
    }
    ASSERT_EQ(burst.size(), 3 * MediaServerDataConnection::ReadSize);
    ASSERT_EQ(server->InjectRaw(1, burst), 1u);
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.packets[1].size() >= sent.size(); }));
    EXPECT_TRUE(owner.Packets(1) == sent);
    ASSERT_EQ(server->Inject(1, Example), 1u);
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.packets[1].size() > sent.size(); }));
    EXPECT_EQ(owner.Packets(1).back(), Example);
}

// What the double sends on a stream that a relay cannot take: each ends as
// reported, the stream alive unless it cannot be followed.
TEST_F(MediaStreams, FramesThatDoNotFitAreReportedAndTheStreamGoesOnOrCloses)
{
    const struct Row {
        const char* what;
        int stream;
        Bytes bytes;      // sent as they are
        const char* report;
        bool closes;
    } rows[] = {
        {"length 0", 1, {0x00, 0x00, 0x00, 0x00}, "5100 MediaServerDataConnection::OnReceiveData(): frame length 0", true},
        {"length 1", 3, {0x01, 0x00, 0x00}, "5100 MediaServerDataConnection::OnReceiveData(): frame length 1", true},
        {"RTP over 2060 bytes", 1, Framed(Rtp(0, 2049)), "5100 MediaServerDataConnection::ProcessMessage(): RTP packet of 2061", false},
        {"shorter than its header", 1, Framed(Bytes(11, 0x80)), "5100 MediaServerDataConnection::ProcessMessage(): RTP packet of 11", false},
        {"shorter than its sources", 3, Framed(Bytes{0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}), "5100 MediaServerDataConnection::ProcessMessage(): RTP packet of 16", false},
        {"a frame on stream 2", 2, Framed(Example), "5100 MediaServerDataConnection::ProcessMessage(): unknown type 2", false},
        {"a frame on stream 4", 4, Framed(Example), "5100 MediaServerDataConnection::ProcessMessage(): unknown type 4", false},
    };
    MediaServerScenario scenario;
    scenario.crypt = false;
    Grant(scenario);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t closedBefore = owner.closed.size();
        MediaServerDataConnection* connection = Open(row.stream);
        ASSERT_EQ(server->InjectRaw(row.stream, row.bytes), 1u);
        ASSERT_TRUE(log.WaitFor(row.report));
        if (row.closes) {
            ASSERT_TRUE(owner.WaitUntil([&] { return owner.closed.size() > closedBefore; }));
            streams.pop_back();
            ASSERT_TRUE(server->WaitUntil([&](MediaServerDouble& s) { return s.StreamsOpen(row.stream) == 0; }));
            continue;
        }
        // Still alive: a good frame behind it arrives.
        const std::size_t before = owner.Packets(row.stream == 3 ? 3 : 1).size();
        if (row.stream == 1 || row.stream == 3) {
            ASSERT_EQ(server->Inject(row.stream, Example), 1u);
            ASSERT_TRUE(owner.WaitUntil([&] { return owner.packets[row.stream].size() > before; }));
        }
        connection->Close();
        ASSERT_TRUE(owner.WaitUntil([&] { return owner.closed.size() > closedBefore; }));
        streams.pop_back();
        ASSERT_TRUE(server->WaitUntil([&](MediaServerDouble& s) { return s.StreamsOpen(row.stream) == 0; }));
    }
}

// A payload that does not decipher is reported and dropped, never handed on
// as the failed call left it; the stream goes on.
TEST_F(MediaStreams, AFrameThatDoesNotDecipherIsDroppedAndTheStreamGoesOn)
{
    if ((ctl::SecurityCodec::AvailableProviders() & 2) == 0)
        GTEST_SKIP() << "3DES keys need the Enhanced provider";
    MediaServerScenario scenario;
    scenario.blockCipherStreams = true;
    Grant(scenario);
    std::vector<Bytes> shared;
    std::mutex sharedLock;
    cxa::ApplicationSharing::Instance().SetDataSink([&](const std::uint8_t* bytes, std::uint32_t length) {
        std::lock_guard<std::mutex> guard(sharedLock);
        shared.emplace_back(bytes, bytes + length);
    });
    const struct Row {
        int stream;
        const char* report;
    } rows[] = {
        {1, "5100 MediaServerDataConnection::ProcessMessage(): NOT eCTData, err = "},
        {5, "5100 MediaServerDataConnection::ProcessMessage(): eCTData, err = "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stream);
        Open(row.stream);
        // Thirteen bytes are no whole number of 8-byte blocks.
        ASSERT_EQ(server->InjectRaw(row.stream, Framed(Bytes(13, 0x80))), 1u);
        ASSERT_TRUE(log.WaitFor(row.report));
        const Bytes payload = row.stream == 5 ? Bytes{'R', 'F', 'B'} : Example;
        ASSERT_EQ(server->Inject(row.stream, payload), 1u);
        if (row.stream == 1) {
            ASSERT_TRUE(owner.WaitUntil([&] { return !owner.packets[1].empty(); }));
            EXPECT_EQ(owner.Packets(1), std::vector<Bytes>{Example});
        } else {
            ASSERT_TRUE(Eventually([&] {
                std::lock_guard<std::mutex> guard(sharedLock);
                return !shared.empty();
            }));
            std::lock_guard<std::mutex> guard(sharedLock);
            EXPECT_EQ(shared, std::vector<Bytes>{payload});
        }
    }
    // Outgoing frames are whole blocks, which the double deciphers.
    const Bytes packet = Rtp(1, 7);
    Open(2)->SendPacket(packet.data(), static_cast<std::uint32_t>(packet.size()));
    ASSERT_TRUE(WaitFrames(2, 1));
    EXPECT_TRUE(server->Frames(2)[0].deciphered);
    EXPECT_EQ(server->Frames(2)[0].payload, packet);
    EXPECT_TRUE(server->Hellos()[0].valid);
}

// A loopback port nobody listens on.
std::uint16_t ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(MediaStreams, AStreamThatCannotConnectIsLoggedAndSendsNothing)
{
    MediaServerScenario scenario;
    scenario.streams = false;
    const std::uint16_t closed = ClosedPort();
    ASSERT_NE(closed, 0);
    scenario.ports.fill(closed);
    Grant(scenario);
    MediaServerDataConnection* voice = Open(2, false);
    ASSERT_TRUE(log.WaitFor("6023 Outgoing voice connection with Media Server failed. Error Code: 10061."));
    EXPECT_FALSE(voice->IsConnected());
    const Bytes packet = Rtp(0, 4);
    voice->SendPacket(packet.data(), static_cast<std::uint32_t>(packet.size()));
    EXPECT_EQ(Total(2, false), 0u);
    EXPECT_FALSE(StatisticCollector::Instance().IsStreamConnected(2, conference));
}

TEST_F(MediaStreams, AStreamClosedMidFrameClosesWithoutTheFrame)
{
    MediaServerScenario scenario;
    scenario.crypt = false;
    Grant(scenario);
    Open(1);
    // The example frame's first ten bytes, through the double's command language.
    ASSERT_EQ(server->Command("raw 1 12008004000A000003E8"), "ok 1");
    ASSERT_EQ(server->Command("closestream 1"), "ok 1");
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.closed.size() == 1; }));
    streams.clear();
    EXPECT_TRUE(owner.Packets(1).empty());
    EXPECT_TRUE(log.WaitFor("6021 Incoming voice connection with Media Server closed."));
    EXPECT_FALSE(StatisticCollector::Instance().IsStreamConnected(1, conference));
}

}  // namespace
