// The indented trace form of the envelope that the call stack writes into its
// call trace: the PDU between braces at the caller's indent, each of its
// components on a line of its own two blanks further in.
#include "x691/FieldText.h"
#include "h225/H323_UU_PDU.h"
#include "h225/H323_UserInformation.h"

namespace h225 {

namespace {

void AppendLine(ctl::String& output, int indent, const char* label, const x691::ASNType& value)
{
    output.append(static_cast<std::size_t>(indent), ' ');
    output += label;
    output += x691::FieldText(value);
    output += "\r\n";
}

}  // namespace

void H323_UU_PDU::PrintIndented(ctl::String& output, int indent) const
{
    AppendLine(output, indent, "h323_message_body = ", h323_message_body);
    // Presence numbers: the one OPTIONAL root component, then the additions.
    const struct {
        unsigned presence;
        const char* label;
        const x691::ASNType& value;
    } others[] = {
        {0, "nonStandardData = ", nonStandardData},
        {1, "h4501SupplementaryService = ", h4501SupplementaryService},
        {2, "h245Tunneling = ", h245Tunneling},
        {3, "h245Control = ", h245Control},
        {4, "nonStandardControl = ", nonStandardControl},
        {5, "callLinkage = ", callLinkage},
        {6, "tunnelledSignallingMessage = ", tunnelledSignallingMessage},
        {7, "provisionalRespToH245Tunneling = ", provisionalRespToH245Tunneling},
        {8, "stimulusControl = ", stimulusControl},
        {9, "genericData = ", genericData},
    };
    for (const auto& other : others)
        if (HasOptionalField(other.presence))
            AppendLine(output, indent, other.label, other.value);
}

void H323_UserInformation::PrintIndented(ctl::String& output, int indent) const
{
    ctl::String pdu;
    h323_uu_pdu.PrintIndented(pdu, indent + 2);
    const auto margin = static_cast<std::size_t>(indent);
    output.append(margin, ' ');
    output += "h323_uu_pdu =\r\n";
    output.append(margin, ' ');
    output += "{\r\n";
    output += pdu;
    output.append(margin, ' ');
    output += "}\r\n";
    if (HasOptionalField(0))
        AppendLine(output, indent, "user_data = ", user_data);
}

}  // namespace h225
