// The dates, durations, item cards and "mailto:" links of the pages, as the
// user sees them.
#include <gtest/gtest.h>

#include <QUrl>

#include <cmath>
#include <limits>

#include "orvane/commpages/AutomationDate.h"
#include "orvane/commpages/ItemCard.h"
#include "orvane/commpages/MailTo.h"

using commpages::DateStyle;
using commpages::FormatAutomationDate;
using commpages::FormatDuration;

namespace {

// The cards are compared byte for byte, so the header is spelled out here in full. Its first brace
// opens the RTF group that the final "}" of each expected card closes.
const QString kHead = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New "
    "Roman;}}\\viewkind4\\uc1\\pard\\f0\\fs24 ");

// 7 March 2024 14:05:30 and 25 December 2023 09:04:00 as automation dates.
constexpr double kMarch7 = 45358.0 + (14 * 3600 + 5 * 60 + 30) / 86400.0;
// The whole part counts days from 30 December 1899 and the fraction is the share of 86400 seconds:
// 9 * 3600 + 4 * 60 = 32640 seconds is 09:04. The day is 73 before that of kMarch7.
constexpr double kChristmas = 45285.0 + (9 * 3600 + 4 * 60) / 86400.0;

// Gives each type the same field values, so that differences between the cards come from the type
// alone.
commpages::InboxItem Item(int type)
{
    commpages::InboxItem item;
    item.ItemType = type;
    item.From = QStringLiteral("Grace Hopper");
    item.Received = kMarch7;
    item.Subject = QStringLiteral("Lunch");
    item.Body = QStringLiteral("See you at noon");
    // Differs from Received, so a card that mixed up the two times would not match.
    item.ContactTime = kChristmas;
    item.ContactDuration = 3725;
    return item;
}

}  // namespace

TEST(AutomationDate, BothFormsAndWhatIsNoDate)
{
    // The two forms differ only in the leading zeros of month and day; the hour keeps two digits
    // in both.
    struct Case {
        double date;
        const char* padded;
        const char* shortForm;
    };
    // Seconds are dropped from the text, not rounded to the minute: 14:05:30 reads 02:05 PM.
    // 86399.6 seconds, however, count as a full 86400 and carry into the next day. NaN, infinity
    // and days out of range give an empty text; 2958466 is the first day after 31 December 9999.
    const Case cases[] = {
        {kMarch7, "03/07/2024 02:05 PM", "3/7/2024 02:05 PM"},
        {kChristmas, "12/25/2023 09:04 AM", "12/25/2023 09:04 AM"},
        {0.0, "12/30/1899 12:00 AM", "12/30/1899 12:00 AM"},
        // Before the base day the fraction still counts forward on the day.
        {-1.25, "12/29/1899 06:00 AM", "12/29/1899 06:00 AM"},
        // A second short of midnight rounds to the next day.
        {45358.0 + 86399.6 / 86400.0, "03/08/2024 12:00 AM", "3/8/2024 12:00 AM"},
        {std::nan(""), "", ""},
        {std::numeric_limits<double>::infinity(), "", ""},
        {-1e9, "", ""},
        {1e9, "", ""},
        {2958466.0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatAutomationDate(c.date, DateStyle::Padded), QLatin1String(c.padded)) << c.date;
        EXPECT_EQ(FormatAutomationDate(c.date, DateStyle::Short), QLatin1String(c.shortForm)) << c.date;
    }
}

TEST(AutomationDate, DurationsCountHoursPastOneDay)
{
    // Hours are not wrapped at 24: 86400 + 3600 + 60 + 1 seconds give 25:01:01, and 360000 seconds
    // widen the hours to three digits. A negative duration gives an empty text, while zero is a
    // valid one.
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {86399, "23:59:59"},
        {86400 + 3600 + 60 + 1, "25:01:01"}, {360000, "100:00:00"}, {-1, ""},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(FormatDuration(seconds), QLatin1String(text)) << seconds;
    }
}

TEST(ItemCard, MessagesAndMissedCallsByteForByte)
{
    const std::pair<int, const char*> types[] = {
        {4, "Missed Call - Busy Line"}, {5, "Missed Call - No Answer"}, {6, "Missed Call - After Hours"},
        {7, "Missed Call - Out of Office"}, {11, "User Message"}};
    for (const auto& [type, text] : types) {
        // These types share one layout and differ in the Type line alone. They use the short date,
        // and the contact time and duration that Item sets do not appear.
        EXPECT_EQ(commpages::ItemCard(Item(type)),
                  kHead + QStringLiteral("From:\\b\\tab\\tab\\i Grace Hopper\\par"
                                         "\\b0\\i0 Received:\\b\\tab\\i 3/7/2024 02:05 PM\\par"
                                         "\\b0\\i0 Subject:\\tab\\b\\i Lunch\\par"
                                         "\\b0\\i0 Type:\\tab\\tab\\b\\i ") +
                      QLatin1String(text) + QStringLiteral("\\par\\b0\\i0\\par See you at noon\\par}"))
            << type;
    }
}

