#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "RelayCall.h"
#include "h323/H323Connection.h"
#include "h323/RTPChannel.h"
#include "h323/RTP_UDP.h"
#include "testbed/conferencing/ConferencingDouble.h"
#include "testbed/media/MediaServerDouble.h"

namespace {

using testbed::ConferencingDouble;
using testbed::ConferencingScenario;
using testbed::MediaServerDouble;
using testbed::MediaServerScenario;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* ConferenceText = "C0FE0000-0000-4000-8000-0000000000C7";
constexpr auto Patience = std::chrono::seconds(20);

// The double's lines as they come, from any thread.
class Lines {
public:
    ConferencingDouble::Output Sink()
    {
        return [this](const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
            changed_.notify_all();
        };
    }
    // Waits for a line that starts with the text.
    bool WaitFor(const std::string& start)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, Patience, [&] {
            for (const std::string& line : lines_)
                if (line.rfind(start, 0) == 0)
                    return true;
            return false;
        });
    }
    void Clear()
    {
        std::lock_guard guard(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

std::uint64_t BigEndian(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// An RTP packet as the media server relays another user's: version 2, the
// payload type, and a payload of n bytes that starts with the packet number.
Bytes Packet(std::uint8_t payloadType, std::uint32_t number, std::size_t n)
{
    Bytes packet(12 + n, 0x33);
    packet[0] = 0x80;
    packet[1] = payloadType;
    packet[2] = 0;
    packet[3] = static_cast<std::uint8_t>(number);
    for (int i = 0; i < 4 && static_cast<std::size_t>(i) < n; ++i)
        packet[12 + i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
    return packet;
}

// The engine's relay calling a conferencing double, as a conference's media
// start: the media double grants the session, the relay endpoint places the
// H.323 call and binds the channels to the streams.
class ConferencingDoubleCall : public ::testing::Test {
protected:
    void SetUp() override { media_testing::OpenCodecAndLogs(); }
    void TearDown() override
    {
        EndCall();
        if (conferencing)
            conferencing->Stop();
    }

    void StartDouble(ConferencingScenario scenario)
    {
        // Quick packets, so that a few of each arrive soon.
        scenario.voice.intervalMs = 10;
        scenario.video.intervalMs = 20;
        conferencing = std::make_unique<ConferencingDouble>(scenario, lines.Sink());
        ASSERT_NE(conferencing->Port(), 0u);
    }
    void PlaceCall(bool crypt = true)
    {
        MediaServerScenario media;
        media.crypt = crypt;
        server = std::make_unique<MediaServerDouble>(media);
        server->Start();
        conference.FromString(ConferenceText);
        auto made = std::make_unique<EndPoint>();
        exchange = std::make_unique<MediaExchange>(std::move(made));
        control = std::make_unique<MediaControl>(nullptr, exchange.get());
        control->Connect(ctl::String(conferencing->Address()), "127.0.0.1", false, 0, server->Port(), 0, conference,
                         true, true, false, false);
        ASSERT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Hellos().size() >= 4; }, Patience));
    }
    // Ends the conference as the engine does.
    void EndCall()
    {
        control.reset();
        exchange.reset();
    }
    bool WaitFrames(int stream, std::size_t n)
    {
        return server->WaitUntil([&](MediaServerDouble& s) { return s.Frames(stream).size() >= n; }, Patience);
    }
    // The double's local RTP port of the medium's receive channel.
    std::uint16_t ReceivePort(unsigned sessionID)
    {
        h323::H323Connection* connection = conferencing->CurrentConnection();
        if (connection == nullptr)
            return 0;
        auto* channel = dynamic_cast<h323::RTPChannel*>(connection->FindChannel(sessionID, true));
        auto* session = channel ? dynamic_cast<rtp::RTP_UDP*>(&channel->GetSession()) : nullptr;
        return session ? static_cast<std::uint16_t>(session->GetLocalDataPort()) : 0;
    }

    Lines lines;
    std::unique_ptr<ConferencingDouble> conferencing;
    std::unique_ptr<MediaServerDouble> server;
    ctl::GlobalUniqueId conference;
    std::unique_ptr<MediaExchange> exchange;
    std::unique_ptr<MediaControl> control;
};

// The double answers the relay's call, opening the channels by fast start or
// by H.245; numbered voice and video leave it on streams 2 and 4, the media
// server's packets on streams 1 and 3 reach it, and the record and summary
// say so; the relay's hang-up clears the call.
TEST_F(ConferencingDoubleCall, AnswersAndCarriesMediaBothWays)
{
    const struct Row {
        bool fastStart;
        bool tunnelling;
        bool crypt;
    } rows[] = {{true, true, true}, {false, true, false}, {false, false, true}};
    const struct Route {
        int medium;
        unsigned session;
        int outStream, inStream;
        std::uint8_t payloadType;
        std::size_t payloadBytes;
    } routes[] = {{ConferencingDouble::Voice, 1, 2, 1, 4, 24}, {ConferencingDouble::Video, 2, 4, 3, 34, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.fastStart) + std::to_string(row.tunnelling) + std::to_string(row.crypt));
        lines.Clear();
        ConferencingScenario scenario;
        scenario.call.fastStart = row.fastStart;
        scenario.call.tunnelling = row.tunnelling;
        StartDouble(scenario);
        PlaceCall(row.crypt);
        ASSERT_TRUE(lines.WaitFor("call established"));
        for (const char* line : {"channel open voice transmit", "channel open voice receive",
                                 "channel open video transmit", "channel open video receive"})
            EXPECT_TRUE(lines.WaitFor(line)) << line;

        for (const Route& route : routes) {
            SCOPED_TRACE(route.medium);
            // Out: numbered packets one after the other, each a frame of
            // the stream (those sent before the stream opened are lost).
            ASSERT_TRUE(WaitFrames(route.outStream, 3));
            const auto frames = server->Frames(route.outStream);
            const std::uint64_t first = BigEndian(frames[0].payload.data() + 12, 4);
            for (std::size_t i = 0; i < 3; ++i) {
                const Bytes& packet = frames[i].payload;
                ASSERT_EQ(packet.size(), 12 + route.payloadBytes);
                EXPECT_EQ(packet[1] & 0x7F, route.payloadType);
                EXPECT_EQ(BigEndian(packet.data() + 12, 4), first + i);
                EXPECT_EQ(BigEndian(packet.data() + 2, 2), (BigEndian(frames[0].payload.data() + 2, 2) + i) & 0xFFFF);
            }
            // In: what the media server sends arrives and is recorded.
            for (std::uint32_t number = 0; number < 3; ++number)
                ASSERT_EQ(server->Inject(route.inStream, Packet(route.payloadType, number, 40)), 1u);
            ASSERT_TRUE(conferencing->WaitForReceived(route.medium, 3, Patience));
        }

        EndCall();
        ASSERT_TRUE(lines.WaitFor("call cleared eEndedByRemoteUser"));
        conferencing->Stop();
        const std::string path = ::testing::TempDir() + "conferencing-record.txt";
        std::string error;
        ASSERT_TRUE(conferencing->WriteRecord(path, error)) << error;
        std::ifstream file(path);
        std::size_t sent[2] = {0, 0}, received[2] = {0, 0};
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string direction, medium, crc;
            unsigned sequence = 0, ssrc = 0, timestamp = 0, marker = 0, payloadType = 0, length = 0;
            long long timeUs = 0;
            ASSERT_TRUE(fields >> direction >> medium >> sequence >> ssrc >> timestamp >> marker >> payloadType >>
                        length >> crc >> timeUs)
                << line;
            const int m = medium == "voice" ? 0 : 1;
            EXPECT_EQ(payloadType, routes[m].payloadType) << line;
            EXPECT_EQ(crc.size(), 8u);
            EXPECT_GT(timeUs, 0);
            if (direction == "sent") {
                EXPECT_EQ(length, routes[m].payloadBytes);
                ++sent[m];
            } else {
                ASSERT_EQ(direction, "recv");
                EXPECT_EQ(length, 40u);
                ++received[m];
            }
        }
        for (const Route& route : routes) {
            EXPECT_GE(sent[route.medium], 3u);
            EXPECT_EQ(sent[route.medium], conferencing->SentCount(route.medium));
            EXPECT_EQ(received[route.medium], 3u);
        }
        const auto summary = conferencing->SummaryLines();
        ASSERT_EQ(summary.size(), 2u);
        EXPECT_EQ(summary[0], "summary voice sent=" + std::to_string(sent[0]) + " received=3");
        EXPECT_EQ(summary[1], "summary video sent=" + std::to_string(sent[1]) + " received=3");
        server.reset();
        conferencing.reset();
    }
}

