#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "corvex/media/testing/RelayCall.h"
#include "h323/H323Connection.h"
#include "h323/RTPChannel.h"
#include "h323/RTP_UDP.h"
#include "testbed/conferencing/ConferencingDouble.h"
#include "testbed/conferencing/OutputLines.h"
#include "testbed/media/MediaServerDouble.h"

namespace {

using testbed::ConferencingDouble;
using testbed::ConferencingScenario;
using testbed::MediaServerDouble;
using testbed::MediaServerScenario;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* ConferenceText = "C0FE0000-0000-4000-8000-0000000000C7";
using testbed::Patience;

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

    // Packets go only when a test sends them: RTP on loopback reaches
    // whoever holds a port, and a port freed here may soon be another
    // process's, so nothing is sent on a timer past what a test awaits.
    void StartDouble(ConferencingScenario scenario)
    {
        scenario.voice.intervalMs = 0;
        scenario.video.intervalMs = 0;
        conferencing = std::make_unique<ConferencingDouble>(scenario, lines.Sink());
        ASSERT_NE(conferencing->Port(), 0u);
    }
    void PlaceCall(bool crypt = true) { PlaceCallTo(conferencing->Address(), crypt); }
    void PlaceCallTo(const std::string& address, bool crypt)
    {
        MediaServerScenario media;
        media.crypt = crypt;
        server = std::make_unique<MediaServerDouble>(media);
        server->Start();
        conference.FromString(ConferenceText);
        auto made = std::make_unique<EndPoint>();
        // Another program's late media at a port of the engines' range would
        // pass for the conferencing application's.
        media_testing::UseOwnRtpPorts(*made);
        exchange = std::make_unique<MediaExchange>(std::move(made));
        control = std::make_unique<MediaControl>(nullptr, exchange.get());
        control->Connect(ctl::String(address), "127.0.0.1", false, 0, server->Port(), 0, conference,
                         true, true, false, false);
        ASSERT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Hellos().size() >= 4; }, Patience));
    }
    // Ends the conference as the engine does.
    void EndCall()
    {
        control.reset();
        exchange.reset();
    }
    bool WaitFrames(int stream, std::size_t n, std::chrono::milliseconds limit = Patience)
    {
        return server->WaitUntil([&](MediaServerDouble& s) { return s.Frames(stream).size() >= n; }, limit);
    }
    // The relay drops what comes before a channel is bound to its stream:
    // packets go one by one, one each 50 ms, until the first one passes each
    // way (within the patience).
    void OpenOutbound(int medium, int stream)
    {
        const auto end = std::chrono::steady_clock::now() + Patience;
        while (!WaitFrames(stream, 1, std::chrono::milliseconds(50)) && std::chrono::steady_clock::now() < end)
            conferencing->Send(medium);
        ASSERT_TRUE(WaitFrames(stream, 1, std::chrono::milliseconds(0)));
    }
    void OpenInbound(int medium, int stream, std::uint8_t payloadType)
    {
        const auto end = std::chrono::steady_clock::now() + Patience;
        for (std::uint32_t i = 0; !conferencing->WaitForReceived(medium, 1, std::chrono::milliseconds(50)) &&
                                  std::chrono::steady_clock::now() < end;
             ++i)
            server->Inject(stream, Packet(payloadType, WarmUp + i, 40));
        ASSERT_TRUE(conferencing->WaitForReceived(medium, 1, std::chrono::milliseconds(0)));
    }
    // Received packets of the medium numbered below the warm-up ones.
    std::size_t Counted(int medium)
    {
        std::size_t n = 0;
        for (const auto& entry : conferencing->Record())
            n += (!entry.sent && entry.medium == medium && entry.numbered && entry.number < WarmUp) ? 1 : 0;
        return n;
    }
    bool WaitCounted(int medium, std::size_t n)
    {
        const auto end = std::chrono::steady_clock::now() + Patience;
        while (Counted(medium) < n && std::chrono::steady_clock::now() < end)
            conferencing->WaitForReceived(medium, conferencing->ReceivedCount(medium) + 1,
                                          std::chrono::milliseconds(100));
        return Counted(medium) == n;
    }
    static constexpr std::uint32_t WarmUp = 1000;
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

    testbed::OutputLines lines;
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
            // the stream.
            OpenOutbound(route.medium, route.outStream);
            const std::size_t before = server->Frames(route.outStream).size();
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(conferencing->Send(route.medium));
            ASSERT_TRUE(WaitFrames(route.outStream, before + 3));
            const auto all = server->Frames(route.outStream);
            const std::vector<MediaServerDouble::Frame> frames(all.end() - 3, all.end());
            const std::uint64_t first = BigEndian(frames[0].payload.data() + 12, 4);
            for (std::size_t i = 0; i < 3; ++i) {
                const Bytes& packet = frames[i].payload;
                ASSERT_EQ(packet.size(), 12 + route.payloadBytes);
                EXPECT_EQ(packet[1] & 0x7F, route.payloadType);
                EXPECT_EQ(BigEndian(packet.data() + 12, 4), first + i);
                EXPECT_EQ(BigEndian(packet.data() + 2, 2), (BigEndian(frames[0].payload.data() + 2, 2) + i) & 0xFFFF);
            }
            // In: what the media server sends arrives and is recorded.
            OpenInbound(route.medium, route.inStream, route.payloadType);
            for (std::uint32_t number = 0; number < 3; ++number)
                ASSERT_EQ(server->Inject(route.inStream, Packet(route.payloadType, number, 40)), 1u);
            ASSERT_TRUE(WaitCounted(route.medium, 3));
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
            EXPECT_GE(received[route.medium], 4u);
            EXPECT_EQ(Counted(route.medium), 3u);
        }
        const auto summary = conferencing->SummaryLines();
        ASSERT_EQ(summary.size(), 2u);
        EXPECT_EQ(summary[0], "summary voice sent=" + std::to_string(sent[0]) + " received=" + std::to_string(received[0]));
        EXPECT_EQ(summary[1], "summary video sent=" + std::to_string(sent[1]) + " received=" + std::to_string(received[1]));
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
    ASSERT_TRUE(lines.WaitFor("channel open voice transmit"));
    ASSERT_TRUE(lines.WaitFor("channel open video transmit"));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(conferencing->Send(ConferencingDouble::Voice));
        ASSERT_TRUE(conferencing->Send(ConferencingDouble::Video));
    }
    EndCall();
    ASSERT_TRUE(lines.WaitFor("call cleared"));
    // Packets not timed move the timestamp on by a millisecond each.
    const struct {
        int medium;
        std::uint32_t step;
        bool everyMarker;
    } media[] = {{ConferencingDouble::Voice, 8, false}, {ConferencingDouble::Video, 90, true}};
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
            EXPECT_EQ(sent[i].origin, conferencing->Origin());
        }
    }
}

