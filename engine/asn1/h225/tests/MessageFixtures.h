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
#include "../../h245/tests/MessageFixtures.h"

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
