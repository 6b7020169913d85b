/*
 * Builds, sends, receives and prints H.225 call signalling messages, which pair a Q.931 part in
 * q931pdu_ with an ASN.1 part inherited from H323_UserInformation. A Build method fills both from
 * the connection and hands back the body inside this object, so the caller can add fields before
 * Write. Write encodes the ASN.1 part into the Q.931 User-User element and passes the octets to
 * the transport; Read goes the opposite way. The free functions at the end convert between texts
 * and alias addresses for BuildSetup and DescribeSource.
 */
#include "h323/H323SignalPDU.h"

#include "h225/Alerting_UUIE.h"
#include "h225/AliasAddress.h"
#include "h225/CallProceeding_UUIE.h"
#include "h225/Connect_UUIE.h"
#include "h225/Facility_UUIE.h"
#include "h225/Progress_UUIE.h"
#include "h225/ReleaseComplete_UUIE.h"
#include "h225/Status_UUIE.h"
#include "h225/ArrayOf_AliasAddress.h"
#include "h225/NumberDigits.h"
#include "h225/PartyNumber.h"
#include "h225/PrivatePartyNumber.h"
#include "h225/PublicPartyNumber.h"
#include "h225/Setup_UUIE.h"
#include "h225/TransportAddress.h"
#include "h4501/ArrayOf_ROS.h"
#include "h4501/SupplementaryService.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H450ServiceAPDU.h"
#include "h323/H323Transport.h"
#include "h323/H323TransportAddress.h"
#include "h323trace/Trace.h"
#include "h323trace/TraceHexDump.h"
#include "x691/BMPString.h"
#include "x691/IA5String.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"
#include "x880/ROS.h"

