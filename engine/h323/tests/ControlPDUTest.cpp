// H.245 control PDU builders, byte for byte, and the remote-operation steps of
// the H.450 services against the H.450 types' own fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ControlPDUFixtures.h"
#include "h4502/testing/ApduFixtures.h"
#include "h225/AliasAddress.h"
#include "h225/TransportAddress.h"
#include "h245/FunctionNotUnderstood.h"
#include "h245/IndicationMessage.h"
#include "h245/MultiplexEntrySend.h"
#include "h245/RequestChannelCloseReject.h"
#include "h245/RequestMessage.h"
#include "h245/ResponseMessage.h"
#include "h245/TerminalCapabilitySet.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportAddress.h"
#include "h323/H450ServiceAPDU.h"
#include "h4501/EndpointAddress.h"
#include "x691/ObjectId.h"
#include "x880/InvokeProblem.h"
#include "x880/Reject.h"

namespace h323 {
namespace {

using fixtures::Bytes;

// Octets are compared as text so that a failure prints both sides in readable hexadecimal.
std::string Hex(const Bytes& octets)
{
    std::string text;
    // Room for two digits, a space and the terminating null.
    char byte[4];
    for (std::uint8_t octet : octets) {
        std::snprintf(byte, sizeof byte, "%02X ", octet);
        text += byte;
    }
    return text;
}

TEST(ControlPDU, EveryBuilderEncodesToItsOctets)
{
    for (const auto& built : fixtures::BuiltPDUs()) {
        SCOPED_TRACE(built.name);
        // A fresh PDU for each row keeps one builder's message from affecting the next. The
        // comparison does not stop the test, so a single run reports every row that differs.
        H323ControlPDU pdu;
        built.build(pdu);
        EXPECT_EQ(Hex(fixtures::Encoded(pdu)), Hex(built.octets));
    }
}

TEST(ControlPDU, SecondBuilderReplacesTheFirstMessage)
{
    H323ControlPDU pdu;
    // Both messages are responses, so only the inner choice changes, from alternative 5 to 6. The
    // accessor for the alternative no longer selected must then return null.
    pdu.BuildOpenLogicalChannelAck(5);
    pdu.BuildOpenLogicalChannelReject(5, 0);
    ASSERT_NE(pdu.GetResponseMessage(), nullptr);
    EXPECT_EQ(pdu.GetResponseMessage()->GetIndex(), 6u);
    EXPECT_EQ(pdu.GetResponseMessage()->GetOpenLogicalChannelAck(), nullptr);

    // Across kinds: the request goes, the response is all that is left.
    H323ControlPDU other;
    other.BuildRequestChannelCloseAck(3);
    other.BuildCloseLogicalChannel(3);
    EXPECT_EQ(other.GetResponseMessage(), nullptr);
    // Comparing with a PDU that was built only once shows that nothing of the earlier response is
    // left in the encoding.
    H323ControlPDU expected;
    expected.BuildCloseLogicalChannel(3);
    EXPECT_EQ(Hex(fixtures::Encoded(other)), Hex(fixtures::Encoded(expected)));
}

TEST(ControlPDU, CapabilitySetWhenEmptyHasOnlyNumberAndProtocol)
{
    H323Capabilities table;
    fixtures::FillRelayTable(table);
    H323ControlPDU pdu;
    // The table has capabilities in it, so their absence below comes from the final argument
    // alone.
    const auto& tcs = pdu.BuildTerminalCapabilitySet(table, 60, 9, true);
    EXPECT_EQ(tcs.sequenceNumber.GetValue(), 9);
    // Compare returns 0 for equal values.
    EXPECT_EQ(tcs.protocolIdentifier.Compare(x691::ObjectId("0.0.8.245.0.3")), 0);
    // Fields 0 to 2 are the optional parts of the set. A full set encodes with all three present.
    for (unsigned field = 0; field < 3; ++field)
        EXPECT_FALSE(tcs.HasOptionalField(field)) << field;
}

TEST(ControlPDU, FunctionNotUnderstoodCarriesTheReceivedMessage)
{
    const auto received = fixtures::ReceivedMultiplexEntrySend();
    H323ControlPDU pdu;
    const auto& notUnderstood = pdu.BuildFunctionNotUnderstood(received);
    // Index 0 is the alternative for a returned request. It is checked fatally before the request
    // inside is fetched, and Compare then shows that the content came back unchanged, not just its
    // kind.
    ASSERT_EQ(notUnderstood.GetIndex(), 0u);
    const h245::RequestMessage* request = notUnderstood.GetRequestMessage();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetIndex(), 6u);
    EXPECT_EQ(request->Compare(*received.GetRequestMessage()), 0);

