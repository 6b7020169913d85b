// The types of the main road: their wire octets where the module fixes them,
// their exact trace texts, the values their constraints hold, what a decode
// keeps of the extension additions, and choices that the caller selects.
#include <gtest/gtest.h>

#include <string>

#include "asn1gen/AlignedPer.h"
#include "h245/AlternativeCapabilitySet.h"
#include "h245/AudioCapability.h"
#include "h245/CapabilityDescriptor.h"
#include "h245/CloseLogicalChannel.h"
#include "h245/CloseLogicalChannelAck.h"
#include "h245/DataType.h"
#include "h245/EncryptionSync.h"
#include "h245/EndSessionCommand.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/MasterSlaveDetermination.h"
#include "h245/MasterSlaveDeterminationAck_decision.h"
#include "h245/MasterSlaveDeterminationReject_cause.h"
#include "h245/NonStandardIdentifier_h221NonStandard.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannelConfirm.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters.h"
#include "h245/RTPPayloadType_payloadDescriptor.h"
#include "h245/RequestChannelCloseAck.h"
#include "h245/T38FaxProfile.h"
#include "h245/T38FaxUdpOptions.h"
#include "h245/TerminalCapabilitySet.h"
#include "h245/TerminalCapabilitySetAck.h"
#include "h245/TerminalCapabilitySetReject_cause.h"
#include "h245/TerminalCapabilitySetReject_cause_tableEntryCapacityExceeded.h"
#include "h245/TransportAddress.h"
#include "h245/UnicastAddress.h"
#include "h245/UnicastAddress_iPAddress.h"
#include "x691/Integer.h"

#include "h245/testing/MessageFixtures.h"
#include "TypeChecks.h"

