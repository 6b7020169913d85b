/*
 * Turns one inbox item into RTF text by choosing one of two layouts from its type and joining
 * fixed control words with the item's values. Engine text passes through RtfEscape, while dates
 * and lengths come from formatters that return an empty string for values they refuse, so such a
 * line keeps its label with nothing after it. The shared head opens the document's outer group,
 * and each layout must close it with its last brace.
 */
#include "orvane/commpages/ItemCard.h"

#include "orvane/commpages/AutomationDate.h"
#include "orvane/controls/RtfEscape.h"

namespace commpages {

namespace {

// Leaves the outer brace open for the layouts to close. The final blank ends the control word
// \fs24, so that the text appended next is not read as part of it.
const QString& DocumentHead()
{
    static const QString kHead = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New "
        "Roman;}}\\viewkind4\\uc1\\pard\\f0\\fs24 ");
    return kHead;
}

// These texts enter the card unescaped, so they must stay free of backslashes and braces.
QString TypeText(qint32 type)
{
    switch (type) {
        case 4:
            return QStringLiteral("Missed Call - Busy Line");
        case 5:
            return QStringLiteral("Missed Call - No Answer");
        case 6:
            return QStringLiteral("Missed Call - After Hours");
        case 7:
            return QStringLiteral("Missed Call - Out of Office");
        case 11:
            return QStringLiteral("User Message");
        default:
            return {};
    }
}

// Labels are plain and values bold italic: each value is preceded by \b and \i, and the next line
// begins with \b0\i0 to switch them off, the last time before the body.
QString MessageCard(const InboxItem& item)
{
    return DocumentHead() + QStringLiteral("From:\\b\\tab\\tab\\i ") + RtfEscape(item.From) + QStringLiteral("\\par") +
           QStringLiteral("\\b0\\i0 Received:\\b\\tab\\i ") + FormatAutomationDate(item.Received, DateStyle::Short) +
           QStringLiteral("\\par") + QStringLiteral("\\b0\\i0 Subject:\\tab\\b\\i ") + RtfEscape(item.Subject) +
           QStringLiteral("\\par") + QStringLiteral("\\b0\\i0 Type:\\tab\\tab\\b\\i ") + TypeText(item.ItemType) +
           QStringLiteral("\\par") + QStringLiteral("\\b0\\i0\\par ") + RtfEscape(item.Body) + QStringLiteral("\\par}");
}

QString CallCard(const InboxItem& item)
{
    // Anything but 8 counts as outgoing, so ItemCard must pass only 8 and 9. From holds the other
    // party either way and is labelled "To:" for an outgoing call. A duration of 3725 seconds
    // shows as "01:02:05".
    const bool incoming = item.ItemType == 8;
    return DocumentHead() + QStringLiteral("Call Type:\\b\\tab\\i ") +
           (incoming ? QStringLiteral("Incoming internal call\\par") : QStringLiteral("Outgoing internal call\\par")) +
           (incoming ? QStringLiteral("\\b0\\i0 From:\\b\\tab\\tab\\i ") : QStringLiteral("\\b0\\i0 To:\\b\\tab\\tab\\i ")) +
           RtfEscape(item.From) + QStringLiteral("\\par\\b0\\i0 Received:\\tab\\b\\i ") +
           FormatAutomationDate(item.Received, DateStyle::Padded) + QStringLiteral("\\par\\b0\\i0 Call Time:\\tab\\b\\i ") +
           FormatAutomationDate(item.ContactTime, DateStyle::Padded) +
           QStringLiteral("\\par\\b0\\i0 Call Duration:\\tab\\b\\i ") + FormatDuration(item.ContactDuration) +
           QStringLiteral("\\par\\b0\\i0 Subject:\\tab\\b\\i ") + RtfEscape(item.Subject) + QStringLiteral("\\par") +
           QStringLiteral("\\b0\\i0\\par ") + RtfEscape(item.Body) + QStringLiteral("\\par}");
}

}  // namespace

QString ItemCard(const InboxItem& item)
{
    // A new message type needs a case here and a text in TypeText, or its card would have a blank
    // Type line.
    switch (item.ItemType) {
        case 4:
        case 5:
        case 6:
        case 7:
        case 11:
            return MessageCard(item);
        case 8:
        case 9:
            return CallCard(item);
        default:
            return {};
    }
}

}  // namespace commpages
