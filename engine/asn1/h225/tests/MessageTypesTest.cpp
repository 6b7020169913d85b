// The message bodies, addresses, endpoint types and generic data: their wire
// octets, the extension maps that new messages carry, their exact print texts
// and the classes that CHOICE objects and clones keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "x691/FieldText.h"
#include "h225/Alerting_UUIE.h"
#include "h225/AliasAddress.h"
#include "h225/CallProceeding_UUIE.h"
#include "h225/ConferenceList.h"
#include "h225/Connect_UUIE.h"
#include "h225/EndpointType.h"
#include "h225/EnumeratedParameter.h"
#include "h225/ExtendedAliasAddress.h"
#include "h225/Facility_UUIE.h"
#include "h225/FeatureDescriptor.h"
#include "h225/GSM_UIM.h"
#include "h225/GenericData.h"
#include "h225/H323_UU_PDU.h"
#include "h225/H323_UserInformation.h"
#include "h225/Information_UUIE.h"
#include "h225/Notify_UUIE.h"
#include "h225/PartyNumber.h"
#include "h225/Progress_UUIE.h"
#include "h225/ReleaseComplete_UUIE.h"
#include "h225/SetupAcknowledge_UUIE.h"
#include "h225/Setup_UUIE.h"
#include "h225/StatusInquiry_UUIE.h"
#include "h225/Status_UUIE.h"
#include "h225/TransportAddress.h"
#include "h225/TransportAddress_ipAddress.h"
#include "x691/IA5String.h"
#include "x691/Integer.h"
#include "x691/PERStream.h"

#include "AlignedPer.h"
#include "MessageFixtures.h"