// The record holds what went on the wire: sequence numbers by one and one
// source per channel, timestamps moving on by the interval, the packet
// number and send time in the payload.
TEST_F(ConferencingDoubleCall, RecordsEachSentPacketAsItLeft)
{
    StartDouble({});
    PlaceCall(false);
    ASSERT_TRUE(WaitFrames(2, 5));
    ASSERT_TRUE(WaitFrames(4, 3));
    EndCall();
    ASSERT_TRUE(lines.WaitFor("call cleared"));
    const struct {
        int medium;
        std::uint32_t step;
        bool everyMarker;
    } media[] = {{ConferencingDouble::Voice, 80, false}, {ConferencingDouble::Video, 1800, true}};
    for (const auto& medium : media) {
        std::vector<testbed::RtpRecordEntry> sent;
        for (const auto& entry : conferencing->Record())
            if (entry.sent && entry.medium == medium.medium)
                sent.push_back(entry);
        ASSERT_GE(sent.size(), 3u);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sent[i].ssrc, sent[0].ssrc);
            EXPECT_EQ(sent[i].sequence, static_cast<std::uint16_t>(sent[0].sequence + i));
            EXPECT_EQ(sent[i].timestamp, i * medium.step);
            EXPECT_EQ(sent[i].marker, medium.everyMarker || i == 0);
            ASSERT_TRUE(sent[i].numbered);
            EXPECT_EQ(sent[i].number, i);
            EXPECT_EQ(sent[i].sendTimeNs / 1000, sent[i].timeUs);
        }
    }
}

