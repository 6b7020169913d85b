// The H.2250 parameters that RTP channels on a call's connection write into
// OpenLogicalChannel and its Ack, and the rejects their readers ask for, read
// by tshark's H.245 dissector in one run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelCall.h"
#include "ControlPDUFixtures.h"
#include "x691/testing/TsharkOracle.h"
#include "h245/DataType.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters_multiplexParameters.h"
#include "h245/TransportAddress.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323MediaFormat.h"

namespace h323::testing {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

// A format with a dynamic payload type (the lowest free one, 96) and an audio
// capability whose codec is on it.
const H323MediaFormat DynamicFormat("Dynamic-Audio", H323MediaFormat::DynamicPayloadType, true, 6300, 24, 8, 8);

// Read and Write fail at once and touch none of their arguments, so this codec can sit on a
// channel but never carries media. That is enough here, because the test only encodes the messages
// that open and answer channels.
class DynamicCodec : public H323AudioCodec {
public:
    DynamicCodec() : H323AudioCodec("Dynamic-Audio", Encoder) {}
    bool Read(std::uint8_t*, std::uint32_t&, rtp::RTPFrame&) override { return false; }
    bool Write(const std::uint8_t*, std::uint32_t, const rtp::RTPFrame&, std::uint32_t&) override { return false; }
};

// The data type a channel announces for this capability still comes from G7231Capability, since
// only CreateCodec is overridden. The codec's media format is what differs, and that is where the
// dynamic payload type comes from.
class DynamicCapability : public G7231Capability {
public:
    DynamicCapability() : G7231Capability(1, false) {}
    std::unique_ptr<H323Codec> CreateCodec(H323Codec::Direction) const override
    {
        // The requested direction is ignored and an encoder is made every time. The test opens
        // this capability only on a transmitting channel, so the two agree.
        return std::make_unique<DynamicCodec>();
    }
};

// Used only as text for failure messages. Searching backwards from position 0 can match only at
// the very start, so a field is kept when its name begins with "h245." and the lower protocol
// layers stay out of the output.
std::string Fields(const TsharkResult& result)
{
    std::string text;
    for (const auto& field : result.fields)
        if (field.name.rfind("h245.", 0) == 0)
            text += field.name + "=" + field.show + "\n";
    return text;
}

using ChannelTshark = ChannelCall;

TEST_F(ChannelTshark, OpenAckAndRejectsCarryTheSessionsParameters)
{
    // A missing tshark is a failure and not a skip, so a run without the dissector cannot pass for
    // a good one.
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    // The transmitter and the receiver are both made from the same audio capability. The ports
    // read from the transmitter's session below are also the ones expected in the receiver's open
    // and in the ack.
    auto transmitter = MakeChannel(audio, H323Channel::IsTransmitter);
    auto receiver = MakeChannel(audio, H323Channel::IsReceiver);
    DynamicCapability dynamic;
    auto dynamicChannel = MakeChannel(dynamic, H323Channel::IsTransmitter);
    // Fatal, because the channels are dereferenced from here on.
    ASSERT_TRUE(transmitter && receiver && dynamicChannel);
    transmitter->SetNumber(H323ChannelNumber(101));
    receiver->SetNumber(H323ChannelNumber(102));
    const rtp::RTP_UDP& session = Session(*transmitter);
    // By RTP convention data uses an even port and RTCP the odd one after it. The two port strings
    // are compared later with what tshark finds in the messages.
    ASSERT_EQ(session.GetLocalDataPort() % 2, 0u);
    const std::string dataPort = std::to_string(session.GetLocalDataPort());
    const std::string controlPort = std::to_string(session.GetLocalControlPort());

    std::vector<fixtures::Bytes> pdus;
    // The capability writes the data type and then the channel adds its own parameters to the same
    // request, as both parts make up the opening message. The octets are taken at once, and the
    // position in pdus decides which result is read later. The returned pointer refers into the
    // caller's pdu, which must therefore outlive it.
    const auto open = [&](RTPChannel& channel, H323Capability& capability, H323ControlPDU& pdu) {
        h245::OpenLogicalChannel& request = pdu.BuildOpenLogicalChannel(channel.GetNumber().GetNumber());
        capability.OnSendingPDU(request.forwardLogicalChannelParameters.dataType);
        EXPECT_TRUE(channel.OnSendingPDU(request));
        pdus.push_back(fixtures::Encoded(pdu));
        return &request;
    };
    H323ControlPDU transmitOpen;
    // This request is kept because the receiver answers it below. The pointers for the other two
    // opens are not needed.
    const h245::OpenLogicalChannel* request = open(*transmitter, audio, transmitOpen);
    H323ControlPDU receiveOpen;
    open(*receiver, audio, receiveOpen);
    H323ControlPDU dynamicOpen;
    open(*dynamicChannel, dynamic, dynamicOpen);

    H323ControlPDU ack;
    // The receiver answers the transmitter's own open, so one endpoint plays both ends. The ack
    // carries 101, the transmitter's number, and not the receiver's 102.
    receiver->OnSendOpenAck(*request, ack.BuildOpenLogicalChannelAck(101));
    pdus.push_back(fixtures::Encoded(ack));

    // The peer's requests the receiving side refuses, each turned into a reject.
    struct Refusal {
        const char* what;
        unsigned sessionID;
        unsigned addressAlternative;  // of the media control address; 2 for none
        unsigned cause;
    };
    // Each row gives a session, an address choice and the cause expected back. Session 2 with
    // address alternative 0 must give 9, session 1 with alternative 1 must give 6, and session 1
    // without an address must give 0.
    const std::vector<Refusal> refusals = {
        {"another session", 2, 0, 9}, {"multicast", 1, 1, 6}, {"no address", 1, 2, 0}};
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        h245::OpenLogicalChannel peerRequest;
        peerRequest.forwardLogicalChannelNumber.SetValue(7);
        audio.OnSendingPDU(peerRequest.forwardLogicalChannelParameters.dataType);
        auto& multiplex = peerRequest.forwardLogicalChannelParameters.multiplexParameters;
        // The alternative must be selected before its parameters are fetched, since the pointer is
        // dereferenced straight away.
        multiplex.SetTag(3, x691::DefaultTagClass);
        h245::H2250LogicalChannelParameters& parameters = *multiplex.GetH2250LogicalChannelParameters();
        parameters.sessionID.SetValue(static_cast<int>(refusal.sessionID));
        if (refusal.addressAlternative < 2) {
            // An optional field has to be marked as present before it counts as part of the
            // message. With alternative 2 this block is skipped and the request has no control
            // address at all.
            parameters.IncludeOptionalField(4);
            connection->GetControlChannel()->FillMediaAddress(parameters.mediaControlChannel, 7001);
            // The address is filled first and retagged afterwards, which turns it into the
            // multicast alternative.
            if (refusal.addressAlternative == 1)
                parameters.mediaControlChannel.SetTag(1, x691::DefaultTagClass);
        }
        // No row expects 99, so a reader that refuses without setting a cause fails the comparison
        // below.
        unsigned cause = 99;
        EXPECT_FALSE(receiver->OnReceivedPDU(peerRequest, cause));
        EXPECT_EQ(cause, refusal.cause);
        H323ControlPDU reject;
        // The reject is built from the cause the reader returned and not from the table, so tshark
        // checks the value that really came out. The 7 is the channel number of the peer's
        // request.
        reject.BuildOpenLogicalChannelReject(7, cause);
        pdus.push_back(fixtures::Encoded(reject));
    }

