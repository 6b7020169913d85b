// Identifiers, call types, non-standard parameters and tunnelled protocols:
// their wire octets and their exact print texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h225/AdmissionRejectReason.h"
#include "h225/ArrayOf_PartyNumber.h"
#include "h225/CallIdentifier.h"
#include "h225/CallReferenceValue.h"
#include "h225/CallType.h"
#include "h225/ConferenceIdentifier.h"
#include "h225/EndpointIdentifier.h"
#include "h225/GloballyUniqueID.h"
#include "h225/H221NonStandard.h"
#include "h225/NonStandardIdentifier.h"
#include "h225/NonStandardParameter.h"
#include "h225/ProtocolIdentifier.h"
#include "h225/Q954Details.h"
#include "h225/QseriesOptions.h"
#include "h225/TunnelledProtocolAlternateIdentifier.h"
#include "x691/ObjectId.h"
#include "x691/PERStream.h"

#include "AlignedPer.h"

namespace h225 {
namespace {

using testing::Bytes;
using testing::Decode;
using testing::Encode;

// The sixteen octets run from 10 to 1F and all differ, so a lost, repeated or reordered octet
// shows up in a comparison.
ctl::MemoryBuffer SixteenOctets()
{
    std::uint8_t octets[16];
    for (int i = 0; i < 16; ++i)
        octets[i] = static_cast<std::uint8_t>(0x10 + i);
    return ctl::MemoryBuffer(octets, sizeof octets);
}

// The size is fixed at sixteen, so the encoding carries no length. A new value holds no octets
// until one is assigned.
TEST(Identifiers, GloballyUniqueIdIsItsSixteenOctetsWithoutLength)
{
    GloballyUniqueID guid;
    EXPECT_EQ(guid.GetSize(), 0u);
    const ctl::MemoryBuffer sixteen = SixteenOctets();
    guid = sixteen;
    const Bytes octets = Encode(guid);
    EXPECT_EQ(octets, Bytes(sixteen.data, sixteen.data + 16));

    ConferenceIdentifier conference;
    conference = SixteenOctets();
    EXPECT_EQ(Encode(conference), octets);
    // The copy is made through the base pointer; the cast shows that it is still a
    // ConferenceIdentifier and not just a plain identifier.
    std::unique_ptr<x691::ASNType> clone(conference.Clone());
    EXPECT_NE(dynamic_cast<ConferenceIdentifier*>(clone.get()), nullptr);

    // One extra octet follows the identifier. The decoder must stop at position 16 and leave EE
    // unread for whatever field comes next.
    Bytes longer = octets;
    longer.push_back(0xEE);
    GloballyUniqueID decoded;
    x691::PERStream stream(longer.data(), static_cast<std::uint32_t>(longer.size()));
    ASSERT_TRUE(decoded.Decode(stream));
    EXPECT_EQ(decoded.GetSize(), 16u);
    EXPECT_EQ(stream.GetPosition(), 16);
}

TEST(Identifiers, ProtocolIdentifierCodesAndPrintsItsArcs)
{
    ProtocolIdentifier id;
    EXPECT_EQ(id.GetArcs().Size(), 0u);
    id.SetValue("0.0.8.2250.0.2");
    // Six content octets follow the length 06. The first two arcs share one octet (40 * 0 + 0 =
    // 00), and 2250 = 17 * 128 + 74 needs two: 91 with the continuation bit, then 4A.
    EXPECT_EQ(Encode(id), (Bytes{0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x02}));
    ctl::String text;
    id.Print(text);
    EXPECT_EQ(text, "0.0.8.2250.0.2");
}

TEST(Identifiers, CallReferenceValueIsTwoOctetsUpTo65535)
{
    CallReferenceValue crv;
    crv.SetValue(4660);
    EXPECT_EQ(Encode(crv), (Bytes{0x12, 0x34}));
    crv.SetValue(65535);
    EXPECT_EQ(Encode(crv), (Bytes{0xFF, 0xFF}));
    // A value above the range is held at the top. Wrapping to sixteen bits would have given 0
    // instead.
    crv.SetValue(65536);
    EXPECT_EQ(crv.GetValue(), 65535);
}

TEST(Identifiers, EndpointIdentifierLengthCountsFromOne)
{
    EndpointIdentifier one;
    one = "A";
    // The length is sent less 1, so "A" gives 0 in seven bits, padded to an octet. The character
    // follows as two octets, 00 41.
    EXPECT_EQ(Encode(one), (Bytes{0x00, 0x00, 0x41}));

    EndpointIdentifier longest;
    // Assignment cuts 200 characters to the limit of 128. The length field is then 127 in the
    // upper seven bits of the first octet (FE), and 128 characters take 256 octets.
    longest = std::string(200, 'x').c_str();
    EXPECT_EQ(longest.GetLength(), 128u);
    const Bytes octets = Encode(longest);
    ASSERT_EQ(octets.size(), 1u + 256u);
    EXPECT_EQ(octets[0], 127 << 1);
}

TEST(CallTypes, UnknownExtensionAlternativeIsKeptAndWrittenBack)
{
    // Extension bit, normally small 1 (index 5), open type of two octets.
    const Bytes octets{0x81, 0x02, 0xCA, 0xFE};
    CallType type;
    ASSERT_TRUE(Decode(type, octets));
    // Extension index 1 is counted on from the four root alternatives: 4 + 1 = 5.
    EXPECT_EQ(type.GetIndex(), 5u);
    EXPECT_TRUE(type.IsUnknownAlternative());
    EXPECT_EQ(Encode(type), octets);
}

TEST(CallTypes, AdmissionRejectReasonAlternatives)
{
    AdmissionRejectReason reason(0, x691::Universal);
    EXPECT_EQ(reason.GetTagName(), "calledPartyNotRegistered");

    // SetTag alone creates the object of the new alternative; no separate call is needed before
    // GetObject.
    reason.SetTag(12, x691::DefaultTagClass);
    EXPECT_NE(dynamic_cast<ArrayOf_PartyNumber*>(reason.GetObject()), nullptr);
    EXPECT_EQ(reason.GetTagName(), "routeCallToSCN");

    // An extension alternative: extension bit, normally small index - 8, open type.
    reason.SetTag(9, x691::DefaultTagClass);
    EXPECT_EQ(Encode(reason), (Bytes{0x81, 0x01, 0x00}));
    // The known alternatives are 0 to 17, so 18 has no class, and the object of alternative 9 is
    // no longer held.
    reason.SetTag(18, x691::DefaultTagClass);
    EXPECT_EQ(reason.GetObject(), nullptr);
}

TEST(CallTypes, Q954DetailsPrintsTaggedFieldsWithoutSeparator)
{
    Q954Details details;
    // The text starts non-empty to show that this Print replaces what it is given, unlike
    // CallIdentifier's Print, which appends.
    ctl::String text = "left over";
    details.Print(text);
    EXPECT_EQ(text, "{\nConferenceCalling: FALSEThreePartyService: FALSE}\n");
}

TEST(CallTypes, CallIdentifierPrintAppendsTheGuid)
{
    CallIdentifier id;
    id.guid = SixteenOctets();
    ctl::String guidText;
    id.guid.Print(guidText);
    ctl::String text = "before ";
    id.Print(text);
    EXPECT_EQ(text, "before guid : " + guidText + "\r\n");
    // The extension bit is padded to one octet, and the sixteen octets of the guid follow it.
    EXPECT_EQ(Encode(id).size(), 17u);
}

TEST(CallTypes, QseriesOptionsHoldsItsDetailsByValue)
{
    QseriesOptions options;
    // The first octet is all zero bits. The set flag is the third bit of the second octet, 001 and
    // then padding, which gives 20.
    options.q954Info.threePartyService.SetValue(true);
    // Extension bit, seven BOOLEANs, then Q954Details' extension bit and two BOOLEANs.
    EXPECT_EQ(Encode(options), (Bytes{0x00, 0x20}));
    QseriesOptions decoded;
    ASSERT_TRUE(Decode(decoded, Encode(options)));
    EXPECT_TRUE(decoded.q954Info.threePartyService.GetValue());
}

TEST(NonStandard, ParameterWithObjectIdentifierIsSevenOctets)
{
    NonStandardParameter parameter;
    parameter.nonStandardIdentifier.SetTag(0, x691::DefaultTagClass);
    // The cast relies on tag 0 having just created an ObjectId. The arcs 1.2 merge into 40 + 2 =
    // 2A, so "1.2.3" takes two content octets.
    static_cast<x691::ObjectId&>(*parameter.nonStandardIdentifier.GetObject()).SetValue("1.2.3");
    const std::uint8_t data[] = {0xAB, 0xCD};
    parameter.data.SetValue(data, 2);
    const Bytes octets = Encode(parameter);
    EXPECT_EQ(octets, (Bytes{0x00, 0x02, 0x2A, 0x03, 0x02, 0xAB, 0xCD}));

    NonStandardParameter decoded;
    ASSERT_TRUE(Decode(decoded, octets));
    EXPECT_EQ(decoded.Compare(parameter), 0);
}

TEST(NonStandard, H221IdentifierPrintsOnOneLine)
{
    NonStandardIdentifier id;
    id.SetTag(1, x691::DefaultTagClass);
    auto& h221 = static_cast<H221NonStandard&>(*id.GetObject());
    // Only the country code is set; the other two numbers print as the 0 they start with.
    h221.t35CountryCode.SetValue(181);
    ctl::String text;
    id.Print(text);
    EXPECT_EQ(text, "H221NonStandard  T35CountryCode: 181, T35Extension: 0, ManufacturerCode: 0");
}

TEST(NonStandard, AlternateIdentifierPrintsTaggedFields)
{
    // Each row is decoded, printed and encoded again. In the first octet, 02 is the bits 0 0
    // 000010 and 42 is 0 1 000010, so the two rows differ only in the presence of protocolVariant.
    const struct {
        Bytes octets;
        const char* text;
    } cases[] = {
        // Extension bit, presence bit 0, length 3 - 1 in 6 bits, then "abc" aligned.
        {{0x02, 0x61, 0x62, 0x63}, "{\nProtocolType: abc}\n"},
        // Presence bit 1; then protocolVariant "x" (length 1 - 1).
        {{0x42, 0x61, 0x62, 0x63, 0x00, 0x78}, "{\nProtocolType: abcProtocolVariant: x}\n"},
    };
    for (const auto& c : cases) {
        TunnelledProtocolAlternateIdentifier id;
        ASSERT_TRUE(Decode(id, c.octets));
        ctl::String text;
        id.Print(text);
        EXPECT_EQ(text, c.text);
        // Encoding again shows that the decoded value remembers whether the optional field was
        // present.
        EXPECT_EQ(Encode(id), c.octets);
    }
}

}  // namespace
}  // namespace h225
