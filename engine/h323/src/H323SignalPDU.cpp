#include "h323/H323SignalPDU.h"

#include "h225/AliasAddress.h"
#include "h225/ArrayOf_AliasAddress.h"
#include "h225/NumberDigits.h"
#include "h225/PartyNumber.h"
#include "h225/PrivatePartyNumber.h"
#include "h225/PublicPartyNumber.h"
#include "h225/Setup_UUIE.h"
#include "h225/TransportAddress.h"
#include "h4501/ArrayOf_ROS.h"
#include "h4501/SupplementaryService.h"
#include "h323/H323Transport.h"
#include "h323/H323TransportAddress.h"
#include "h323/Trace.h"
#include "h323/TraceHexDump.h"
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

// The lowest value of a Signal element that asks for a distinctive ring.
constexpr unsigned RingPatternBase = 0x40;

ctl::String HexDump(const ctl::MemoryBuffer& octets, int indent)
{
    ctl::String dump;
    TraceHexDump(dump, octets, indent);
    return dump;
}

ctl::String Blanks(int indent)
{
    return ctl::String(std::string(static_cast<std::size_t>(indent > 0 ? indent : 0), ' '));
}

}  // namespace

H323SignalPDU::H323SignalPDU() : h225::H323_UserInformation(16, x691::Universal) {}

H323SignalPDU::~H323SignalPDU() = default;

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
    h323_uu_pdu.h4501SupplementaryService.SetSize(0);
    h323_uu_pdu.h4501SupplementaryService.SetSize(1);
    static_cast<x691::OctetString&>(h323_uu_pdu.h4501SupplementaryService[0]).EncodeSubType(service);
}

unsigned H323SignalPDU::GetRingPattern() const
{
    const unsigned signal = q931pdu_.GetSignalInfo();
    if (signal >= RingPatternBase && signal < RingPatternBase + 8)
        return signal - RingPatternBase;
    return 0;
}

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
    h225::H323_UserInformation::PrintIndented(output, indent + 2);
    output += blanks + "}\r\n";
}

bool IsDialString(const ctl::String& text)
{
    return text.find_first_not_of("1234567890*#") == std::string::npos;
}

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

ctl::String DigitsOf(const x691::ASNType* value)
{
    const auto* digits = static_cast<const x691::ConstrainedString*>(value);
    return digits ? digits->GetValue() : ctl::String();
}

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