namespace h225 {
namespace {

using testing::Bytes;
using testing::Decode;
using testing::Encode;

// A stream that notes where a given SEQUENCE reads its extension-addition map,
// so that a test can read the map of that SEQUENCE out of its encoding.
class MapProbe : public x691::PERStream {
public:
    MapProbe(const Bytes& octets, const x691::Sequence& target)
        : x691::PERStream(octets.data(), static_cast<std::uint32_t>(octets.size())), target_(target)
    {
    }
    bool DecodeKnownExtension(x691::Sequence& value, int number, x691::ASNType& field) override
    {
        if (&value == &target_ && position_ < 0) {
            position_ = GetPosition();
            bitsLeft_ = GetBitsLeft();
        }
        return x691::PERStream::DecodeKnownExtension(value, number, field);
    }
    int position_ = -1;
    int bitsLeft_ = 8;

private:
    const x691::Sequence& target_;
};

// The extension-addition map that a SEQUENCE's encoding carries, bit by bit.
template <typename Message>
std::vector<bool> AdditionMap(Message& message)
{
    const Bytes octets = Encode(message);
    Message decoded;
    MapProbe probe(octets, decoded);
    EXPECT_TRUE(decoded.Decode(probe));
    EXPECT_GE(probe.position_, 0) << "no extension map";
    x691::PERStream reader(octets.data(), static_cast<std::uint32_t>(octets.size()));
    reader.SetPosition(probe.position_);
    for (int i = probe.bitsLeft_; i < 8; ++i)
        reader.ReadBit();
    std::uint32_t length = 0;
    EXPECT_TRUE(reader.DecodeNormallySmallLength(&length));
    std::vector<bool> map;
    for (std::uint32_t i = 0; i < length; ++i)
        map.push_back(reader.ReadBit());
    return map;
}

std::vector<bool> MapOf(std::size_t length, std::initializer_list<std::size_t> set)
{
    std::vector<bool> map(length, false);
    for (std::size_t bit : set)
        map[bit] = true;
    return map;
}

// A new message as the call stack fills it before sending: the protocol
// identifier and the 16-octet identifiers (which start empty and cannot be sent
// so) set, nothing else.
template <typename Message>
Message Stamped()
{
    Message message;
    message.protocolIdentifier.SetValue(fixtures::kProtocol);
    const auto guid = fixtures::Guid();
    if constexpr (requires { message.callIdentifier; })
        message.callIdentifier.guid.SetValue(guid.data(), 16);
    if constexpr (requires { message.conferenceID; })
        message.conferenceID.SetValue(guid.data(), 16);
    return message;
}

TEST(MessageBodies, NewMessagesCarryTheirMandatoryAdditions)
{
    // The map reaches the last addition marked; the constructors mark the
    // additions without OPTIONAL.
    auto setup = Stamped<Setup_UUIE>();
    EXPECT_EQ(AdditionMap(setup), MapOf(12, {2, 7, 8, 10, 11}));
    auto connect = Stamped<Connect_UUIE>();
    EXPECT_EQ(AdditionMap(connect), MapOf(7, {0, 5, 6}));
    auto alerting = Stamped<Alerting_UUIE>();
    EXPECT_EQ(AdditionMap(alerting), MapOf(7, {0, 5, 6}));
    auto proceeding = Stamped<CallProceeding_UUIE>();
    EXPECT_EQ(AdditionMap(proceeding), MapOf(7, {0, 5, 6}));
    auto facility = Stamped<Facility_UUIE>();
    EXPECT_EQ(AdditionMap(facility), MapOf(10, {0, 8, 9}));
    auto information = Stamped<Information_UUIE>();
    EXPECT_EQ(AdditionMap(information), MapOf(1, {0}));
    auto release = Stamped<ReleaseComplete_UUIE>();
    EXPECT_EQ(AdditionMap(release), MapOf(1, {0}));
    auto progress = Stamped<Progress_UUIE>();
    EXPECT_EQ(AdditionMap(progress), MapOf(2, {0, 1}));

    // Marking a later addition present grows the map up to it.
    setup.IncludeOptionalField(13);
    EXPECT_EQ(AdditionMap(setup), MapOf(12, {2, 6, 7, 8, 10, 11}));
    setup.IncludeOptionalField(24);
    EXPECT_EQ(AdditionMap(setup), MapOf(18, {2, 6, 7, 8, 10, 11, 17}));
}

TEST(MessageBodies, NewSetupAndConnectAreRefusedUntilTheirIdentifiersAreFilled)
{
    // A call identifier (and a conference identifier) of no octets has no
    // encoding: the encoder refuses the message rather than writing one that
    // no peer reads. Filled, the same messages encode.
    Setup_UUIE setup;
    EXPECT_TRUE(asn1gen::testing::Refused(setup));
    Connect_UUIE connect;
    EXPECT_TRUE(asn1gen::testing::Refused(connect));
    auto stampedSetup = Stamped<Setup_UUIE>();
    EXPECT_FALSE(asn1gen::testing::Refused(stampedSetup));
    auto stampedConnect = Stamped<Connect_UUIE>();
    EXPECT_FALSE(asn1gen::testing::Refused(stampedConnect));
}

TEST(MessageBodies, NewFacilityHasItsFieldsAndATwoBitReason)
{
    Facility_UUIE facility;
    for (unsigned n = 0; n <= 18; ++n)
        EXPECT_EQ(facility.HasOptionalField(n), n == 3 || n == 11 || n == 12) << n;
    auto stamped = Stamped<Facility_UUIE>();
    // Extension bit, three presence bits, the identifier's length and arcs,
    // the reason (extension bit 0, root index 0 in two bits), then the map.
    const Bytes octets = Encode(stamped);
    ASSERT_GE(octets.size(), 9u);
    EXPECT_EQ(Bytes(octets.begin(), octets.begin() + 9),
              (Bytes{0x80, 0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x02, 0x02}));
}

TEST(MessageBodies, EmptyConferenceListIsItsExtensionBitAndThreeZeros)
{
    ConferenceList list;
    EXPECT_EQ(Encode(list), Bytes{0x00});
}

TEST(MessageBodies, MinimalBodiesWithoutExtensionsDecodeAndEncodeUnchanged)
{
    // Read into one envelope after another, as a connection reads its
    // messages: what the message before carried is gone, the additions this
    // one lacks stay absent, and each goes out again as it came.
    H323_UserInformation received;
    ASSERT_TRUE(Decode(received, fixtures::FacilityEnvelope()));
    for (const auto& body : fixtures::MinimalBodies()) {
        SCOPED_TRACE(body.name);
        ASSERT_TRUE(Decode(received, body.octets));
        EXPECT_EQ(received.h323_uu_pdu.h323_message_body.GetIndex(), body.index);
        EXPECT_FALSE(received.h323_uu_pdu.HasOptionalField(2));
        EXPECT_EQ(Encode(received), body.octets);
    }
    // The Information body written out.
    EXPECT_EQ(fixtures::MinimalBodies()[4].octets, (Bytes{0x04, 0x00, 0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x02}));
}

TEST(MessageBodies, AbsentMandatoryAdditionsStayAbsentAfterADecode)
{
    // A Connect whose extension bit is 0: the mandatory additions are absent
    // with their constructed values, the OPTIONAL ones follow what came.
    auto sent = Stamped<Connect_UUIE>();
    sent.IncludeOptionalField(5);
    auto octets = Encode(sent);
    Connect_UUIE received;
    ASSERT_TRUE(Decode(received, octets));
    EXPECT_TRUE(received.HasOptionalField(5));

    x691::PERStream rootOnly;
    rootOnly.WriteBit(false);  // no additions
    rootOnly.WriteBit(false);  // no h245Address
    sent.protocolIdentifier.Encode(rootOnly);
    sent.destinationInfo.Encode(rootOnly);
    sent.conferenceID.Encode(rootOnly);
    rootOnly.CompleteEncoding();
    const Bytes rootOctets(rootOnly.data, rootOnly.data + rootOnly.size);
    ASSERT_TRUE(Decode(received, rootOctets));
    for (unsigned n : {1u, 5u, 6u, 7u})
        EXPECT_FALSE(received.HasOptionalField(n)) << n;
    EXPECT_FALSE(received.multipleCalls.GetValue());
    EXPECT_EQ(received.callIdentifier.guid.GetValue().size, 0u);
    EXPECT_EQ(Encode(received), rootOctets);
}

TEST(MessageBodies, StatusTwinsCodeAlikeButKeepTheirClasses)
{
    const std::unique_ptr<x691::ASNType> twins[] = {
        std::make_unique<Status_UUIE>(Stamped<Status_UUIE>()),
        std::make_unique<StatusInquiry_UUIE>(Stamped<StatusInquiry_UUIE>()),
        std::make_unique<SetupAcknowledge_UUIE>(Stamped<SetupAcknowledge_UUIE>()),
        std::make_unique<Notify_UUIE>(Stamped<Notify_UUIE>())};
    Bytes first;
    for (const auto& twin : twins) {
        const Bytes octets = Encode(*twin);
        EXPECT_EQ(octets[0] & 0x80, 0) << "no additions, so extension bit 0";
        if (first.empty())
            first = octets;
        EXPECT_EQ(octets, first);
        std::unique_ptr<x691::ASNType> clone(twin->Clone());
        EXPECT_EQ(typeid(*clone), typeid(*twin));
    }

    H323_UU_PDU_h323_message_body body;
    body.SetTag(9, x691::DefaultTagClass);
    EXPECT_NE(body.GetStatus_UUIE(), nullptr);
    for (unsigned index : {10u, 11u, 12u}) {
        body.SetTag(index, x691::DefaultTagClass);
        ASSERT_NE(body.GetObject(), nullptr) << index;
        EXPECT_EQ(body.GetStatus_UUIE(), nullptr) << index;
    }
}

TEST(MessageBodies, ReleaseCompletePrintsItsReasonAndPresentationIndicator)
{
    auto release = Stamped<ReleaseComplete_UUIE>();
    release.IncludeOptionalField(0);
    release.reason.SetTag(0, x691::DefaultTagClass);
    release.IncludeOptionalField(5);
    release.presentationIndicator.SetTag(1, x691::DefaultTagClass);
    ctl::String text = "kept";
    release.Print(text);
    const ctl::String callIdentifier = x691::FieldText(release.callIdentifier);
    EXPECT_EQ(text, "kept\r\n"
                    "       {\r\n"
                    "         protocolIdentifier = 0.0.8.2250.0.2\r\n"
                    "         reason = NoBandwidth <<null>>\r\n"
                    "         callIdentifier = " + callIdentifier + "\r\n"
                    "         presentationIndicator = PresentationRestricted <<null>>\r\n"
                    "       }\r\n");
}

TEST(MessageBodies, SetupPrintsItsMandatoryAndMarkedLinesOnly)
{
    auto setup = Stamped<Setup_UUIE>();
    ctl::String text;
    setup.Print(text);
    // Six mandatory root components and five mandatory additions.
    const char* const labels[] = {"protocolIdentifier", "sourceInfo", "activeMC", "conferenceID",
                                  "conferenceGoal", "callType", "callIdentifier", "mediaWaitForConnect",
                                  "canOverlapSend", "multipleCalls", "maintainConnection"};
    std::size_t at = 0;
    for (const char* label : labels) {
        at = text.find(std::string("\r\n         ") + label + " = ", at);
        EXPECT_NE(at, std::string::npos) << label << "\n" << text;
    }
    EXPECT_EQ(text.find("h245Address"), std::string::npos);
    EXPECT_EQ(text.rfind("\r\n       {\r\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 10), "       }\r\n");

    // Call Proceeding has no print of its own: the SEQUENCE form.
    CallProceeding_UUIE proceeding;
    proceeding.Print(text);
    EXPECT_EQ(text, "{none}");
}

TEST(MessageBodies, ReasonsCarryTheirTypedAlternatives)
{
    ReleaseCompleteReason reason;
    reason.SetTag(17, x691::DefaultTagClass);
    EXPECT_NE(dynamic_cast<NonStandardParameter*>(reason.GetObject()), nullptr);
    reason.SetTag(18, x691::DefaultTagClass);
    EXPECT_NE(dynamic_cast<ConferenceIdentifier*>(reason.GetObject()), nullptr);
    reason.SetTag(21, x691::DefaultTagClass);
    EXPECT_NE(reason.GetObject(), nullptr);
    reason.SetTag(22, x691::DefaultTagClass);
    EXPECT_EQ(reason.GetObject(), nullptr);
    FacilityReason facility;
    facility.SetTag(10, x691::DefaultTagClass);
    EXPECT_NE(facility.GetObject(), nullptr);
    facility.SetTag(11, x691::DefaultTagClass);
    EXPECT_EQ(facility.GetObject(), nullptr);
}

TEST(Addresses, IpAddressOctetsAndPrint)
{
    TransportAddress address = fixtures::IpAddress(fixtures::kHost, 1720);
    EXPECT_EQ(Encode(address), (Bytes{0x00, 0xC0, 0xA8, 0x00, 0x01, 0x06, 0xB8}));
    const auto* ip = address.GetTransportAddress_ipAddress();
    ASSERT_NE(ip, nullptr);
    ctl::String text;
    address.Print(text);
    EXPECT_EQ(text, "IpAddress \r\n"
                    "         {\r\n"
                    "           ip = " + x691::FieldText(ip->ip) + "\r\n"
                    "           port = 1720\r\n"
                    "         }\r\n");

    TransportAddress other;
    EXPECT_EQ(other.GetTransportAddress_ipAddress(), nullptr);
    other.SetTag(3, x691::DefaultTagClass);
    EXPECT_EQ(other.GetTransportAddress_ipAddress(), nullptr);
}

TEST(Addresses, AliasExtensionIndexBeyondTheTableRoundTripsAsOctets)
{
    // Extension bit 1, index 7 - 2 = 5 as a normally small number, an open
    // type of two octets.
    const Bytes octets{0x85, 0x02, 0xAB, 0xCD};
    AliasAddress alias;
    ASSERT_TRUE(Decode(alias, octets));
    EXPECT_EQ(alias.GetIndex(), 7u);
    EXPECT_EQ(alias.GetTransportAddress(), nullptr);
    EXPECT_EQ(alias.GetPartyNumber(), nullptr);
    EXPECT_EQ(Encode(alias), octets);
}

TEST(Addresses, PartyNumberAccessorsFollowTheirAlternatives)
{
    PartyNumber number;
    const struct {
        unsigned index;
        bool isPublic, digits, isPrivate;
    } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, true, false},
                 {3, false, false, true}, {4, false, true, false}};
    for (const auto& c : cases) {
        number.SetTag(c.index, x691::DefaultTagClass);
        EXPECT_EQ(number.GetPublicPartyNumber() != nullptr, c.isPublic) << c.index;
        EXPECT_EQ(number.GetNumberDigits() != nullptr, c.digits) << c.index;
        EXPECT_EQ(number.GetPrivatePartyNumber() != nullptr, c.isPrivate) << c.index;
    }
    AliasAddress alias;
    alias.SetTag(5, x691::DefaultTagClass);
    EXPECT_NE(alias.GetPartyNumber(), nullptr);
    EXPECT_EQ(alias.GetTransportAddress(), nullptr);
}

TEST(Addresses, TaggedPrints)
{
    ExtendedAliasAddress extended;
    extended.address.SetTag(0, x691::DefaultTagClass);
    static_cast<x691::IA5String&>(*extended.address.GetObject()).SetValue("1234");
    ctl::String text = "replaced";
    extended.Print(text);
    // A character string prints its characters and a filler blank.
    EXPECT_EQ(text, "{\nAddress: DialedDigits 1234 }\n");
    extended.IncludeOptionalField(0);
    extended.presentationIndicator.SetTag(0, x691::DefaultTagClass);
    extended.Print(text);
    EXPECT_EQ(text, "{\nAddress: DialedDigits 1234 PresentationIndicator: PresentationAllowed <<null>>}\n");

    GSM_UIM uim;
    uim.Print(text);
    EXPECT_EQ(text, "{\n}\n");
    uim.IncludeOptionalField(0);
    uim.imsi.SetValue("262011234567890");
    uim.IncludeOptionalField(5);
    uim.vplmn.SetValue("2620");
    uim.Print(text);
    EXPECT_EQ(text, "{\nImsi: 262011234567890 Vplmn: 2620 }\n");
}

TEST(Endpoints, NewEndpointTypeOctetsAndPrint)
{
    EndpointType endpoint;
    EXPECT_EQ(Encode(endpoint), (Bytes{0x00, 0x00}));
    ctl::String text = "kept";
    endpoint.Print(text);
    EXPECT_EQ(text, "kept\r\n"
                    "       {\r\n"
                    "         mc = FALSE\r\n"
                    "         undefinedNode = FALSE\r\n"
                    "       }\r\n");

    // A vendor nested in the block starts on the line after its label.
    endpoint.IncludeOptionalField(1);
    endpoint.vendor.vendor.t35CountryCode.SetValue(9);
    text = "";
    endpoint.Print(text);
    EXPECT_NE(text.find("         vendor = \r\n"
                        "         {\r\n"
                        "           vendor =  T35CountryCode: 9, T35Extension: 0, ManufacturerCode: 0\r\n"
                        "         }\r\n"
                        "\r\n"),
              std::string::npos)
        << text;
}

TEST(Endpoints, SetTravelsAsAFourOctetOpenType)
{
    EndpointType endpoint;
    endpoint.IncludeOptionalField(6);
    endpoint.set.SetBit(0, true);
    // Extension bit 1, presence bits and booleans 0, the map "1" behind its
    // length, then the open type of length 4.
    EXPECT_EQ(Encode(endpoint), (Bytes{0x80, 0x00, 0x80, 0x04, 0x80, 0x00, 0x00, 0x00}));
    EndpointType plain;
    plain.undefinedNode.SetValue(true);
    EndpointType other = plain;
    other.IncludeOptionalField(6);
    EXPECT_EQ(plain.Compare(other), 0);
}

TEST(GenericData, StandardIsCodedInsideItsRoot)
{
    GenericData data;
    data.id.SetTag(0, x691::DefaultTagClass);
    static_cast<x691::Integer&>(*data.id.GetObject()).SetValue(5);
    EXPECT_EQ(Encode(data), (Bytes{0x00, 0x00, 0x05}));
    GenericData back;
    ASSERT_TRUE(Decode(back, {0x00, 0x00, 0x05}));
    EXPECT_EQ(static_cast<x691::Integer&>(*back.id.GetObject()).GetValue(), 5);

    // The default element of parameters is written once it is marked present:
    // its count 1 in the range 1..512 takes two aligned octets.
    data.IncludeOptionalField(0);
    ASSERT_EQ(data.parameters.GetSize(), 1u);
    auto& element = static_cast<EnumeratedParameter&>(data.parameters[0]);
    element.id.SetTag(0, x691::DefaultTagClass);
    static_cast<x691::Integer&>(*element.id.GetObject()).SetValue(7);
    EXPECT_EQ(Encode(data), (Bytes{0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x07}));
    ASSERT_TRUE(Decode(back, Encode(data)));
    EXPECT_EQ(back.parameters.GetSize(), 1u);

    // A value past the root takes the extension bit and the length form.
    data.id.SetTag(0, x691::DefaultTagClass);
    static_cast<x691::Integer&>(*data.id.GetObject()).SetValue(20000);
    GenericData outside;
    outside.id = data.id;
    EXPECT_EQ(Encode(outside), (Bytes{0x04, 0x02, 0x4E, 0x20}));
}

TEST(GenericData, EnvelopeWithGenericDataRoundTrips)
{
    const Bytes octets = fixtures::EnvelopeWithGenericData();
    H323_UserInformation envelope;
    ASSERT_TRUE(Decode(envelope, octets));
    ASSERT_TRUE(envelope.h323_uu_pdu.HasOptionalField(9));
    ASSERT_EQ(envelope.h323_uu_pdu.genericData.GetSize(), 1u);
    EXPECT_EQ(Encode(envelope), octets);
    EXPECT_EQ(Encode(envelope), fixtures::Encoded(fixtures::BuildEnvelopeWithGenericData()));
}

TEST(GenericData, FeatureDescriptorIsAGenericDataOfItsOwnClass)
{
    FeatureDescriptor feature;
    feature.id.SetTag(1, x691::DefaultTagClass);
    std::unique_ptr<x691::ASNType> clone(feature.Clone());
    EXPECT_EQ(typeid(*clone), typeid(FeatureDescriptor));
    GenericData data;
    std::unique_ptr<x691::ASNType> plain(data.Clone());
    EXPECT_EQ(typeid(*plain), typeid(GenericData));
    GenericData& base = feature;
    EXPECT_EQ(Encode(base), Encode(*clone));
}

TEST(Fixtures, FacilityInTheEnvelopeIsItsOctets)
{
    const Bytes octets = fixtures::FacilityEnvelope();
    EXPECT_EQ(octets.size(), 45u);
    EXPECT_EQ(fixtures::Encoded(fixtures::BuildFacilityEnvelope()), octets);
    H323_UserInformation envelope;
    ASSERT_TRUE(Decode(envelope, octets));
    const auto* facility = envelope.h323_uu_pdu.h323_message_body.GetFacility_UUIE();
    ASSERT_NE(facility, nullptr);
    ASSERT_TRUE(facility->HasOptionalField(0));
    EXPECT_EQ(facility->alternativeAddress.GetTransportAddress_ipAddress()->port.GetValue(), 1720);
    EXPECT_EQ(facility->callIdentifier.guid.GetValue().data[15], 0x10);
}

}  // namespace
}  // namespace h225