// Packets the double cannot read each give a line; the call and the media go
// on.
TEST_F(ConferencingDoubleCall, GarbagePacketsAreToldAndTheMediaGoesOn)
{
    StartDouble({});
    PlaceCall(false);
    ASSERT_EQ(server->Inject(1, Packet(4, 0, 24)), 1u);
    ASSERT_TRUE(conferencing->WaitForReceived(ConferencingDouble::Voice, 1, Patience));
    const std::uint16_t port = ReceivePort(1);
    ASSERT_NE(port, 0u);

    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const struct {
        Bytes datagram;
        const char* line;
    } cases[] = {
        {{0x80, 0x04, 0x00}, "bad packet dropped: session 1, received data packet too small: 3 bytes"},
        {Packet(4, 9, 24), "bad packet dropped: packet from SSRC=858993459 ignored"},
    };
    for (const auto& garbage : cases) {
        SCOPED_TRACE(garbage.line);
        ASSERT_EQ(sendto(udp, garbage.datagram.data(), garbage.datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(garbage.datagram.size()));
        EXPECT_TRUE(lines.WaitFor(garbage.line));
    }
    close(udp);
    // Through the relay a packet too short to carry a number is recorded and
    // told.
    ASSERT_EQ(server->Inject(1, Packet(4, 1, 2)), 1u);
    EXPECT_TRUE(lines.WaitFor("bad packet voice: 2 payload bytes carry no packet number"));
    ASSERT_EQ(server->Inject(1, Packet(4, 2, 24)), 1u);
    ASSERT_TRUE(conferencing->WaitForReceived(ConferencingDouble::Voice, 3, Patience));
    EXPECT_EQ(conferencing->ReceivedCount(ConferencingDouble::Voice), 3u);
}

// A caller that connects and drops in the middle of its Setup leaves the
// double listening; the next call is answered.
TEST_F(ConferencingDoubleCall, ACallerThatDropsLeavesTheDoubleAnswering)
{
    StartDouble({});
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(tcp, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(conferencing->Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(tcp, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // A TPKT header that promises 200 bytes, then the caller is gone.
    const std::uint8_t partial[] = {0x03, 0x00, 0x00, 0xC8, 0x08, 0x02};
    ASSERT_EQ(write(tcp, partial, sizeof partial), static_cast<ssize_t>(sizeof partial));
    close(tcp);
    PlaceCall();
    EXPECT_TRUE(lines.WaitFor("call established"));
    EXPECT_TRUE(lines.WaitFor("channel open voice transmit"));
}

// The double that clears the call after a time: the engine's side sees the
// call end, the double says why.
TEST_F(ConferencingDoubleCall, HangsUpWhenToldTo)
{
    ConferencingScenario scenario;
    scenario.hangUpAfterMs = 300;
    StartDouble(scenario);
    PlaceCall(false);
    ASSERT_TRUE(lines.WaitFor("call established"));
    EXPECT_TRUE(lines.WaitFor("call cleared eEndedByLocalUser"));
    EXPECT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.StreamsOpen(2) == 0; }, Patience));
}

}  // namespace
