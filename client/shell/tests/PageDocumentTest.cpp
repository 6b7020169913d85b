// The status document and the user card, byte for byte, and what engine texts
// can and cannot do to them.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageDocument.h"

namespace {

using PageDocument::StatusFacts;
using PageDocument::UserCard;

// Compares the text that PageDocument writes for the status page and the user card with expected
// documents built up from shared constants. An expected document opens with kHead, continues with
// a start block and the optional blocks of its case, and ends with a closing brace. Whole strings
// are compared, so a control word that is moved or dropped fails the case even if the page would
// look the same. The last test feeds RTF control characters through the engine's text fields and
// checks that they come out escaped.
const QString kHead = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}"
    "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\ul\\b\\i\\f0\\fs40 ");
// Site example.org, gatekeeper gk1, signed in, then the plain-text reset.
const QString kStatusStart = QStringLiteral(
    "Ada Lovelace\\par\\ulnone\\fs24\\par\\b0\\i0 Site:\\b\\tab\\i\\tab\\tab example.org\\par"
    "\\b0\\i0 Gatekeeper:\\b\\i\\tab\\tab gk1\\par\\b0\\i0 Logged In:\\b\\i\\tab\\tab Yes\\ul\\fs40\\par"
    "\\ulnone\\b0\\i0\\fs24");
const QString kContactBlock = QStringLiteral(
    "\\ulnone\\b0\\i0\\fs24\\par\\ul\\fs28 Contact Center\\b\\i\\par"
    "\\ulnone\\b0\\i0\\fs24 Group:\\tab\\tab\\tab\\b\\i Contact Center Group 1\\par"
    "\\b0\\i0 Automatic Answer:\\tab\\b\\i No\\par"
    "\\b0\\i0 Available:\\tab\\tab\\b\\i Yes\\b0\\i0\\par\\par\\ul\\fs28");
// The leading space ends the control word before it, \fs24 or \fs28 depending on the case, and is
// not printed. The heading sets no size of its own, which is why one constant fits both
// situations.
const QString kCommunicationHeading = QStringLiteral(" Communication Center\\par\\ulnone\\fs24 Departments:");
// Begins by switching off the bold italic of the last department. No case sets an availability for
// this centre, hence the fixed "No".
const QString kCommunicationEnd = QStringLiteral("\\b0\\i0 Available:\\tab\\tab\\b\\i No\\b0\\i0\\par");

// Fills just the facts that kStatusStart spells out. Memberships and departments keep their
// defaults, so a test that needs them must set them.
StatusFacts Signed()
{
    StatusFacts facts;
    facts.FirstName = QStringLiteral("Ada");
    facts.LastName = QStringLiteral("Lovelace");
    facts.SiteName = QStringLiteral("example.org");
    facts.Gatekeeper = QStringLiteral("gk1");
    facts.LoggedIn = true;
    return facts;
}

// Covers the combinations of the two memberships, then the department list with none, one and
// three entries. The R&D entry also shows that an ampersand passes through unescaped, since it
// means nothing in RTF.
TEST(StatusDocumentTest, BlocksFollowTheMemberships)
{
    struct Case {
        const char* name;
        bool contact;
        bool communication;
        QStringList departments;
        QString expected;
    } const cases[] = {
        {"in neither centre: ends after the reset", false, false, {}, kHead + kStatusStart + QStringLiteral("}")},
        {"communication centre only: plain heading straight after Logged In", false, true, {QStringLiteral("Sales")},
         kHead + kStatusStart + kCommunicationHeading + QStringLiteral("\\tab\\tab\\b\\i Sales\\par") +
             kCommunicationEnd + QStringLiteral("}")},
        {"both: the heading takes the underlined 14-point left by the contact block", true, true,
         {QStringLiteral("Sales")},
         kHead + kStatusStart + kContactBlock + kCommunicationHeading + QStringLiteral("\\tab\\tab\\b\\i Sales\\par") +
             kCommunicationEnd + QStringLiteral("}")},
        {"contact centre only", true, false, {}, kHead + kStatusStart + kContactBlock + QStringLiteral("}")},
        {"no departments: Departments: alone on its line", false, true, {},
         kHead + kStatusStart + kCommunicationHeading + QStringLiteral("\\par") + kCommunicationEnd +
             QStringLiteral("}")},
        {"three departments: the first shares the line, the others indent by three tabs", false, true,
         {QStringLiteral("Sales"), QStringLiteral("Support"), QStringLiteral("R&D")},
         kHead + kStatusStart + kCommunicationHeading +
             QStringLiteral("\\tab\\tab\\b\\i Sales\\par\\b0\\i0\\tab\\tab\\tab\\b\\i Support\\par"
                            "\\b0\\i0\\tab\\tab\\tab\\b\\i R&D\\par") +
             kCommunicationEnd + QStringLiteral("}")},
    };
    for (const Case& c : cases) {
        StatusFacts facts = Signed();
        facts.ContactCenterMember = c.contact;
        // Set for non-members too: the cases outside the contact centre thereby prove that
        // availability alone prints no block.
        facts.ContactCenterAvailable = true;
        facts.CommunicationCenterMember = c.communication;
        facts.Departments = c.departments;
        EXPECT_EQ(PageDocument::Status(facts, MainModule::Rgb(0, 0, 0)), c.expected) << c.name;
    }
}

