// Calls with the H.323 peer double and the Release Complete table, recorded on
// the wire and read back by tshark, every capture in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CallWatch.h"
#include "SocketPeer.h"
#include "WireCapture.h"
#include "testbed/common/Patience.h"
#include "x691/testing/TsharkOracle.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportTCP.h"
#include "testbed/h323peer/H323Peer.h"
#include "testbed/wire/WireRecorder.h"

namespace h323 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

TEST(CallTsharkTest, CallToConnectReadsAsOneCall)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    testbed::WireRecorder recorder;
    testbed::H323PeerScenario scenario;
    scenario.answer = testbed::H323PeerScenario::Answer::RingThenAnswer;
    testbed::H323Peer peer(scenario);
    testing::WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(peer.WaitForRinging(testbed::PatienceMs));
    ASSERT_TRUE(peer.Answer(eAnswerCallNow));
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.connects == 1; }));
    endpoint.ClearCall(token, eEndedByLocalUser);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    ASSERT_TRUE(peer.WaitForFinished(1, testbed::PatienceMs));

    const testing::WireCapture capture(recorder, "call");
    std::vector<TsharkResult> frames = capture.Decode();
    // Facilities carry the tunnelled H.245 messages of the call.
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](const TsharkResult& f) {
                                    const std::string type = f.Show("q931.message_type");
                                    return type == "<absent>" || type == "0x62";
                                }),
                 frames.end());
    std::vector<std::string> types;
    std::vector<std::string> flags;
    for (const TsharkResult& frame : frames) {
        types.push_back(frame.Show("q931.message_type"));
        flags.push_back(frame.Show("q931.call_ref_flag"));
        EXPECT_TRUE(frame.Clean()) << (frame.problems.empty() ? "" : frame.problems.front());
        EXPECT_EQ(frame.Show("h225.protocolIdentifier"), "0.0.8.2250.0.2");
        EXPECT_EQ(frame.Show("q931.call_ref"), frames[0].Show("q931.call_ref"));
        std::vector<int> elements;
        for (const std::string& element : frame.ShowAll("q931.information_element"))
            elements.push_back(std::stoi(element));
        EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end()));
    }
    // The answering side's messages carry the flag. Its own Release Complete
    // may follow ours: when its clean-up, started by our end-session command,
    // runs before it has read our Release Complete, it still finds its
    // signalling channel open.
    std::vector<std::string> expectedTypes{"0x05", "0x02", "0x01", "0x07", "0x5a"};
    std::vector<std::string> expectedFlags{"0", "1", "1", "1", "0"};
    if (types.size() == 6) {
        expectedTypes.push_back("0x5a");
        expectedFlags.push_back("1");
    }
    EXPECT_EQ(types, expectedTypes);
    EXPECT_EQ(flags, expectedFlags);
}