    // Results are in the order of pdus: 0 is the transmitter's open, 1 the receiver's, 2 the
    // dynamic one, 3 the ack, and 4 to 6 the rejects. A PDU pushed in between shifts every index
    // used below.
    const std::vector<TsharkResult> results = TsharkOracle::DecodeAll("h245dg", pdus);
    ASSERT_EQ(results.size(), pdus.size());
    for (const TsharkResult& result : results)
        ASSERT_TRUE(result.Clean()) << (result.problems.empty() ? "did not run" : result.problems.front());

    const TsharkResult& transmit = results[0];
    // This trace lasts until the end of the test, so later failures print the transmitter's fields
    // as well as their own.
    SCOPED_TRACE(Fields(transmit));
    EXPECT_EQ(transmit.Show("h245.forwardLogicalChannelNumber"), "101");
    EXPECT_EQ(transmit.Show("h245.sessionID"), "1");
    EXPECT_EQ(transmit.Show("h245.mediaGuaranteedDelivery"), "0");
    // The G.723.1 capability's own flag comes first, then the channel's.
    EXPECT_EQ(transmit.ShowAll("h245.silenceSuppression"), (std::vector<std::string>{"0", "1"}));
    // A transmitter can name only its control port, as the address for media is the receiver's to
    // give. The single identifier and the absent media channel check this together.
    EXPECT_EQ(transmit.ShowAll("h245.tsapIdentifier"), std::vector<std::string>{controlPort});
    EXPECT_EQ(transmit.Show("h245.mediaChannel"), "<absent>");
    EXPECT_EQ(transmit.Show("h245.dynamicRTPPayloadType"), "<absent>");

    const TsharkResult& receive = results[1];
    // Only the capability's flag is found here. The second one, seen in the transmitter's open, is
    // not written by a receiving channel.
    EXPECT_EQ(receive.ShowAll("h245.silenceSuppression"), std::vector<std::string>{"0"}) << Fields(receive);
    // The media channel comes first in the message, then the control channel.
    EXPECT_EQ(receive.ShowAll("h245.tsapIdentifier"), (std::vector<std::string>{dataPort, controlPort}))
        << Fields(receive);

    // The G.723.1 open above has no such field, so the number appears only when the codec's format
    // has a dynamic payload type.
    EXPECT_EQ(results[2].Show("h245.dynamicRTPPayloadType"), "96") << Fields(results[2]);

    const TsharkResult& acknowledged = results[3];
    EXPECT_EQ(acknowledged.Show("h245.sessionID"), "1") << Fields(acknowledged);
    EXPECT_EQ(acknowledged.ShowAll("h245.tsapIdentifier"), (std::vector<std::string>{dataPort, controlPort}))
        << Fields(acknowledged);

    // The rejects start after the three opens and the ack, so refusal 0 is read from result 4 and
    // refusal 2 from result 6.
    for (std::size_t i = 0; i < refusals.size(); ++i)
        EXPECT_EQ(results[4 + i].Show("h245.cause"), std::to_string(refusals[i].cause)) << Fields(results[4 + i]);
}

}  // namespace
}  // namespace h323::testing