// Default facts have empty names and are not logged in. The name line is still written, as the
// single blank that separates first and last name, followed by \par.
TEST(StatusDocumentTest, SignedOutUserWithoutNameReadsNo)
{
    StatusFacts facts;
    const QString document = PageDocument::Status(facts, MainModule::Rgb(0, 0, 0));
    EXPECT_TRUE(document.startsWith(kHead + QStringLiteral(" \\par"))) << document.toStdString();
    EXPECT_TRUE(document.contains(QStringLiteral("Logged In:\\b\\i\\tab\\tab No\\ul"))) << document.toStdString();
}

// The three channels must reach the colour table in the order red, green, blue. The values 1, 128
// and 255 differ from one another, so two swapped channels cannot go unnoticed as they would with
// black.
TEST(PageDocumentTest, ColourTableEntryTakesTheColourApart)
{
    EXPECT_EQ(PageDocument::ColorTableEntry(MainModule::Rgb(0, 0, 0)), QStringLiteral("\\red0\\green0\\blue0"));
    EXPECT_EQ(PageDocument::ColorTableEntry(MainModule::Rgb(1, 128, 255)), QStringLiteral("\\red1\\green128\\blue255"));
    // The semicolon straight after \colortbl leaves entry 0 as the automatic colour, which makes
    // the given colour entry 1, the one that \cf1 in the head selects.
    EXPECT_TRUE(PageDocument::Head({}, {}, MainModule::Rgb(10, 20, 30))
                    .contains(QStringLiteral("{\\colortbl ;\\red10\\green20\\blue30;}")));
}

// Takes as parameters only the fields that shape the address block. Home phone, cell phone and fax
// stay empty, and kCardTail relies on that.
UserCard Card(const QString& address, const QString& city, const QString& state, const QString& zip,
              const QString& country)
{
    UserCard card;
    card.FirstName = QStringLiteral("Ada");
    card.LastName = QStringLiteral("Lovelace");
    card.Address = address;
    card.City = city;
    card.State = state;
    card.Zip = zip;
    card.Country = country;
    card.BusinessPhone = QStringLiteral("555-0100");
    card.EMail1 = QStringLiteral("ada@example.org");
    return card;
}

// An empty number does not remove its line: Home Phone, Cell Phone and Fax keep their labels with
// nothing behind them. The tail includes the document's closing brace.
const QString kCardTail = QStringLiteral(
    " Business Phone:\\tab\\b\\i 555-0100\\par\\b0\\i0 Home Phone:\\tab\\tab\\b\\i \\ul\\fs40\\par"
    "\\ulnone\\b0\\i0\\fs24 Cell Phone:\\tab\\tab\\b\\i \\ul\\fs40\\par"
    "\\ulnone\\b0\\i0\\fs24 Fax:\\tab\\tab\\tab\\b\\i \\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24"
    " E-mail:\\tab\\tab\\tab\\b\\i ada@example.org\\b0\\i0\\par}");
const QString kCardStart = QStringLiteral("Ada Lovelace\\par\\ulnone\\fs24\\par\\b0\\i0 Address:");