namespace h323 {

namespace {

// Index of the body alternative `empty`.
constexpr unsigned EmptyBody = 8;
// Presence number of h4501SupplementaryService in H323_UU_PDU (the first
// extension addition, after the one optional root component).
constexpr unsigned SupplementaryServiceField = 1;
// Presence numbers in Setup_UUIE.
constexpr unsigned SourceAddressField = 1;
constexpr unsigned SourceCallSignalAddressField = 7;
constexpr unsigned DestinationAddressField = 2;
constexpr unsigned DestCallSignalAddressField = 3;
constexpr unsigned SetupCallIdentifierField = 9;
constexpr unsigned MediaWaitForConnectField = 14;
constexpr unsigned CanOverlapSendField = 15;
// callIdentifier of Call Proceeding, Connect, Alerting, Release Complete;
// Facility's is 3.
constexpr unsigned ReplyCallIdentifierField = 1;
constexpr unsigned FacilityCallIdentifierField = 3;
constexpr unsigned ReleaseCompleteReasonField = 0;

// Choice numbers of h323_message_body. The number given to SetTag must match the Get method called
// right after it, because the Build methods use that pointer without a null check.
enum BodyIndex : unsigned {
    SetupBody = 0,
    CallProceedingBody = 1,
    ConnectBody = 2,
    AlertingBody = 3,
    ReleaseCompleteBody = 5,
    FacilityBody = 6,
    ProgressBody = 7,
    StatusBody = 9
};

// Release Complete by call-end reason: the Q.931 cause (0 = none) and the
// ReleaseCompleteReason alternative (-1 = none).
struct ReleaseCompleteRow {
    unsigned cause;
    int reason;
};
constexpr ReleaseCompleteRow ReleaseCompleteRows[NumCallEndReasons] = {
    {16, -1}, {17, -1}, {21, -1}, {16, -1}, {0, 3},  {16, -1}, {16, -1}, {0, 11},
    {3, 2},   {16, -1}, {0, 14},  {0, 0},   {0, 11}, {23, 12}, {0, 13},  {17, -1},
    {42, -1}, {16, -1}, {16, -1}, {0, -1},  {0, -1}, {0, -1},
};
// A Release Complete of a call without a recorded reason clears normally.
constexpr ReleaseCompleteRow NoReasonRow = {16, -1};

void SetGuid(x691::OctetString& field, const ctl::MemoryBuffer& guid)
{
    field.SetValue(guid.data, guid.size);
}

// The lowest value of a Signal element that asks for a distinctive ring.
constexpr unsigned RingPatternBase = 0x40;

ctl::String HexDump(const ctl::MemoryBuffer& octets, int indent)
{
    ctl::String dump;
    TraceHexDump(dump, octets, indent);
    return dump;
}

// A negative indent gives no blanks; cast straight to size_t it would become a huge length.
ctl::String Blanks(int indent)
{
    return ctl::String(std::string(static_cast<std::size_t>(indent > 0 ? indent : 0), ' '));
}

}  // namespace

// Returns a reference into this object, which holds only until the body gets another tag. With an
// empty destinationAddress no destCallSignalAddress is sent. The remote name is added as an alias
// only if it differs from that address.
h225::Setup_UUIE& H323SignalPDU::BuildSetup(const H323Connection& connection, const ctl::String& destinationAddress)
{
    q931pdu_.BuildSetup(static_cast<int>(connection.GetCallReference()));
    FillPartyElements(connection, true, 1, 0, -1, -1);
    auto& body = h323_uu_pdu.h323_message_body;
    body.SetTag(SetupBody, x691::DefaultTagClass);
    h225::Setup_UUIE& setup = *body.GetSetup_UUIE();
    setup.protocolIdentifier.SetValue(ProtocolID);
    setup.IncludeOptionalField(SourceAddressField);
    FillAliasAddressList(connection.GetEndPoint().aliasNames, setup.sourceAddress);
    SetGuid(setup.conferenceID, H323Guid());
    setup.conferenceGoal.SetTag(0, x691::DefaultTagClass);
    setup.callType.SetTag(0, x691::DefaultTagClass);
    setup.IncludeOptionalField(SetupCallIdentifierField);
    SetGuid(setup.callIdentifier.guid, H323Guid());
    setup.IncludeOptionalField(MediaWaitForConnectField);
    setup.mediaWaitForConnect.SetValue(false);
    setup.IncludeOptionalField(CanOverlapSendField);
    setup.canOverlapSend.SetValue(false);
    if (!destinationAddress.empty()) {
        setup.IncludeOptionalField(DestCallSignalAddressField);
        H323TransportAddress(destinationAddress).FillTransportAddress(setup.destCallSignalAddress);
    }
    const ctl::String& remoteName = connection.GetRemotePartyName();
    if (!remoteName.empty() && remoteName != destinationAddress) {
        setup.IncludeOptionalField(DestinationAddressField);
        setup.destinationAddress.SetSize(1);
        auto& alias = static_cast<h225::AliasAddress&>(setup.destinationAddress[0]);
        FillAliasAddress(remoteName, alias);
        // Tag 0 means that FillAliasAddress could keep the text as digits, so it also serves as
        // the Q.931 called number. A remote name of "1234" goes out both ways, while "desk"
        // becomes a tag 1 alias only.
        if (alias.GetIndex() == 0)
            q931pdu_.SetCalledPartyNumber(remoteName, 1, 0);
    }
    connection.GetEndPoint().FillEndpointType(setup.sourceInfo);
    return setup;
}

// The call identifier comes from the connection, which lets the peer match the reply to its call.
// The false argument keeps party numbers out; display name and ring signal are still filled in.
h225::CallProceeding_UUIE& H323SignalPDU::BuildCallProceeding(const H323Connection& connection)
{
    q931pdu_.BuildCallProceeding(static_cast<int>(connection.GetCallReference()));
    FillPartyElements(connection, false, 1, 0, -1, -1);
    h323_uu_pdu.h323_message_body.SetTag(CallProceedingBody, x691::DefaultTagClass);
    h225::CallProceeding_UUIE& body = *h323_uu_pdu.h323_message_body.GetCallProceeding_UUIE();
    body.protocolIdentifier.SetValue(ProtocolID);
    body.IncludeOptionalField(ReplyCallIdentifierField);
    SetGuid(body.callIdentifier.guid, connection.GetCallIdentifier());
    connection.GetEndPoint().FillEndpointType(body.destinationInfo);
    return body;
}

// Connect also carries the conference identifier, a mandatory field that is therefore set without
// IncludeOptionalField.
h225::Connect_UUIE& H323SignalPDU::BuildConnect(const H323Connection& connection)
{
    q931pdu_.BuildConnect(static_cast<int>(connection.GetCallReference()));
    FillPartyElements(connection, false, 1, 0, -1, -1);
    h323_uu_pdu.h323_message_body.SetTag(ConnectBody, x691::DefaultTagClass);
    h225::Connect_UUIE& body = *h323_uu_pdu.h323_message_body.GetConnect_UUIE();
    body.protocolIdentifier.SetValue(ProtocolID);
    body.IncludeOptionalField(ReplyCallIdentifierField);
    SetGuid(body.callIdentifier.guid, connection.GetCallIdentifier());
    SetGuid(body.conferenceID, connection.GetConferenceIdentifier());
    connection.GetEndPoint().FillEndpointType(body.destinationInfo);
    return body;
}

h225::Alerting_UUIE& H323SignalPDU::BuildAlerting(const H323Connection& connection)
{
    q931pdu_.BuildAlerting(static_cast<int>(connection.GetCallReference()));
    FillPartyElements(connection, false, 1, 0, -1, -1);
    h323_uu_pdu.h323_message_body.SetTag(AlertingBody, x691::DefaultTagClass);
    h225::Alerting_UUIE& body = *h323_uu_pdu.h323_message_body.GetAlerting_UUIE();
    body.protocolIdentifier.SetValue(ProtocolID);
    body.IncludeOptionalField(ReplyCallIdentifierField);
    SetGuid(body.callIdentifier.guid, connection.GetCallIdentifier());
    connection.GetEndPoint().FillEndpointType(body.destinationInfo);
    return body;
}

// callIdentifier is mandatory in a Progress body, so ReplyCallIdentifierField does not apply and
// no presence number is switched on.
h225::Progress_UUIE& H323SignalPDU::BuildProgress(const H323Connection& connection)
{
    q931pdu_.BuildProgress(static_cast<int>(connection.GetCallReference()), connection.IsAnsweringCall(), 0, 0, 0);
    FillPartyElements(connection, false, 1, 0, -1, -1);
    h323_uu_pdu.h323_message_body.SetTag(ProgressBody, x691::DefaultTagClass);
    h225::Progress_UUIE& body = *h323_uu_pdu.h323_message_body.GetProgress_UUIE();
    body.protocolIdentifier.SetValue(ProtocolID);
    SetGuid(body.callIdentifier.guid, connection.GetCallIdentifier());
    connection.GetEndPoint().FillEndpointType(body.destinationInfo);
    return body;
}

h225::Status_UUIE& H323SignalPDU::BuildStatus(const H323Connection& connection)
{
    q931pdu_.BuildStatus(static_cast<int>(connection.GetCallReference()), connection.IsAnsweringCall());
    h323_uu_pdu.h323_message_body.SetTag(StatusBody, x691::DefaultTagClass);
    h225::Status_UUIE& body = *h323_uu_pdu.h323_message_body.GetStatus_UUIE();
    body.protocolIdentifier.SetValue(ProtocolID);
    SetGuid(body.callIdentifier.guid, connection.GetCallIdentifier());
    return body;
}

// Tells the peer why the call ends in up to two ways, a Q.931 cause and an H.225 reason. A waiting
// supplementary service invoke (id other than -1) is answered here too, since this is the last
// message of the call.
h225::ReleaseComplete_UUIE& H323SignalPDU::BuildReleaseComplete(const H323Connection& connection)
{
    q931pdu_.BuildReleaseComplete(static_cast<int>(connection.GetCallReference()), connection.IsAnsweringCall());
    h323_uu_pdu.h323_message_body.SetTag(ReleaseCompleteBody, x691::DefaultTagClass);
    h225::ReleaseComplete_UUIE& body = *h323_uu_pdu.h323_message_body.GetReleaseComplete_UUIE();
    if (connection.GetCurrentInvokeId() != -1) {
        H450ServiceAPDU apdu;
        SetReturnResult(apdu, connection.GetCurrentInvokeId());
        AttachSupplementaryService(apdu);
    }
    body.protocolIdentifier.SetValue(ProtocolID);
    body.IncludeOptionalField(ReplyCallIdentifierField);
    SetGuid(body.callIdentifier.guid, connection.GetCallIdentifier());
    const std::uint32_t reason = connection.GetCallEndReason();
    // The range check keeps an unknown reason from reading past the table. Such a call gets
    // NoReasonRow: cause 16 and no H.225 reason.
    const ReleaseCompleteRow row = reason < NumCallEndReasons ? ReleaseCompleteRows[reason] : NoReasonRow;
    if (row.cause != 0)
        q931pdu_.SetCause(row.cause, 0, 0);
    if (row.reason >= 0) {
        body.IncludeOptionalField(ReleaseCompleteReasonField);
        body.reason.SetTag(static_cast<unsigned>(row.reason), x691::DefaultTagClass);
    }
    return body;
}

// Returns null for an empty Facility, so callers must check. Such a message can still carry what
// lies beside the body, for example an APDU from AttachSupplementaryService.
h225::Facility_UUIE* H323SignalPDU::BuildFacility(const H323Connection& connection, bool empty)
{
    q931pdu_.BuildFacility(static_cast<int>(connection.GetCallReference()), connection.IsAnsweringCall());
    if (empty) {
        h323_uu_pdu.h323_message_body.SetTag(EmptyBody, x691::DefaultTagClass);
        return nullptr;
    }
    h323_uu_pdu.h323_message_body.SetTag(FacilityBody, x691::DefaultTagClass);
    h225::Facility_UUIE* body = h323_uu_pdu.h323_message_body.GetFacility_UUIE();
    body->protocolIdentifier.SetValue(ProtocolID);
    body->IncludeOptionalField(FacilityCallIdentifierField);
    SetGuid(body->callIdentifier.guid, connection.GetCallIdentifier());
    return body;
}

// Works out one local number and one display name from the local party name and the endpoint's
// aliases. A dialable name becomes the number, and the first alias that is not dialable becomes
// the display name; a textual name does the reverse. With local name "100" and aliases "100" and
// "desk", the number is 100 and the display name desk.
void H323SignalPDU::FillPartyElements(const H323Connection& connection, bool insertPartyNumbers, unsigned plan,
                                      unsigned type, int presentation, int screening)
{
    const ctl::Vector<ctl::String>& aliases = connection.GetEndPoint().aliasNames;
    const ctl::String& localName = connection.GetLocalPartyName();
    ctl::String localNumber;
    if (IsDialString(localName)) {
        localNumber = localName;
        for (std::size_t i = 0; i < aliases.Size(); ++i)
            if (!IsDialString(aliases[i])) {
                q931pdu_.SetDisplayName(aliases[i]);
                break;
            }
    }
    else {
        q931pdu_.SetDisplayName(localName);
        for (std::size_t i = 0; i < aliases.Size(); ++i)
            if (IsDialString(aliases[i])) {
                localNumber = aliases[i];
                break;
            }
    }
    if (insertPartyNumbers) {
        ctl::String remoteNumber = connection.GetRemotePartyNumber();
        if (remoteNumber.empty() && IsDialString(connection.GetRemotePartyName()))
            remoteNumber = connection.GetRemotePartyName();
        // Calling and called follow the direction of the call, not of the message: on an answered
        // call the remote side is the caller.
        const ctl::String& calling = connection.IsAnsweringCall() ? remoteNumber : localNumber;
        const ctl::String& called = connection.IsAnsweringCall() ? localNumber : remoteNumber;
        if (!calling.empty())
            q931pdu_.SetCallingPartyNumber(calling, plan, type, presentation, screening);
        if (!called.empty())
            q931pdu_.SetCalledPartyNumber(called, plan, type);
    }
    // Zero stands for no distinctive ring and sends no Signal element. Pattern 3 is sent as 0x43,
    // which GetRingPattern turns back into 3.
    if (connection.GetDistinctiveRing() != 0)
        q931pdu_.SetSignalInfo(static_cast<unsigned>(connection.GetDistinctiveRing()) + RingPatternBase);
}

// Universal tag 16 is the ASN.1 SEQUENCE.
H323SignalPDU::H323SignalPDU() : h225::H323_UserInformation(16, x691::Universal) {}

H323SignalPDU::~H323SignalPDU() = default;

// Returns false only when the transport fails or the octets do not parse as Q.931. A missing or
// undecodable User-User element still gives true with the body tagged EmptyBody, so the caller can
// act on the Q.931 part but must check the tag before using a body.
bool H323SignalPDU::Read(H323Transport& transport)
{
    ctl::MemoryBuffer octets;
    if (!transport.ReadPDU(octets)) {
        if (transport.Error() != H323Socket::TimedOut)
            Trace("H225", "H323SignalPDU::Read", "read error: %d", transport.Error());
        return false;
    }
    PostTrace({"H225\tH323SignalPDU::Read - received raw data:\r\n", " {", HexDump(octets, 3), " }\r\n"});

    if (!q931pdu_.Decode(octets)) {
        Trace("H225", "H323SignalPDU::Read", "Parse error of Q931 PDU");
        return false;
    }

    if (!q931pdu_.HasIE(Q931::UserUserIE)) {
        h323_uu_pdu.h323_message_body.SetTag(EmptyBody, x691::DefaultTagClass);
        ctl::String dump;
        q931pdu_.PrintIndented(dump, 5);
        PostTrace({"H225\tH323SignalPDU::Read - no Q931 User-User Information Element, Q.931 PDU:\r\n",
                   " {\r\n", "   q931pdu =\r\n", "   {\r\n", dump, "   }\r\n", " }\r\n"});
        return true;
    }

    x691::PERStream stream(q931pdu_.GetIE(Q931::UserUserIE), true);
    if (!Decode(stream)) {
        ctl::String partial;
        // The partial result is printed before the body is retagged, since SetTag discards what
        // was decoded into it.
        PrintIndented(partial, 1);
        PostTrace({"H225\tH323SignalPDU::Read - PER decode failure in Q.931 User-User Information Element, "
                   "Partial PDU\r\n",
                   partial});
        h323_uu_pdu.h323_message_body.SetTag(EmptyBody, x691::DefaultTagClass);
        return true;
    }
    ctl::String dump;
    PrintIndented(dump, 3);
    PostTrace({"H225\tH323SignalPDU::Read - received PDU:\r\n", " {\r\n", dump, " }\r\n"});
    return true;
}

bool H323SignalPDU::Write(H323Transport& transport)
{
    // Encodes only if the element is not there yet. While it is held, later changes to the body do
    // not reach the wire: a second Write sends the same element again.
    if (!q931pdu_.HasIE(Q931::UserUserIE) && h323_uu_pdu.h323_message_body.GetObject() != nullptr)
        EncodeUserUser();

    ctl::MemoryBuffer octets;
    if (!q931pdu_.Encode(octets)) {
        Trace("H225", "H323SignalPDU::Write", "User-User element of %u octets is too long",
              q931pdu_.GetIE(Q931::UserUserIE).size);
        return false;
    }

    ctl::String dump;
    PrintIndented(dump, 3);
    PostTrace({"H225\tH323SignalPDU::Write - sending PDU:\r\n", " {\r\n", dump, " }\r\n"});
    PostTrace({"raw data =\r\n", " {", HexDump(octets, 5), " }\r\n"});

    if (!transport.WritePDU(octets)) {
        Trace("H225", "H323SignalPDU::Write", "write PDU failed: %d", transport.Error());
        return false;
    }
    return true;
}

void H323SignalPDU::EncodeUserUser()
{
    x691::PERStream stream(true);
    Encode(stream);
    stream.CompleteEncoding();
    q931pdu_.SetIE(Q931::UserUserIE, ctl::MemoryBuffer(stream.data, stream.size));
}

// Wraps ros as the single entry of a SupplementaryService, which is then encoded into an octet
// string of the message. It must run before Write encodes the User-User element.
void H323SignalPDU::AttachSupplementaryService(const x880::ROS& ros)
{
    h4501::SupplementaryService service;
    service.serviceApdu.SetTag(0, x691::DefaultTagClass);
    h4501::ArrayOf_ROS* apdus = service.serviceApdu.GetArrayOf_ROS();
    if (!apdus)
        return;
    apdus->SetSize(1);
    static_cast<x880::ROS&>((*apdus)[0]) = ros;

    h323_uu_pdu.IncludeOptionalField(SupplementaryServiceField);
    // Going through size 0 discards any entry from an earlier call, so size 1 gives a fresh one.
    // The message carries one service at most, and the last one attached wins.
    h323_uu_pdu.h4501SupplementaryService.SetSize(0);
    h323_uu_pdu.h4501SupplementaryService.SetSize(1);
    static_cast<x691::OctetString&>(h323_uu_pdu.h4501SupplementaryService[0]).EncodeSubType(service);
}

// Undoes the offset added in FillPartyElements. Signals 0x40 to 0x47 give patterns 0 to 7; other
// values give 0, the same as 0x40 itself.
unsigned H323SignalPDU::GetRingPattern() const
{
    const unsigned signal = q931pdu_.GetSignalInfo();
    if (signal >= RingPatternBase && signal < RingPatternBase + 8)
        return signal - RingPatternBase;
    return 0;
}

// Describes the caller in one line of text. Display name "desk", aliases "desk" and "100" and host
// text H give "desk (100) [H]"; without a display name, aliases "100" and "200" give "100, 200
// [H]". With no name at all, the address stands alone.
ctl::String H323SignalPDU::DescribeSource(const H323Transport* transport) const
{
    ctl::String address = transport ? transport->RemoteAddress().HostText() : ctl::String();
    const ctl::String display = q931pdu_.GetDisplayName();
    ctl::String text = display == address ? ctl::String() : display;

    if (const h225::Setup_UUIE* setup = h323_uu_pdu.h323_message_body.GetSetup_UUIE()) {
        if (address.empty() && setup->HasOptionalField(SourceCallSignalAddressField))
            address = H323TransportAddress(setup->sourceCallSignalAddress).HostText();
        if (setup->HasOptionalField(SourceAddressField)) {
            const bool hadText = !text.empty();
            bool appended = false;
            for (std::size_t i = 0; i < setup->sourceAddress.GetSize(); ++i) {
                const ctl::String alias =
                    AliasAddressToText(static_cast<const h225::AliasAddress&>(setup->sourceAddress[i]));
                if (alias == display || alias == address)
                    continue;
                if (appended)
                    text += ", ";
                else if (hadText)
                    text += " (";
                text += alias;
                appended = true;
            }
            if (hadText && appended)
                text += ")";
        }
    }
    return text.empty() ? address : ctl::String(text + " [" + address + "]");
}

void H323SignalPDU::PrintIndented(ctl::String& output, int indent) const
{
    const ctl::String blanks = Blanks(indent);
    output += blanks + "q931pdu = \r\n" + blanks + "{\r\n";
    q931pdu_.PrintIndented(output, indent + 2);
    output += blanks + "}\r\n" + blanks + "h225pdu = \r\n" + blanks + "{\r\n";
    // The base class is named explicitly; an unqualified call would come back to this method and
    // never end.
    h225::H323_UserInformation::PrintIndented(output, indent + 2);
    output += blanks + "}\r\n";
}

// True when every character is a digit, * or #. Empty text is also true, so callers that need a
// real number must check for emptiness themselves.
bool IsDialString(const ctl::String& text)
{
    return text.find_first_not_of("1234567890*#") == std::string::npos;
}

// Lets the constrained string decide whether text is a number: it is stored under tag 0 and read
// back, and any difference means that it did not fit. The alias then becomes tag 1, a BMPString.
void FillAliasAddress(const ctl::String& text, h225::AliasAddress& alias)
{
    alias.SetTag(0, x691::DefaultTagClass);
    if (auto* digits = static_cast<x691::IA5String*>(alias.GetObject())) {
        digits->SetValue(text.c_str());
        if (digits->GetValue() == text)
            return;
    }
    alias.SetTag(1, x691::DefaultTagClass);
    if (auto* name = static_cast<x691::BMPString*>(alias.GetObject()))
        *name = text.c_str();
}

void FillAliasAddressList(const ctl::Vector<ctl::String>& texts, h225::ArrayOf_AliasAddress& aliases)
{
    aliases.SetSize(texts.Size());
    for (std::size_t i = 0; i < texts.Size(); ++i)
        FillAliasAddress(texts[i], static_cast<h225::AliasAddress&>(aliases[i]));
}

namespace {

// value must be null or derive from ConstrainedString, as static_cast does not check. The callers
// ensure this through the choice index.
ctl::String DigitsOf(const x691::ASNType* value)
{
    const auto* digits = static_cast<const x691::ConstrainedString*>(value);
    return digits ? digits->GetValue() : ctl::String();
}

// Alternatives 0 and 3 are structures, so their digits are reached through typed getters and get a
// prefix, as in "PublicParty:100". The digits of 1, 2 and 4 are returned as they are.
ctl::String PartyNumberToText(const h225::PartyNumber& number)
{
    switch (number.GetIndex()) {
    case 0:
        if (const h225::PublicPartyNumber* publicNumber = number.GetPublicPartyNumber())
            return "PublicParty:" + publicNumber->publicNumberDigits.GetValue();
        return ctl::String();
    case 3:
        if (const h225::PrivatePartyNumber* privateNumber = number.GetPrivatePartyNumber())
            return "PrivateParty:" + privateNumber->privateNumberDigits.GetValue();
        return ctl::String();
    case 1:
    case 2:
    case 4: return DigitsOf(number.GetObject());
    default: return ctl::String();
    }
}

}  // namespace

// Covers more alternatives than FillAliasAddress produces, since a peer may send other kinds. An
// alias without a value or with an unknown index gives an empty text, not an error.
ctl::String AliasAddressToText(const h225::AliasAddress& alias)
{
    if (alias.GetObject() == nullptr)
        return ctl::String();
    switch (alias.GetIndex()) {
    case 0:
    case 2:
    case 4: return DigitsOf(alias.GetObject());
    case 1: return static_cast<const x691::BMPString*>(alias.GetObject())->GetValue();
    case 3:
        if (const h225::TransportAddress* address = alias.GetTransportAddress())
            return H323TransportAddress(*address);
        return ctl::String();
    case 5:
        if (const h225::PartyNumber* number = alias.GetPartyNumber())
            return PartyNumberToText(*number);
        return ctl::String();
    default: return ctl::String();
    }
}

}  // namespace h323
