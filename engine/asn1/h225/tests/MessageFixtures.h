#pragma once

// Messages that the unit tests and the tshark tests share: built through the
// classes as the call stack fills them, and kept as their octets so that a
// change of the encoding shows as a changed fixture.
#include <array>
#include <cstdint>
#include <vector>

#include "h225/Facility_UUIE.h"
#include "h225/GenericData.h"
#include "h225/H323_UserInformation.h"
#include "h225/Setup_UUIE.h"
#include "h225/TransportAddress.h"
#include "h225/TransportAddress_ipAddress.h"
#include "x691/Integer.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"

// The H.245 main-road messages: a fast-start element holds one of them.
#include "h245/testing/MessageFixtures.h"

namespace h225::fixtures {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kProtocol = "0.0.8.2250.0.2";
inline constexpr std::uint8_t kHost[4] = {192, 168, 0, 1};

// The call identifier of the fixtures: the octets 01 to 10.
inline std::array<std::uint8_t, 16> Guid()
{
    std::array<std::uint8_t, 16> guid{};
    for (int i = 0; i < 16; ++i)
        guid[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    return guid;
}

inline Bytes Encoded(x691::ASNType&& value)
{
    x691::PERStream stream;
    value.Encode(stream);
    stream.CompleteEncoding();
    return Bytes(stream.data, stream.data + stream.size);
}

inline TransportAddress IpAddress(const std::uint8_t (&host)[4], int port)
{
    TransportAddress address;
    address.SetTag(0, x691::DefaultTagClass);
    auto* ip = address.GetTransportAddress_ipAddress();
    ip->ip.SetValue(host, 4);
    ip->port.SetValue(port);
    return address;
}

// A Facility that redirects to 192.168.0.1:1720, call identifier 01 to 10.
inline H323_UserInformation BuildFacilityEnvelope()
{
    H323_UserInformation envelope;
    auto& body = envelope.h323_uu_pdu.h323_message_body;
    body.SetTag(6, x691::DefaultTagClass);
    auto& facility = *body.GetFacility_UUIE();
    facility.protocolIdentifier.SetValue(kProtocol);
    facility.IncludeOptionalField(0);
    facility.alternativeAddress = IpAddress(kHost, 1720);
    facility.callIdentifier.guid.SetValue(Guid().data(), 16);
    return envelope;
}

// Body index 6; the Facility's identifier, address and reason, its map of
// ten bits (0, 8, 9 set) and those three additions; the PDU's map "01" and
// h245Tunneling.
inline Bytes FacilityEnvelope()
{
    return {0x26, 0xC0, 0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x02, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x06,
            0xB8, 0x02, 0x60, 0x30, 0x11, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
            0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x01, 0x00, 0x01, 0x00, 0x02, 0x80, 0x01, 0x00};
}

// An envelope with an empty body whose generic data is one GenericData with
// the standard identifier 5.
inline H323_UserInformation BuildEnvelopeWithGenericData()
{
    H323_UserInformation envelope;
    auto& pdu = envelope.h323_uu_pdu;
    pdu.h323_message_body.SetTag(8, x691::DefaultTagClass);
    pdu.IncludeOptionalField(9);
    pdu.genericData.SetSize(1);
    auto& data = static_cast<GenericData&>(pdu.genericData[0]);
    data.id.SetTag(0, x691::DefaultTagClass);
    static_cast<x691::Integer&>(*data.id.GetObject()).SetValue(5);
    return envelope;
}

inline Bytes EnvelopeWithGenericData()
{
    return {0x28, 0x10, 0x01, 0x00, 0x10, 0x81, 0x01, 0x00, 0x04, 0x01, 0x00, 0x00, 0x05};
}

// The smallest legal envelope of each root body, as an older peer sends it:
// no user data and no extension addition anywhere (so no call identifier),
// every OPTIONAL component absent, identifiers and BOOLEANs zero and every
// CHOICE at its first alternative.
struct MinimalBody {
    const char* name;
    unsigned index;  // of the body
    Bytes octets;
};

inline std::vector<MinimalBody> MinimalBodies()
{
    // The first octet: the envelope's and the PDU's extension and presence
    // bits (all 0), the body's extension bit 0 and its index in three bits.
    // The body's own bits follow up to the protocol identifier (aligned).
    const Bytes protocol = {0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x02};
    // EndpointType: the extension bit, six presence bits, mc and
    // undefinedNode, in two octets.
    const Bytes endpoint = {0x00, 0x00};
    const Bytes conference(16, 0x00);
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    return {
        // Setup: activeMC joins the endpoint's bits; after the conference
        // identifier, conferenceGoal and callType (extension bit and two bits each).
        {"Setup", 0, join({{0x00, 0x00}, protocol, endpoint, conference, {0x00}})},
        {"CallProceeding", 1, join({{0x01, 0x00}, protocol, endpoint})},
        {"Connect", 2, join({{0x02, 0x00}, protocol, endpoint, conference})},
        {"Alerting", 3, join({{0x03, 0x00}, protocol, endpoint})},
        {"Information", 4, join({{0x04, 0x00}, protocol})},
        {"ReleaseComplete", 5, join({{0x05, 0x00}, protocol})},
        // Facility: the reason after the identifier (extension bit, two bits).
        {"Facility", 6, join({{0x06, 0x00}, protocol, {0x00}})},
    };
}

// A Setup whose one fast-start element proposes the H.245 fixtures' logical
// channel 1 (G.711 u-law, RTCP at 192.168.0.1:5001).
inline H323_UserInformation BuildSetupWithFastStart()
{
    H323_UserInformation envelope;
    auto& body = envelope.h323_uu_pdu.h323_message_body;
    body.SetTag(0, x691::DefaultTagClass);
    auto& setup = *body.GetSetup_UUIE();
    setup.protocolIdentifier.SetValue(kProtocol);
    setup.conferenceID.SetValue(Guid().data(), 16);
    setup.conferenceGoal.SetTag(0, x691::DefaultTagClass);
    setup.callType.SetTag(0, x691::DefaultTagClass);
    setup.callIdentifier.guid.SetValue(Guid().data(), 16);
    setup.IncludeOptionalField(13);
    setup.fastStart.SetSize(1);
    auto message = h245::fixtures::OpenLogicalChannel();
    static_cast<x691::OctetString&>(setup.fastStart[0])
        .EncodeSubType(*message.GetRequestMessage()->GetOpenLogicalChannel());
    return envelope;
}

}  // namespace h225::fixtures