// Address, city line and country are each left out when empty, and the first one present shares
// the line with the label. In the city line the comma belongs to the city: "Springfield, IL 62701"
// becomes "IL 62701" without a city and "Springfield, 62701" without a state.
TEST(UserCardTest, AddressBlockAndPlaceLine)
{
    // This prefix follows the "Address:" label directly, whichever of the three lines comes first.
    // Later lines use the next prefix, which first switches off bold italic and then indents by
    // three tabs to the same column.
    const QString first = QStringLiteral("\\b\\tab\\tab\\i ");
    const QString next = QStringLiteral("\\b0\\i0\\tab\\tab\\tab\\b\\i ");
    const QString end = QStringLiteral("\\b0\\i0\\par");
    const QString s = QStringLiteral("Springfield");
    struct Case {
        const char* name;
        UserCard card;
        QString block;
    } const cases[] = {
        {"every field empty", Card({}, {}, {}, {}, {}), QStringLiteral("\\par")},
        {"address only: the label after it stays bold italic", Card(QStringLiteral("1 Main St"), {}, {}, {}, {}),
         first + QStringLiteral("1 Main St\\tab\\par")},
        {"city, state and zip", Card({}, s, QStringLiteral("IL"), QStringLiteral("62701"), {}),
         first + QStringLiteral("Springfield, IL 62701") + end},
        {"state without zip", Card({}, s, QStringLiteral("IL"), {}, {}), first + QStringLiteral("Springfield, IL") + end},
        {"zip without state", Card({}, s, {}, QStringLiteral("62701"), {}),
         first + QStringLiteral("Springfield, 62701") + end},
        {"no city, state and zip", Card({}, {}, QStringLiteral("IL"), QStringLiteral("62701"), {}),
         first + QStringLiteral("IL 62701") + end},
        {"all three lines", Card(QStringLiteral("1 Main St"), s, QStringLiteral("IL"), QStringLiteral("62701"), QStringLiteral("US")),
         first + QStringLiteral("1 Main St\\tab\\par") + next + QStringLiteral("Springfield, IL 62701") + end + next +
             QStringLiteral("US") + end},
        {"country alone starts the block", Card({}, {}, {}, {}, QStringLiteral("US")), first + QStringLiteral("US") + end},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageDocument::Card(c.card, MainModule::Rgb(0, 0, 0)), kHead + kCardStart + c.block + kCardTail) << c.name;
    }
}

TEST(PageDocumentTest, EngineTextsCannotChangeTheDocument)
{
    const QString hostile = QStringLiteral("}{\\rtf1\\b evil\\par}\u00e9");
    const QString escaped = QStringLiteral("\\}\\{\\\\rtf1\\\\b evil\\\\par\\}\\u233?");
    StatusFacts facts = Signed();
    facts.FirstName = hostile;
    facts.SiteName = hostile;
    facts.CommunicationCenterMember = true;
    facts.Departments = {hostile};
    const QString status = PageDocument::Status(facts, MainModule::Rgb(0, 0, 0));
    // One occurrence each for the first name, the site and the department.
    EXPECT_EQ(status.count(escaped), 3);
    EXPECT_FALSE(status.contains(hostile));

    UserCard card = Card(hostile, hostile, {}, {}, hostile);
    card.Fax = hostile;
    const QString document = PageDocument::Card(card, MainModule::Rgb(0, 0, 0));
    // One occurrence each for address, city, country and fax; the first name of this card is still
    // the plain one.
    EXPECT_EQ(document.count(escaped), 4);
    // Braces balance: only the document's own open and close.
    EXPECT_EQ(document.count(QRegularExpression(QStringLiteral("(?<!\\\\)\\{"))),
              document.count(QRegularExpression(QStringLiteral("(?<!\\\\)\\}"))));

    // A name of 10000 characters must arrive whole, between the blank after the first name and the
    // \par, with no cut and no inserted break.
    const QString longName(10000, QLatin1Char('x'));
    card.LastName = longName;
    EXPECT_TRUE(PageDocument::Card(card, MainModule::Rgb(0, 0, 0)).contains(QLatin1Char(' ') + longName + QStringLiteral("\\par")));
}

}  // namespace