// Packets the double cannot read each give a line; the call and the media go
// on.
TEST_F(ConferencingDoubleCall, GarbagePacketsAreToldAndTheMediaGoesOn)
{
    StartDouble({});
    PlaceCall(false);
    OpenInbound(ConferencingDouble::Voice, 1, 4);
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
    const std::size_t before = conferencing->ReceivedCount(ConferencingDouble::Voice);
    ASSERT_EQ(server->Inject(1, Packet(4, 2, 24)), 1u);
    ASSERT_TRUE(conferencing->WaitForReceived(ConferencingDouble::Voice, before + 1, Patience));
    EXPECT_EQ(conferencing->Record().back().number, 2u);
}

// A received payload made by a double is recorded with that double's origin
// (another run's packet on a port it freed is told from one changed on the
// way); the count of each medium is told at 1, 10, 100 packets.
TEST_F(ConferencingDoubleCall, AReceivedPayloadNamesTheDoubleThatMadeIt)
{
    StartDouble({});
    PlaceCall(false);
    OpenInbound(ConferencingDouble::Voice, 1, 4);
    EXPECT_TRUE(lines.WaitFor("received voice 1"));
    // As a double makes it: number, send time, origin, then filler by number.
    auto made = [](std::uint32_t number, std::uint32_t origin) {
        Bytes packet = Packet(4, number, 24);
        for (std::size_t i = 4; i < 24; ++i)
            packet[12 + i] = static_cast<std::uint8_t>(number + i * 7);
        for (std::size_t i = 0; i < 4; ++i)
            packet[12 + 12 + i] = static_cast<std::uint8_t>(origin >> (24 - 8 * i));
        return packet;
    };
    Bytes changed = made(7, 0x12345678);
    changed.back() ^= 1;
    const struct {
        Bytes datagram;
        std::uint32_t origin;
    } cases[] = {{made(5, 0x12345678), 0x12345678}, {changed, 0}, {Packet(4, 8, 24), 0}};
    // Warm-up packets may still come after the first one: each case is found
    // by its number.
    auto arrived = [&](std::uint32_t number) -> std::optional<testbed::RtpRecordEntry> {
        for (const auto& entry : conferencing->Record())
            if (!entry.sent && entry.numbered && entry.number == number)
                return entry;
        return std::nullopt;
    };
    for (const auto& c : cases) {
        const std::uint32_t number = c.datagram[12 + 3];
        ASSERT_EQ(server->Inject(1, c.datagram), 1u);
        const auto end = std::chrono::steady_clock::now() + Patience;
        while (!arrived(number) && std::chrono::steady_clock::now() < end)
            conferencing->WaitForReceived(ConferencingDouble::Voice,
                                          conferencing->ReceivedCount(ConferencingDouble::Voice) + 1,
                                          std::chrono::milliseconds(100));
        const auto entry = arrived(number);
        ASSERT_TRUE(entry) << "packet " << number;
        EXPECT_EQ(entry->origin, c.origin) << "packet " << number;
    }
    for (std::uint32_t i = 0; i < 10; ++i)
        ASSERT_EQ(server->Inject(1, Packet(4, 10 + i, 24)), 1u);
    EXPECT_TRUE(lines.WaitFor("received voice 10"));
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

// A double whose calls' ends wait on their cleaner thread until the test
// lets them go (at most the patience, so that a failed test still stops), as
// a cleaner held back by a loaded machine.
class LateFinishDouble : public ConferencingDouble {
public:
    using ConferencingDouble::ConferencingDouble;
    ~LateFinishDouble() override { Release(); }

    void OnCallFinished(h323::H323Connection& connection, const ctl::String& token) override
    {
        {
            std::unique_lock guard(lock_);
            ++finishing_;
            changed_.notify_all();
            changed_.wait_for(guard, Patience, [&] { return released_; });
        }
        ConferencingDouble::OnCallFinished(connection, token);
    }
    bool WaitFinishing(int n)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, Patience, [&] { return finishing_ >= n; });
    }
    void Release()
    {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int finishing_ = 0;
    bool released_ = false;
};

