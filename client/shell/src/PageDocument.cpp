/*
 * Lays out a user's status or address card as an RTF page, with labels and values lined up by
 * tabs. Status and Card both begin with Head, which opens the RTF group and writes the name, then
 * append their lines in order and close the group. Bold, underline and size carry over from one
 * fragment to the next, so moving a fragment changes how its neighbours look. Values from the
 * facts and cards pass through RtfEscape, while the fixed labels are RTF already.
 */
#include "orvane/shell/PageDocument.h"

#include "orvane/controls/RtfEscape.h"

namespace PageDocument {

namespace {

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The address lines of a card: the street line continues the "Address:"
// line; every later line starts on its own, indented to the values.
QString AddressBlock(const UserCard& card)
{
    // The "Address:" label fills the first column, so the line beside it needs two tabs where a
    // later line needs three.
    static const QString kFirstStart = QStringLiteral("\\b\\tab\\tab\\i ");
    static const QString kNextStart = QStringLiteral("\\b0\\i0\\tab\\tab\\tab\\b\\i ");
    QString block;
    // Looks at the block at the moment of the call, so whichever part comes first continues the
    // label's line: a card with just a country gets kFirstStart for it.
    const auto lineStart = [&] { return block.isEmpty() ? kFirstStart : kNextStart; };
    if (!card.Address.isEmpty()) {
        block += kFirstStart + RtfEscape(card.Address) + QStringLiteral("\\tab\\par");
    }
    // Joins the parts that are present: Austin, TX and 78701 give "Austin, TX 78701", without the
    // city "TX 78701", and without the state "Austin, 78701".
    QString place = card.City;
    const QString comma = card.City.isEmpty() ? QString() : QStringLiteral(", ");
    if (!card.State.isEmpty() && !card.Zip.isEmpty()) {
        place += comma + card.State + QLatin1Char(' ') + card.Zip;
    } else if (!card.State.isEmpty()) {
        place += comma + card.State;
    } else if (!card.Zip.isEmpty()) {
        place += comma + card.Zip;
    }
    if (!place.isEmpty()) {
        block += lineStart() + RtfEscape(place) + QStringLiteral("\\b0\\i0\\par");
    }
    if (!card.Country.isEmpty()) {
        block += lineStart() + RtfEscape(card.Country) + QStringLiteral("\\b0\\i0\\par");
    }
    // With no address part at all the label's line still has to end, or the phone label would
    // follow on it.
    return block.isEmpty() ? QStringLiteral("\\par") : block;
}

}  // namespace

QString ColorTableEntry(quint32 color)
{
    // Red is the lowest byte: 0x0080FF gives red 255, green 128, blue 0. The entry's semicolon is
    // left to the caller.
    return QStringLiteral("\\red%1\\green%2\\blue%3").arg(color & 255).arg((color / 256) & 255).arg((color / 65536) & 255);
}

QString Head(const QString& firstName, const QString& lastName, quint32 textColor)
{
    // The group stays open here, so whoever uses Head must add the closing brace. The text colour
    // becomes entry 1 of the table, the one \cf1 picks.
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New "
               "Roman;}}{\\colortbl ;") +
           ColorTableEntry(textColor) + QStringLiteral(";}\\viewkind4\\uc1\\pard\\cf1\\ul\\b\\i\\f0\\fs40 ") +
           RtfEscape(firstName) + QLatin1Char(' ') + RtfEscape(lastName) + QStringLiteral("\\par");
}

QString Status(const StatusFacts& facts, quint32 textColor)
{
    QString document = Head(facts.FirstName, facts.LastName, textColor);
    document += QStringLiteral("\\ulnone\\fs24\\par\\b0\\i0 Site:\\b\\tab\\i\\tab\\tab ") + RtfEscape(facts.SiteName) +
                QStringLiteral("\\par");
    document += QStringLiteral("\\b0\\i0 Gatekeeper:\\b\\i\\tab\\tab ") + RtfEscape(facts.Gatekeeper) +
                QStringLiteral("\\par");
    document += QStringLiteral("\\b0\\i0 Logged In:\\b\\i\\tab\\tab ") + YesNo(facts.LoggedIn) +
                QStringLiteral("\\ul\\fs40\\par");
    document += QStringLiteral("\\ulnone\\b0\\i0\\fs24");
    if (facts.ContactCenterMember) {
        document += QStringLiteral("\\ulnone\\b0\\i0\\fs24\\par\\ul\\fs28 Contact Center\\b\\i\\par");
        document += QStringLiteral("\\ulnone\\b0\\i0\\fs24 Group:\\tab\\tab\\tab\\b\\i Contact Center Group 1\\par");
        document += QStringLiteral("\\b0\\i0 Automatic Answer:\\tab\\b\\i ") + YesNo(facts.AutomaticAnswer) +
                    QStringLiteral("\\par");
        document += QStringLiteral("\\b0\\i0 Available:\\tab\\tab\\b\\i ") + YesNo(facts.ContactCenterAvailable) +
                    QStringLiteral("\\b0\\i0\\par\\par\\ul\\fs28");
    }
    if (facts.CommunicationCenterMember) {
        document += QStringLiteral(" Communication Center\\par");
        document += QStringLiteral("\\ulnone\\fs24 Departments:");
        for (int i = 0; i < facts.Departments.size(); ++i) {
            // The first department shares the label's line; later ones switch bold and italic off
            // before the three tabs and on again for the name.
            document += (i == 0 ? QStringLiteral("\\tab\\tab\\b\\i ") : QStringLiteral("\\b0\\i0\\tab\\tab\\tab\\b\\i ")) +
                        RtfEscape(facts.Departments[i]) + QStringLiteral("\\par");
        }
        // Without departments the loop has written no \par, so the label's line is ended here.
        if (facts.Departments.isEmpty()) {
            document += QStringLiteral("\\par");
        }
        document += QStringLiteral("\\b0\\i0 Available:\\tab\\tab\\b\\i ") +
                    YesNo(facts.CommunicationCenterAvailable) + QStringLiteral("\\b0\\i0\\par");
    }
    return document + QLatin1Char('}');
}

QString Card(const UserCard& card, quint32 textColor)
{
    QString document = Head(card.FirstName, card.LastName, textColor);
    document += QStringLiteral("\\ulnone\\fs24\\par\\b0\\i0 Address:");
    document += AddressBlock(card);
    // AddressBlock's result ends in \par, so the leading space here just ends that control word
    // and is not printed.
    document += QStringLiteral(" Business Phone:\\tab\\b\\i ") + RtfEscape(card.BusinessPhone) + QStringLiteral("\\par");
    document += QStringLiteral("\\b0\\i0 Home Phone:\\tab\\tab\\b\\i ") + RtfEscape(card.HomePhone) +
                QStringLiteral("\\ul\\fs40\\par");
    document += QStringLiteral("\\ulnone\\b0\\i0\\fs24 Cell Phone:\\tab\\tab\\b\\i ") + RtfEscape(card.CellPhone) +
                QStringLiteral("\\ul\\fs40\\par");
    document += QStringLiteral("\\ulnone\\b0\\i0\\fs24 Fax:\\tab\\tab\\tab\\b\\i ") + RtfEscape(card.Fax) +
                QStringLiteral("\\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24");
    document += QStringLiteral(" E-mail:\\tab\\tab\\tab\\b\\i ") + RtfEscape(card.EMail1) + QStringLiteral("\\b0\\i0\\par}");
    return document;
}

}  // namespace PageDocument