    // An indication is not handed back: only functionNotUnderstood is selected.
    H323ControlPDU indication;
    indication.BuildOpenLogicalChannelConfirm(1);
    H323ControlPDU answer;
    // With no alternative selected inside there is no object to return. The outer message is still
    // a complete choice, index 1 of the indications.
    EXPECT_EQ(answer.BuildFunctionNotUnderstood(indication).GetObject(), nullptr);
    EXPECT_EQ(answer.GetIndicationMessage()->GetIndex(), 1u);
}

TEST(ControlPDU, RequestChannelCloseRejectKeepsTheUnspecifiedCause)
{
    H323ControlPDU pdu;
    // The builder takes only the channel number, so a caller has no say in the cause.
    EXPECT_EQ(pdu.BuildRequestChannelCloseReject(4).cause.GetIndex(), 0u);
}

// The service APDU of the H.450 types' fixtures around one of ours.
Bytes InService(const x880::ROS& ros)
{
    auto service = h450::fixtures::Carrying(ros);
    return h450::fixtures::Encoded(service);
}

// An unknown name records a failure and returns no octets, so the test goes on and the caller's
// comparison fails too. The message added here tells a misspelt name from a wrong encoding.
Bytes Known(const char* name)
{
    for (const auto& apdu : h450::fixtures::KnownApdus())
        if (std::string(apdu.name) == name)
            return apdu.octets;
    ADD_FAILURE() << "no fixture " << name;
    return {};
}

TEST(RemoteOperations, HelpersGiveTheServiceTypesFixtures)
{
    H450ServiceAPDU error;
    // The identifier 7 and the error code 1004 have to match those in the named fixture, as the
    // whole service APDU is compared.
    SetReturnError(error, 7, 1004);
    EXPECT_EQ(Hex(InService(error)), Hex(Known("ReturnError")));

    H450ServiceAPDU reject;
    // SetReject fills in the invoke identifier and hands back the reject, and the caller chooses
    // the problem. Tag 1 must be set before GetInvokeProblem, whose result is dereferenced at
    // once.
    auto& problem = SetReject(reject, 7).problem;
    problem.SetTag(1, x691::DefaultTagClass);
    problem.GetInvokeProblem()->SetValue(1);
    EXPECT_EQ(Hex(InService(reject)), Hex(Known("InvokeReject")));

    H450ServiceAPDU setup;
    setup.BuildCallTransferSetup(1, "1234");
    EXPECT_EQ(Hex(InService(setup)), Hex(Known("TransferSetup")));

    // The invoke's identifier is clamped to 0..65535, the answers' are not.
    H450ServiceAPDU invoke;
    // 70000 is above the upper limit and comes back as 65535, while the result below keeps 70000.
    EXPECT_EQ(SetInvoke(invoke, 70000, 7).invokeId.GetValue(), 65535);
    H450ServiceAPDU result;
    EXPECT_EQ(SetReturnResult(result, 70000).invokeId.GetValue(), 70000);
    // Given only an identifier, the helper leaves the optional result part out.
    EXPECT_FALSE(result.GetReturnResult()->HasOptionalField(0));
}

TEST(RemoteOperations, EndpointAddressTexts)
{
    const auto transport = [](h225::AliasAddress& alias, const char* address) {
        // Selects the transport address alternative, which must exist before it can be filled.
        alias.SetTag(3, x691::DefaultTagClass);
        H323TransportAddress(address).FillTransportAddress(*alias.GetTransportAddress());
    };
    const auto named = [](h225::AliasAddress& alias, const char* name) { FillAliasAddress(name, alias); };
    // Each row lists functions that fill one alias apiece, in order. The text is the name, an "@"
    // and the transport address. In the fourth row the later entries win, so "200" gives way to
    // "Agent Smith" and port 1720 to 1721. A name alone keeps its "@", giving "201@", while an
    // address alone has none.
    const struct {
        const char* name;
        std::vector<std::function<void(h225::AliasAddress&)>> aliases;
        const char* text;
    } cases[] = {
        {"none", {}, ""},
        {"transport only", {[&](auto& a) { transport(a, "ip$10.0.0.5:1720"); }}, "ip$10.0.0.5:1720"},
        {"name and transport",
         {[&](auto& a) { named(a, "Agent Smith"); }, [&](auto& a) { transport(a, "ip$10.0.0.5:1720"); }},
         "Agent Smith@ip$10.0.0.5:1720"},
        {"the last of each kind",
         {[&](auto& a) { transport(a, "ip$10.0.0.5:1720"); }, [&](auto& a) { named(a, "200"); },
          [&](auto& a) { named(a, "Agent Smith"); }, [&](auto& a) { transport(a, "ip$10.0.0.6:1721"); }},
         "Agent Smith@ip$10.0.0.6:1721"},
        {"name only", {[&](auto& a) { named(a, "201"); }}, "201@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h4501::EndpointAddress address(16, 0);
        // The elements have to exist before the row's functions can write into them.
        address.destinationAddress.SetSize(c.aliases.size());
        for (std::size_t i = 0; i < c.aliases.size(); ++i)
            c.aliases[i](static_cast<h225::AliasAddress&>(address.destinationAddress[i]));
        // Starting from a non-empty text shows that formatting replaces the old content. The row
        // without aliases expects an empty string and would fail if the text were left alone.
        ctl::String text = "stale";
        FormatEndpointAddress(address, text);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace h323