// The end of one call told after the next call's channels opened stops only
// its own call's media: the next call's timed voice goes out.
TEST_F(ConferencingDoubleCall, ALateEndOfTheLastCallLeavesTheNextCallsMediaGoing)
{
    ConferencingScenario scenario;
    scenario.waitToSend = true;
    scenario.voice = {20, 24, 100};
    scenario.video.intervalMs = 0;
    auto late = std::make_unique<LateFinishDouble>(scenario, lines.Sink());
    LateFinishDouble& held = *late;
    conferencing = std::move(late);
    PlaceCall(false);
    ASSERT_TRUE(lines.WaitFor("call established"));
    EndCall();
    ASSERT_TRUE(held.WaitFinishing(1));
    lines.Clear();
    PlaceCall(false);
    ASSERT_TRUE(lines.WaitFor("call established"));
    ASSERT_TRUE(lines.WaitFor("channel open voice transmit"));
    held.Release();
    ASSERT_TRUE(lines.WaitFor("call cleared"));
    conferencing->StartSending();
    EXPECT_TRUE(WaitFrames(2, 1));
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

// The program: "port N" once it listens, the call's lines as they happen,
// and on SIGTERM the record file and the summary, exit status 0.
TEST_F(ConferencingDoubleCall, TheProgramTellsTheCallAndWritesItsRecordWhenStopped)
{
    const std::string record = ::testing::TempDir() + "conferencing-program-record.txt";
    std::remove(record.c_str());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(CONFERENCING_DOUBLE_PROGRAM, CONFERENCING_DOUBLE_PROGRAM, "--no-fast-start", "--voice-interval", "10",
              "--record", record.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::FILE* output = fdopen(out[0], "r");
    ASSERT_NE(output, nullptr);
    const auto readLine = [&] {
        char line[256] = {};
        if (std::fgets(line, sizeof line, output) == nullptr)
            return std::string();
        std::string text = line;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    };
    const std::string portLine = readLine();
    ASSERT_EQ(portLine.rfind("port ", 0), 0u) << portLine;
    PlaceCallTo("ip$127.0.0.1:" + portLine.substr(5), false);
    std::vector<std::string> lines;
    for (std::string line = readLine(); !line.empty(); line = readLine()) {
        lines.push_back(line);
        if (lines.size() == 5)
            break;
    }
    ASSERT_TRUE(WaitFrames(2, 3));
    kill(pid, SIGTERM);
    for (std::string line = readLine(); !line.empty(); line = readLine())
        lines.push_back(line);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::fclose(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* expected : {"call established", "channel open voice transmit", "channel open video receive",
                                 "call cleared eEndedByLocalUser", "summary voice sent=", "summary video sent="})
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.rfind(expected, 0) == 0; }),
                  lines.end())
            << expected;
    std::ifstream file(record);
    std::string first;
    ASSERT_TRUE(std::getline(file, first));
    EXPECT_EQ(first.rfind("sent\t", 0), 0u) << first;
}

}  // namespace