namespace h245 {
namespace {

using namespace testing;

TEST(Types, OctetsTheModuleFixes)
{
    NonStandardIdentifier_h221NonStandard h221;
    h221.t35CountryCode.SetValue(181);
    MasterSlaveDeterminationAck_decision slave;
    slave.SetTag(1, kTag);
    MasterSlaveDeterminationReject_cause identical;
    identical.SetTag(0, kTag);
    UnicastAddress_iPAddress address;
    address.network.SetValue(fixtures::kHost, 4);
    address.tsapIdentifier.SetValue(5001);
    EndSessionCommand disconnect;
    disconnect.SetTag(1, kTag);
    // The RFC number of a payload type is an extensible range coded inside its
    // root: extension bits 0, index 1, then 8 - 1 in two octets.
    RTPPayloadType_payloadDescriptor rfc;
    rfc.SetTag(1, kTag);
    static_cast<x691::Integer&>(*rfc.GetObject()).SetValue(8);
    // The fax options' whole numbers are unconstrained: two's complement
    // behind a length.
    T38FaxUdpOptions udp;
    udp.IncludeOptionalField(0);
    udp.t38FaxMaxBuffer.SetValue(200);
    udp.IncludeOptionalField(1);
    udp.t38FaxMaxDatagram.SetValue(-1);
    udp.t38FaxUdpEC.SetTag(0, kTag);

    ExpectOctets({
        {"h221NonStandard 181", h221, {0xB5, 0x00, 0x00, 0x00}},
        {"decision slave, one bit", slave, {0x80}},
        {"cause identicalNumbers, the extension bit", identical, {0x00}},
        {"IPv4 unicast address", address, {0x00, 0xC0, 0xA8, 0x00, 0x01, 0x13, 0x89}},
        {"end session, disconnect", disconnect, {0x20}},
        {"rfc_number 8", rfc, {0x20, 0x00, 0x07}},
        {"fax UDP options 200 and -1", udp, {0xC0, 0x02, 0x00, 0xC8, 0x01, 0xFF, 0x00}},
    });
    T38FaxUdpOptions negative;
    ASSERT_TRUE(Decode(negative, {0xC0, 0x02, 0x00, 0xC8, 0x01, 0xFF, 0x00}));
    EXPECT_EQ(negative.t38FaxMaxDatagram.GetValue(), -1);
}

TEST(Types, TraceTexts)
{
    MasterSlaveDetermination msd;
    msd.terminalType.SetValue(50);
    msd.statusDeterminationNumber.SetValue(7);
    TerminalCapabilitySetAck ack;
    ack.sequenceNumber.SetValue(4);
    CloseLogicalChannelAck closeAck;
    RequestChannelCloseAck requestAck;
    OpenLogicalChannelConfirm confirm;
    H2250LogicalChannelParameters h2250;

    ExpectTexts({
        {"MasterSlaveDetermination replaces", msd, "old",
         "\r\n" + Blanks(9) + "{\r\n" + Blanks(11) + "terminalType = 50\r\n" + Blanks(11) +
             "statusDeterminationNumber = 7\r\n" + Blanks(9) + "}\r\n"},
        {"TerminalCapabilitySetAck appends", ack, "kept",
         "kept   {\r\n" + Blanks(5) + "sequenceNumber = 4\r\n   }\r\n"},
        {"CloseLogicalChannelAck", closeAck, "",
         "\r\n" + Blanks(5) + "{\r\n" + Blanks(9) + "forwardLogicalChannelNumber = 1\r\n" + Blanks(5) + "}\r\n"},
        {"RequestChannelCloseAck", requestAck, "",
         "\r\n" + Blanks(9) + "{\r\n" + Blanks(11) + "forwardLogicalChannelNumber = 1\r\n" + Blanks(9) + "}\r\n"},
        {"OpenLogicalChannelConfirm, generic", confirm, "", "{none}"},
        {"new H2250LogicalChannelParameters replaces", h2250, "old",
         "\r\n" + Blanks(5) + "{\r\n" + Blanks(9) + "sessionID = 0\r\n" + Blanks(5) + "}\r\n"},
    });
}

// The forward parameters' lines of the known open request, at an indent.
std::string ForwardLines(int indent)
{
    return Blanks(indent) + "dataType = audioData g711Ulaw64k 20\r\n" + Blanks(indent) +
           "multiplexParameters = h2250LogicalChannelParameters " +
           std::string(Printed(*fixtures::OpenLogicalChannel().GetRequestMessage()->GetOpenLogicalChannel()
                                    ->forwardLogicalChannelParameters.multiplexParameters.GetObject())) +
           "\r\n";
}

TEST(Types, OpenLogicalChannelTraces)
{
    auto message = fixtures::OpenLogicalChannel();
    auto& olc = *message.GetRequestMessage()->GetOpenLogicalChannel();
    const std::string field = Blanks(11);
    const std::string head = "kept\r\n" + Blanks(9) + "{\r\n" + field + "forwardLogicalChannelNumber = 1\r\n" + field +
                             "forwardLogicalChannelParameters =\r\n" + field + "{\r\n" + ForwardLines(13) + field +
                             "}\r\n";
    EXPECT_EQ(Printed(olc, "kept"), head + Blanks(9) + "}\r\n");

    // Reverse parameters between braces two blanks further in; of the two
    // additions only the one present.
    olc.IncludeOptionalField(0);
    olc.reverseLogicalChannelParameters.dataType.SetTag(1, kTag);
    olc.IncludeOptionalField(2);
    const std::string reverse = field + "reverseLogicalChannelParameters =\r\n" + field + "  {\r\n" + Blanks(13) +
                                "dataType = nullData <<null>>\r\n" + field + "  }\r\n";
    const std::string sync = field + "encryptionSync =\r\n" + field + "{\r\n{none}" + field + "}\r\n";
    EXPECT_EQ(Printed(olc, "kept"), head + reverse + sync + Blanks(9) + "}\r\n");

    // The parameters' own lines: none indented at 0, the port first when present.
    auto& forward = olc.forwardLogicalChannelParameters;
    ctl::String lines;
    forward.PrintIndented(lines, 0);
    EXPECT_EQ(lines, ForwardLines(0));
    forward.IncludeOptionalField(0);
    forward.portNumber.SetValue(5000);
    forward.IncludeOptionalField(2);
    lines.clear();
    forward.PrintIndented(lines, 2);
    EXPECT_EQ(lines, "  portNumber = 5000\r\n" + ForwardLines(2) + "  replacementFor = 1\r\n");
    EXPECT_EQ(Printed(forward), "{none}");
}

TEST(Types, OpenLogicalChannelAckTrace)
{
    auto message = fixtures::OpenLogicalChannelAck();
    auto& ack = *message.GetResponseMessage()->GetOpenLogicalChannelAck();
    ack.IncludeOptionalField(0);
    ack.reverseLogicalChannelParameters.reverseLogicalChannelNumber.SetValue(2);
    const std::string field = Blanks(11);
    const std::string reverseText = field + "{\r\n" + field + "reverseLogicalChannelNumber = 2\r\n" + field + "}\r\n";
    EXPECT_EQ(std::string(Printed(ack.reverseLogicalChannelParameters, "")), reverseText);
    const std::string expected =
        "\r\n" + Blanks(9) + "{\r\n" + field + "forwardLogicalChannelNumber = 1\r\n" + field +
        "reverseLogicalChannelParameters =\r\n" + field + "  {\r\n" + reverseText + field + "  }\r\n" + field +
        "forwardMultiplexAckParameters =\r\n" + field + "{\r\n" +
        std::string(Printed(ack.forwardMultiplexAckParameters)) + field + "}\r\n";
    EXPECT_EQ(Printed(ack, "kept"), "kept" + expected + Blanks(9) + "}\r\n");
    ack.IncludeOptionalField(3);
    EXPECT_EQ(Printed(ack), expected + field + "encryptionSync =\r\n" + field + "{\r\n{none}" + field + "}\r\n" +
                                Blanks(9) + "}\r\n");
}

TEST(Types, DecodeWithoutExtensionsKeepsNoAdditions)
{
    // A close whose sender has no additions: the reason stays absent, and
    // the close goes out again as it came.
    CloseLogicalChannel close;
    // Extension bit 0, channel 1, source user.
    ASSERT_TRUE(Decode(close, {0x00, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(close.HasOptionalField(0));
    EXPECT_EQ(Encode(close), (Bytes{0x00, 0x00, 0x00, 0x00}));
    // Marked by the caller, it is extended: the map of one bit and the
    // reason as an open type.
    close.IncludeOptionalField(0);
    EXPECT_EQ(Encode(close), (Bytes{0x80, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00}));

    // An acknowledgement read into a value that held optional additions
    // keeps none of them.
    auto message = fixtures::OpenLogicalChannelAck();
    auto& ack = *message.GetResponseMessage()->GetOpenLogicalChannelAck();
    ack.IncludeOptionalField(3);
    ASSERT_TRUE(Decode(ack, {0x00, 0x00, 0x00}));
    for (unsigned n : {1u, 2u, 3u})
        EXPECT_FALSE(ack.HasOptionalField(n)) << n;

    // The fax profile's version and rate management are mandatory additions:
    // a new profile carries them, one decoded without them does not, and the
    // version read before is back to its constructed value.
    T38FaxProfile profile;
    EXPECT_TRUE(profile.HasOptionalField(0));
    EXPECT_TRUE(profile.HasOptionalField(1));
    profile.version.SetValue(3);
    ASSERT_TRUE(Decode(profile, {0x00}));
    EXPECT_FALSE(profile.HasOptionalField(0));
    EXPECT_FALSE(profile.HasOptionalField(1));
    EXPECT_EQ(profile.version.GetValue(), 0);
    EXPECT_EQ(Encode(profile), Bytes{0x00});
}

TEST(Types, CallersSelectNestedChoices)
{
    // Selecting an alternative that is a choice does not pass the index on.
    TransportAddress address;
    address.SetTag(0, kTag);
    ASSERT_NE(address.GetUnicastAddress(), nullptr);
    EXPECT_EQ(address.GetUnicastAddress()->GetObject(), nullptr);
    DataType data;
    data.SetTag(3, kTag);
    ASSERT_NE(data.GetAudioCapability(), nullptr);
    EXPECT_EQ(data.GetAudioCapability()->GetObject(), nullptr);

    TerminalCapabilitySetReject_cause cause;
    cause.SetTag(3, kTag);
    auto* exceeded = dynamic_cast<TerminalCapabilitySetReject_cause_tableEntryCapacityExceeded*>(cause.GetObject());
    ASSERT_NE(exceeded, nullptr);
    EXPECT_EQ(exceeded->GetIndex(), 0u);
    EXPECT_EQ(exceeded->GetObject(), nullptr);
    // Left at an index it lacks, the inner choice refuses to encode.
    exceeded->SetTag(3, kTag);
    EXPECT_TRUE(Refused(cause));
    exceeded->SetTag(0, kTag);
    static_cast<x691::Integer&>(*exceeded->GetObject()).SetValue(2);
    // Extension bit, index 3, then index 0 and the entry number 2 - 1.
    EXPECT_EQ(Encode(cause), (Bytes{0x60, 0x00, 0x01}));

    // An extensible choice past its alternatives has nothing to send either.
    AudioCapability audio;
    audio.SetTag(22, kTag);
    EXPECT_EQ(audio.GetObject(), nullptr);
    EXPECT_TRUE(Refused(audio));
}

TEST(Types, NewListsHoldTheirLowerBoundButStayOutUntilMarked)
{
    TerminalCapabilitySet tcs;
    EXPECT_EQ(tcs.capabilityTable.GetSize(), 1u);
    EXPECT_EQ(tcs.capabilityDescriptors.GetSize(), 1u);
    tcs.sequenceNumber.SetValue(1);
    tcs.protocolIdentifier.SetValue(fixtures::kProtocol);
    // Extension bit and three clear presence bits, the number, the identifier.
    EXPECT_EQ(Encode(tcs), (Bytes{0x00, 0x01, 0x06, 0x00, 0x08, 0x81, 0x75, 0x00, 0x03}));

    CapabilityDescriptor descriptor;
    ASSERT_EQ(descriptor.simultaneousCapabilities.GetSize(), 1u);
    const auto& set = static_cast<const AlternativeCapabilitySet&>(descriptor.simultaneousCapabilities[0]);
    ASSERT_EQ(set.GetSize(), 1u);
    EXPECT_EQ(static_cast<const x691::Integer&>(set[0]).GetValue(), 1);

    EncryptionSync sync;
    EXPECT_EQ(sync.escrowentry.GetSize(), 1u);
    EXPECT_FALSE(sync.HasOptionalField(1));
    EXPECT_EQ(sync.h235Key.GetValue().size, 0u);
}

TEST(Types, ValuesStayInsideTheirConstraints)
{
    MasterSlaveDetermination msd;
    msd.terminalType.SetValue(300);
    msd.statusDeterminationNumber.SetValue(16777216);
    EXPECT_EQ(msd.terminalType.GetValue(), 255);
    EXPECT_EQ(msd.statusDeterminationNumber.GetValue(), 16777215);
    AudioCapability audio;
    audio.SetTag(1, kTag);
    auto& frames = static_cast<x691::Integer&>(*audio.GetObject());
    EXPECT_EQ(frames.GetValue(), 1);
    frames.SetValue(300);
    EXPECT_EQ(frames.GetValue(), 256);
    H2250LogicalChannelParameters h2250;
    EXPECT_EQ(h2250.sessionID.GetValue(), 0);
    EXPECT_EQ(h2250.associatedSessionID.GetValue(), 1);
    EXPECT_EQ(h2250.dynamicRTPPayloadType.GetValue(), 96);
}

}  // namespace
}  // namespace h245
