// The control-message envelope: what a new one holds and prints, the classes
// that selecting a message makes, extension alternatives as the module codes
// them and as a peer of a later version sends them, and the indices that no
// root of a choice has.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "asn1gen/AlignedPer.h"
#include "h245/CommandMessage.h"
#include "h245/IndicationMessage.h"
#include "h245/MobileMultilinkReconfigurationIndication.h"
#include "h245/MultimediaSystemControlMessage.h"
#include "h245/RequestMessage.h"
#include "h245/ResponseMessage.h"
#include "h245/TerminalCapabilitySetAck.h"
#include "x691/OctetString.h"

namespace h245 {
namespace {

using asn1gen::testing::Bytes;
using asn1gen::testing::Decode;
using asn1gen::testing::Encode;
constexpr auto kTag = x691::DefaultTagClass;

// Every accessor of the response choice, by the index it answers for.
const std::vector<std::pair<unsigned, std::function<bool(const ResponseMessage&)>>>& ResponseAccessors()
{
    static const std::vector<std::pair<unsigned, std::function<bool(const ResponseMessage&)>>> accessors = {
        {1, [](const ResponseMessage& r) { return r.GetMasterSlaveDeterminationAck() != nullptr; }},
        {2, [](const ResponseMessage& r) { return r.GetMasterSlaveDeterminationReject() != nullptr; }},
        {3, [](const ResponseMessage& r) { return r.GetTerminalCapabilitySetAck() != nullptr; }},
        {4, [](const ResponseMessage& r) { return r.GetTerminalCapabilitySetReject() != nullptr; }},
        {5, [](const ResponseMessage& r) { return r.GetOpenLogicalChannelAck() != nullptr; }},
        {6, [](const ResponseMessage& r) { return r.GetOpenLogicalChannelReject() != nullptr; }},
        {7, [](const ResponseMessage& r) { return r.GetCloseLogicalChannelAck() != nullptr; }},
        {8, [](const ResponseMessage& r) { return r.GetRequestChannelCloseAck() != nullptr; }},
        {9, [](const ResponseMessage& r) { return r.GetRequestChannelCloseReject() != nullptr; }},
        {14, [](const ResponseMessage& r) { return r.GetRequestModeAck() != nullptr; }},
        {15, [](const ResponseMessage& r) { return r.GetRequestModeReject() != nullptr; }},
        {16, [](const ResponseMessage& r) { return r.GetRoundTripDelayResponse() != nullptr; }},
    };
    return accessors;
}

TEST(Envelope, NewEnvelopeHoldsNoMessage)
{
    MultimediaSystemControlMessage envelope;
    ctl::String text = "old";
    envelope.Print(text);
    EXPECT_EQ(text, "request (NULL)");
    EXPECT_EQ(envelope.GetRequestMessage(), nullptr);
}

TEST(Envelope, SelectingAMessageMakesExactlyItsClass)
{
    MultimediaSystemControlMessage envelope;
    envelope.SetTag(1, kTag);
    auto* response = envelope.GetResponseMessage();
    ASSERT_NE(response, nullptr);
    // The kind's choice waits for the caller's selection: the envelope's index
    // is not passed on to it.
    EXPECT_EQ(response->GetObject(), nullptr);
    response->SetTag(3, kTag);
    for (const auto& [index, holds] : ResponseAccessors())
        EXPECT_EQ(holds(*response), index == 3) << index;
    EXPECT_NE(dynamic_cast<TerminalCapabilitySetAck*>(response->GetObject()), nullptr);
}

TEST(Envelope, ExtensionIndicationIsAnOpenType)
{
    MultimediaSystemControlMessage envelope;
    envelope.SetTag(3, kTag);
    envelope.GetIndicationMessage()->SetTag(22, kTag);
    ASSERT_NE(dynamic_cast<MobileMultilinkReconfigurationIndication*>(envelope.GetIndicationMessage()->GetObject()),
              nullptr);
    // Indication (11), extension bit 1, normally small number 8 (0001000),
    // then the three octets of the indication behind their length.
    const Bytes octets{0x71, 0x00, 0x03, 0x00, 0x00, 0x00};
    EXPECT_EQ(Encode(envelope), octets);
    MultimediaSystemControlMessage received;
    ASSERT_TRUE(Decode(received, octets));
    EXPECT_EQ(received.GetIndicationMessage()->GetIndex(), 22u);
    EXPECT_EQ(received.Compare(envelope), 0);
}

TEST(Envelope, ResponseOfALaterVersionTravelsAsItsOctets)
{
    // Response, extension bit 1, normally small number 6 (index 25), an open
    // type of one octet AB.
    const Bytes octets{0x30, 0xC0, 0x01, 0xAB};
    MultimediaSystemControlMessage envelope;
    ASSERT_TRUE(Decode(envelope, octets));
    const auto& response = *envelope.GetResponseMessage();
    EXPECT_EQ(response.GetIndex(), 25u);
    EXPECT_TRUE(response.IsUnknownAlternative());
    for (const auto& [index, holds] : ResponseAccessors())
        EXPECT_FALSE(holds(response)) << index;
    ctl::String text;
    response.Print(text);
    EXPECT_EQ(text.rfind("No Tag Name <25> ", 0), 0u) << text;
    EXPECT_EQ(Encode(envelope), octets);
}

TEST(Envelope, RootIndexPastTheTableFailsToDecode)
{
    const struct {
        const char* what;
        Bytes octets;
    } cases[] = {
        // Request index 15 of 11 (four bits 1111).
        {"request 15", {0x0F}},
        // Response index 31 of 19 (five bits 11111).
        {"response 31", {0x2F, 0x80}},
        // Command index 7 of 7 (three bits 111).
        {"command 7", {0x47}},
    };
    for (const auto& c : cases) {
        MultimediaSystemControlMessage envelope;
        EXPECT_FALSE(Decode(envelope, c.octets)) << c.what;
    }
}

TEST(Envelope, TruncatedMessageFailsToDecode)
{
    // Master-slave determination without its status determination number.
    MultimediaSystemControlMessage envelope;
    EXPECT_FALSE(Decode(envelope, {0x01, 0x00, 0x32}));
}

}  // namespace
}  // namespace h245
