// The trace forms of an open-logical-channel request and its acknowledgement:
// the channel number on a line, then each further field present as a block
// (a label line and the field's own text between brace lines). The forward and
// reverse parameters of a request give their text one line per field.
#include "x691/FieldText.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_reverseLogicalChannelParameters.h"

namespace h245 {

namespace {

// The field and label lines of both messages stand eleven blanks in; their
// braces nine.
constexpr const char* kField = "           ";
constexpr const char* kOpen = "         {\r\n";
constexpr const char* kClose = "         }\r\n";
// The indent the request gives its parameters' lines.
constexpr int kParameterIndent = 13;

void AppendLine(ctl::String& output, int indent, const char* label, const x691::ASNType& value)
{
    output.append(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ');
    output += label;
    output += x691::FieldText(value);
    output += "\r\n";
}

// A label line, then the text between brace lines; `braces` is the brace
// line's own indent past the field indent ("" or "  ").
void AppendBlock(ctl::String& output, const char* label, const ctl::String& text, const char* braces = "")
{
    output += ctl::String(kField) + label + " =\r\n";
    output += ctl::String(kField) + braces + "{\r\n";
    output += text;
    output += ctl::String(kField) + braces + "}\r\n";
}

}  // namespace

void OpenLogicalChannel_forwardLogicalChannelParameters::PrintIndented(ctl::String& output, int indent) const
{
    if (HasOptionalField(0))
        AppendLine(output, indent, "portNumber = ", portNumber);
    AppendLine(output, indent, "dataType = ", dataType);
    AppendLine(output, indent, "multiplexParameters = ", multiplexParameters);
    if (HasOptionalField(1))
        AppendLine(output, indent, "forwardLogicalChannelDependency = ", forwardLogicalChannelDependency);
    if (HasOptionalField(2))
        AppendLine(output, indent, "replacementFor = ", replacementFor);
}

void OpenLogicalChannel_reverseLogicalChannelParameters::PrintIndented(ctl::String& output, int indent) const
{
    AppendLine(output, indent, "dataType = ", dataType);
    if (HasOptionalField(0))
        AppendLine(output, indent, "multiplexParameters = ", multiplexParameters);
    if (HasOptionalField(1))
        AppendLine(output, indent, "reverseLogicalChannelDependency = ", reverseLogicalChannelDependency);
    if (HasOptionalField(2))
        AppendLine(output, indent, "replacementFor = ", replacementFor);
}

void OpenLogicalChannel::Print(ctl::String& output) const
{
    output += "\r\n";
    output += kOpen;
    AppendLine(output, 11, "forwardLogicalChannelNumber = ", forwardLogicalChannelNumber);
    ctl::String text;
    forwardLogicalChannelParameters.PrintIndented(text, kParameterIndent);
    AppendBlock(output, "forwardLogicalChannelParameters", text);
    if (HasOptionalField(0)) {
        text.clear();
        reverseLogicalChannelParameters.PrintIndented(text, kParameterIndent);
        AppendBlock(output, "reverseLogicalChannelParameters", text, "  ");
    }
    if (HasOptionalField(1))
        AppendBlock(output, "separateStack", x691::FieldText(separateStack));
    if (HasOptionalField(2))
        AppendBlock(output, "encryptionSync", x691::FieldText(encryptionSync));
    output += kClose;
}

void OpenLogicalChannelAck::Print(ctl::String& output) const
{
    output += "\r\n";
    output += kOpen;
    AppendLine(output, 11, "forwardLogicalChannelNumber = ", forwardLogicalChannelNumber);
    if (HasOptionalField(0))
        AppendBlock(output, "reverseLogicalChannelParameters", x691::FieldText(reverseLogicalChannelParameters),
                    "  ");
    if (HasOptionalField(1))
        AppendBlock(output, "separateStack", x691::FieldText(separateStack));
    if (HasOptionalField(2))
        AppendBlock(output, "forwardMultiplexAckParameters", x691::FieldText(forwardMultiplexAckParameters));
    if (HasOptionalField(3))
        AppendBlock(output, "encryptionSync", x691::FieldText(encryptionSync));
    output += kClose;
}

}  // namespace h245