TEST(ItemCard, CallRecordsByteForByte)
{
    // Call records use the padded date, unlike the messages, and add the contact time and
    // duration: 3725 = 3600 + 2 * 60 + 5 reads 01:02:05.
    EXPECT_EQ(commpages::ItemCard(Item(8)),
              kHead + QStringLiteral("Call Type:\\b\\tab\\i Incoming internal call\\par"
                                     "\\b0\\i0 From:\\b\\tab\\tab\\i Grace Hopper"
                                     "\\par\\b0\\i0 Received:\\tab\\b\\i 03/07/2024 02:05 PM"
                                     "\\par\\b0\\i0 Call Time:\\tab\\b\\i 12/25/2023 09:04 AM"
                                     "\\par\\b0\\i0 Call Duration:\\tab\\b\\i 01:02:05"
                                     "\\par\\b0\\i0 Subject:\\tab\\b\\i Lunch\\par"
                                     "\\b0\\i0\\par See you at noon\\par}"));
    // Type 9 changes the call type and turns the "From:" label into "To:".
    commpages::InboxItem outgoing = Item(9);
    outgoing.ContactDuration = 86400 + 3600 + 60 + 1;
    // A contact time that is no date leaves its value empty, but the label and its formatting
    // stay.
    outgoing.ContactTime = std::nan("");
    EXPECT_EQ(commpages::ItemCard(outgoing),
              kHead + QStringLiteral("Call Type:\\b\\tab\\i Outgoing internal call\\par"
                                     "\\b0\\i0 To:\\b\\tab\\tab\\i Grace Hopper"
                                     "\\par\\b0\\i0 Received:\\tab\\b\\i 03/07/2024 02:05 PM"
                                     "\\par\\b0\\i0 Call Time:\\tab\\b\\i "
                                     "\\par\\b0\\i0 Call Duration:\\tab\\b\\i 25:01:01"
                                     "\\par\\b0\\i0 Subject:\\tab\\b\\i Lunch\\par"
                                     "\\b0\\i0\\par See you at noon\\par}"));
}

TEST(ItemCard, TypesWithoutACardGiveNone)
{
    // The result must be wholly empty, not a header without a body. 10 and 12 lie right beside
    // types that do have a card.
    for (const int type : {0, 1, 2, 3, 10, 12, 42, -1}) {
        EXPECT_TRUE(commpages::ItemCard(Item(type)).isEmpty()) << type;
    }
}

TEST(ItemCard, EveryTextFromTheEngineIsEscaped)
{
    // A raw "}" in a field would close the card's group early, and a raw backslash would start a
    // control word. Each backslash and brace therefore gets a backslash in front: "a}b" becomes
    // "a\}b".
    commpages::InboxItem item = Item(11);
    item.From = QStringLiteral("{\\b evil}");
    item.Subject = QStringLiteral("a}b");
    item.Body = QStringLiteral("line\\par}{\\rtf1 x");
    const QString card = commpages::ItemCard(item);
    EXPECT_TRUE(card.contains(QStringLiteral("\\i \\{\\\\b evil\\}\\par"))) << card.toStdString();
    EXPECT_TRUE(card.contains(QStringLiteral("\\i a\\}b\\par"))) << card.toStdString();
    // The last brace is the only one without a backslash here, because it belongs to the card and
    // not to the body.
    EXPECT_TRUE(card.endsWith(QStringLiteral("\\par line\\\\par\\}\\{\\\\rtf1 x\\par}"))) << card.toStdString();
}

TEST(MailTo, OnlyAPlainAddressBecomesALink)
{
    // Outer blanks are trimmed, and "'" and "+" in the local part are percent-encoded. An address
    // with "?", "&", "," or "%" is refused as a whole, since it could otherwise add header fields
    // or further recipients to the link.
    const std::pair<const char*, const char*> cases[] = {
        {"ada@example.org", "mailto:ada@example.org"},
        {"  ada.lovelace@mail.example.org ", "mailto:ada.lovelace@mail.example.org"},
        {"o'neil+tag@example.org", "mailto:o%27neil%2Btag@example.org"},
        {"ada@example.org?subject=hi", ""},
        {"ada@example.org&cc=eve@example.org", ""},
        {"ada@example.org,eve@example.org", ""},
        {"ada@example.org%3Fcc=eve", ""},
        {"ada lovelace@example.org", ""},
        {"ada@", ""},
        {"@example.org", ""},
        {"adaexample.org", ""},
        {"ada@@example.org", ""},
        {"ada@-example.org", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [address, link] : cases) {
        const QUrl url = commpages::MailToUrl(QString::fromUtf8(address));
        // A refused address gives an empty URL, whose text equals the empty link in the table.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QLatin1String(link)) << address;
        // The check must agree with the link builder: it holds exactly where the table expects a
        // link.
        EXPECT_EQ(commpages::IsMailAddress(QString::fromUtf8(address)), *link != '\0') << address;
    }
}