// Calls to establishment with H.245 tunnelled, on the peer's address and on
// this side's listener: the Setup carries this side's set and determination,
// the separate channels read as TPKT H.245, and no frame is malformed or has
// warnings. Each call has a capture of its own: tshark is told which port
// carries H.245, and a port that one call freed can be taken again by the
// next for its call signalling, which would then be read as H.245.
TEST(CallTsharkTest, TunnelledAndSeparateControlReadAsH245)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    int setupsWithH245 = 0;
    int separateMessages = 0;
    int releasesAfterEndSession = 0;
    enum class Mode { Tunnelled, PeersAddress, OwnListener };
    for (const Mode mode : {Mode::Tunnelled, Mode::PeersAddress, Mode::OwnListener}) {
        testbed::WireRecorder recorder;
        // The peer's listener, or this side's after a Connect without H.245.
        std::vector<std::string> controlPorts;
        {
            testbed::H323PeerScenario scenario;
            scenario.tunnelling = mode == Mode::Tunnelled;
            if (mode == Mode::OwnListener)
                scenario.script = {
                    [](H323SignalPDU& pdu, const H323Connection& connection) { pdu.BuildConnect(connection); }};
            testbed::H323Peer peer(scenario);
            testing::WatchedEndPoint endpoint;
            ctl::String token;
            ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
            ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == 1; }));
            if (mode != Mode::Tunnelled) {
                H323Connection* connection = endpoint.LookupAndLockConnection(token);
                ASSERT_NE(connection, nullptr);
                const H323Transport& control = *connection->GetControlTransport();
                ctl::MemoryBuffer ip;
                std::uint32_t port = 0;
                (mode == Mode::PeersAddress ? control.RemoteAddress() : control.LocalAddress()).GetIpAndPort(ip, port);
                controlPorts.push_back("tcp.port==" + std::to_string(port) + ",h245");
                connection->Unlock();
            }
            endpoint.ClearCall(token, eEndedByLocalUser);
            ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
            ASSERT_TRUE(peer.WaitForFinished(1, testbed::PatienceMs));
        }
        const char* names[] = {"h245-tunnelled", "h245-peers-address", "h245-own-listener"};
        const testing::WireCapture capture(recorder, names[static_cast<int>(mode)]);
        ASSERT_TRUE(capture.Written());
        // The owner's clearing sends endSessionCommand before the Release Complete.
        bool endSessionSent = false;
        for (const TsharkResult& frame : capture.Decode(controlPorts)) {
            if (frame.Show("h245.endSessionCommand") == "1")
                endSessionSent = true;
            if (frame.Show("q931.message_type") == "0x5a" && endSessionSent)
                ++releasesAfterEndSession;
            EXPECT_TRUE(frame.Clean()) << (frame.problems.empty() ? "" : frame.problems.front());
            const std::vector<std::string> requests = frame.ShowAll("h245.request");
            const bool setsAndDetermines = std::count(requests.begin(), requests.end(), "2") == 1 &&
                                           std::count(requests.begin(), requests.end(), "1") == 1;
            if (frame.Show("q931.message_type") == "0x05")
                setupsWithH245 += setsAndDetermines;
            else if (frame.Show("q931.message_type") == "<absent>" && !frame.ShowAll("h245.pdu_type").empty())
                ++separateMessages;
        }
    }
    // Every Setup carries them, also where the peer does not tunnel.
    EXPECT_EQ(setupsWithH245, 3);
    EXPECT_GE(separateMessages, 8);  // per separate call: both sets, both determinations, their acks
    EXPECT_GE(releasesAfterEndSession, 1);
}

// This side's Release Complete for every call-end reason and for none, one
// transport and one capture.
TEST(CallTsharkTest, ReleaseCompleteByReason)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    testbed::WireRecorder recorder;
    H323EndPoint endpoint;
    testing::SocketPeer listener = testing::SocketPeer::Listen(0);
    const unsigned char any[4] = {0, 0, 0, 0};
    H323TransportTCP transport(&endpoint, ctl::MemoryBuffer(any, 4), false);
    transport.SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(listener.Port())));
    ASSERT_TRUE(transport.Connect());
    testing::SocketPeer reader = listener.Accept();
    for (std::uint32_t reason = 0; reason <= NumCallEndReasons; ++reason) {
        H323Connection connection(endpoint, 100 + reason, false, false);
        connection.SetCallEndReason(reason);
        H323SignalPDU pdu;
        pdu.BuildReleaseComplete(connection);
        ASSERT_TRUE(pdu.Write(transport));
    }
    struct Row {
        const char* cause;
        const char* reason;
    };
    // Cause values as tshark shows them; the reason as the alternative's index.
    const Row rows[] = {
        {"16", ""}, {"17", ""}, {"21", ""}, {"16", ""}, {"", "3"}, {"16", ""}, {"16", ""}, {"", "11"},
        {"3", "2"}, {"16", ""}, {"", "14"}, {"", "0"}, {"", "11"}, {"23", "12"}, {"", "13"}, {"17", ""},
        {"42", ""}, {"16", ""}, {"16", ""}, {"", ""}, {"", ""}, {"", ""}, {"16", ""},
    };
    const testing::WireCapture capture(recorder, "release");
    const std::vector<TsharkResult> frames = capture.Decode();
    std::vector<const TsharkResult*> releases;
    for (const TsharkResult& frame : frames)
        if (frame.Show("q931.message_type") == "0x5a")
            releases.push_back(&frame);
    ASSERT_EQ(releases.size(), std::size(rows));
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const TsharkResult& frame = *releases[i];
        EXPECT_TRUE(frame.Clean()) << i << ": " << (frame.problems.empty() ? "" : frame.problems.front());
        const std::string cause = frame.Show("q931.cause_value");
        EXPECT_EQ(cause, *rows[i].cause ? rows[i].cause : "<absent>") << "reason " << i;
        const std::string reason = frame.Show("h225.reason");
        EXPECT_EQ(reason, *rows[i].reason ? rows[i].reason : "<absent>") << "reason " << i;
    }
}

}  // namespace
}  // namespace h323
