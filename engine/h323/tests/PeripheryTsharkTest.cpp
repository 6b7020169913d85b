// The periphery of a call on the wire, read back by tshark: Facilities with
// H.450 invokes and this side's replies, and the T.120 connect sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CallWatch.h"
#include "T120Pair.h"
#include "WireCapture.h"
#include "TraceSink.h"
#include "h4502/testing/ApduFixtures.h"
#include "testbed/common/Patience.h"
#include "x691/testing/TsharkOracle.h"
#include "h323/H323SignalPDU.h"
#include "testbed/h323peer/H323Peer.h"
#include "testbed/wire/WireRecorder.h"

namespace h323 {
namespace {

using namespace h450::fixtures;
using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

// The peer sends a Facility for each invoke; four of them draw a Facility
// from this side (errors for the transfer operations without argument,
// rejects for the unknown local and the global opcode). Every Facility reads
// without malformed mark or expert info of warning or error, except tshark's
// own note that it cannot decode the global operation.
TEST(PeripheryTsharkTest, ServiceFacilitiesReadClean)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    testbed::WireRecorder recorder;
    h4502::CTCompleteArg complete(16, 0);
    const Bytes completeArgument = ArgumentOctets(complete);
    std::vector<x880::ROS> invokes = {Invoke(1, 7),   Invoke(2, 8),   Invoke(3, 9),   Invoke(4, 10),
                                      Invoke(5, 101), Invoke(6, 102), Invoke(7, 103), Invoke(8, 104),
                                      Invoke(9, 15),  Invoke(11, 12, &completeArgument)};
    x880::ROS global = Invoke(10, 0);
    global.GetInvoke()->opcode.SetTag(1, kTag);
    static_cast<x691::ObjectId&>(*global.GetInvoke()->opcode.GetObject()).SetValue("0.0.8.450.1.7");
    invokes.push_back(global);
    testbed::H323PeerScenario scenario;
    for (const x880::ROS& ros : invokes)
        scenario.script.push_back([ros](H323SignalPDU& pdu, const H323Connection& connection) {
            pdu.BuildFacility(connection, true);
            pdu.AttachSupplementaryService(ros);
        });
    testbed::H323Peer peer(scenario);
    testing::WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_EQ(peer.WaitForServiceApdus(4, testbed::PatienceMs).size(), 4u);
    endpoint.ClearCall(token, eEndedByLocalUser);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    ASSERT_TRUE(peer.WaitForFinished(1, testbed::PatienceMs));

    std::size_t facilities = 0;
    std::size_t errors = 0;
    std::size_t rejects = 0;
    const testing::WireCapture capture(recorder, "h450");
    for (const TsharkResult& frame : capture.Decode()) {
        if (frame.Show("q931.message_type") != "0x62" || frame.ShowAll("h450.rosApdus").empty())
            continue;
        ++facilities;
        errors += frame.ShowAll("h450.ros.returnError_element").size();
        rejects += frame.ShowAll("h450.ros.reject_element").size();
        // tshark knows no operation of the global opcode and says so; that is
        // all it may find in the peer's global invoke.
        if (frame.Show("h450.ros.opcode") == "1") {
            for (const std::string& problem : frame.problems)
                EXPECT_TRUE(problem == "Unknown Open Type" || problem == "Undecoded INV: 0.0.8.450.1.7") << problem;
            continue;
        }
        EXPECT_TRUE(frame.Clean()) << frame.Show("h450.ros.invokeId") << "/" << frame.Show("h450.ros.local") << ": "
                                   << (frame.problems.empty() ? "" : frame.problems.front());
    }
    EXPECT_EQ(facilities, invokes.size() + 4);
    EXPECT_EQ(errors, 2u);
    EXPECT_EQ(rejects, 2u);
}

// The request and the confirm read as COTP in TPKT, and the answering side's
// data TPDU as the MCS Connect-Result rt-user-rejected.
TEST(PeripheryTsharkTest, T120ConnectSequenceReadsAsCotpAndMcs)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    testbed::WireRecorder recorder;
    testing::TraceSink sink;
    H323EndPoint endpoint;
    testing::T120Pair pair(endpoint);
    ASSERT_TRUE(pair.Run(sink));
    ASSERT_TRUE(pair.answered && pair.originated);

    // TPKT on both ports, so that neither is read as a protocol that owns it.
    const testing::WireCapture capture(recorder, "t120");
    const std::vector<TsharkResult> frames =
        capture.Decode({"tcp.port==" + std::to_string(pair.port) + ",tpkt",
                        "tcp.port==" + std::to_string(pair.originatingTransport->LocalPort()) + ",tpkt"});
    // Each side's TPDUs in the order it sent them. The two sides run in this
    // process and are recorded after each send, so the recording may put an
    // answer before the message that caused it; within one side it is exact.
    std::vector<std::string> originated;
    std::vector<std::string> answered;
    bool rejected = false;
    for (const TsharkResult& frame : frames) {
        const std::string type = frame.Show("cotp.type");
        if (type == "<absent>")
            continue;
        (frame.Show("tcp.srcport") == std::to_string(pair.port) ? answered : originated).push_back(type);
        EXPECT_TRUE(frame.Clean()) << type << ": " << (frame.problems.empty() ? "" : frame.problems.front());
        if (!frame.ShowAll("t125.connect_result_element").empty())
            rejected = frame.Show("t125.result") == "15";
    }
    // The data TPDU the answering side skips, the request, the Connect-Initial;
    // the confirm and the Connect-Result.
    EXPECT_EQ(originated, (std::vector<std::string>{"0x0f", "0x0e", "0x0f"}));
    EXPECT_EQ(answered, (std::vector<std::string>{"0x0d", "0x0f"}));
    EXPECT_TRUE(rejected);
}

}  // namespace
}  // namespace h323
