// The rich-text box shows the client's documents with their formats; text from
// outside goes into a document only through RtfEscape.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include "RtfSamples.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/controls/RtfEscape.h"

namespace {

// An empty block has no fragment and would give a default format here, so blank lines are checked
// through the block's own charFormat instead.
QTextCharFormat FormatOf(const QTextBlock& block) {
    // The format of the block's text (its first fragment).
    return block.begin().fragment().charFormat();
}

TEST(RichTextBox, ShowsTheInformationNoticeCentredBoldItalic) {
    RichTextBox box;
    box.resize(322, 209);
    const QString rtf = QString::fromStdString(samples::InformationDocument("Message is successfully sent."));
    box.SetTextRTF(rtf);
    EXPECT_EQ(box.TextRTF(), rtf);
    EXPECT_EQ(box.Text(), "Information!\n\nMessage is successfully sent.\n\n");

    const QTextDocument* doc = box.document();
    // The four line breaks in the expected text separate five blocks: heading, blank line, message
    // and two more blank lines.
    ASSERT_EQ(doc->blockCount(), 5);
    const QTextBlock heading = doc->findBlockByNumber(0);
    EXPECT_EQ(heading.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat headingFormat = FormatOf(heading);
    EXPECT_EQ(headingFormat.fontWeight(), QFont::Bold);
    EXPECT_TRUE(headingFormat.fontItalic());
    EXPECT_FALSE(headingFormat.fontUnderline());
    // RTF counts font sizes in half-points, so a size of 40 there is 20 points here.
    EXPECT_DOUBLE_EQ(headingFormat.fontPointSize(), 20.0);
    EXPECT_EQ(headingFormat.foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(headingFormat.fontFamilies().toStringList(), QStringList{"Times New Roman"});

    EXPECT_EQ(doc->findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    const QTextBlock message = doc->findBlockByNumber(2);
    EXPECT_EQ(message.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat messageFormat = FormatOf(message);
    EXPECT_EQ(messageFormat.fontWeight(), QFont::Bold);
    EXPECT_TRUE(messageFormat.fontItalic());
    EXPECT_DOUBLE_EQ(messageFormat.fontPointSize(), 12.0);
    // The automatic colour leaves the view's text colour in charge.
    EXPECT_EQ(messageFormat.foreground().style(), Qt::NoBrush);
    // The empty 20-point line after the message keeps its height.
    EXPECT_DOUBLE_EQ(doc->findBlockByNumber(3).charFormat().fontPointSize(), 20.0);

    box.SetBackColor(0xC9C9C9);
    const QImage shot = testsupport::SaveScreenshot(box, "rich_text_box_information");

    // The picture shows the notice: on the back colour, a navy heading centred
    // above the dark, centred message.
    const QRect all = shot.rect();
    // 0xC9 is 201. With all three channels equal, the test does not depend on whether the number
    // holds red or blue in its low byte.
    const QColor ground(201, 201, 201);
    EXPECT_GT(testsupport::CountPixels(shot, all, [&](const QColor& c) { return c == ground; }),
              all.width() * all.height() / 2);
    const QRect inside = all.adjusted(5, 5, -5, -5);  // within the frame
    // Navy (0, 0, 128) passes these limits, while a smoothed edge pixel halfway to the ground,
    // about (100, 100, 164), does not, so the bounds follow the solid strokes.
    const QRect headingArea = testsupport::BoundsOf(shot, inside, [](const QColor& c) {
        return c.blue() > 90 && c.red() < 60 && c.green() < 60;
    });
    // The blue limit keeps the heading out: navy has 128 blue against 0 red, over the margin of
    // 30, while black passes with 0 against 30.
    const QRect textArea = testsupport::BoundsOf(shot, inside, [](const QColor& c) {
        return testsupport::IsDark(c) && c.blue() < c.red() + 30;
    });
    // Both areas must be found before their sizes and positions are compared, as an empty
    // rectangle would make those checks meaningless.
    ASSERT_FALSE(headingArea.isEmpty());
    ASSERT_FALSE(textArea.isEmpty());
    EXPECT_GT(headingArea.height(), 10);  // 20 points against the message's 12
    EXPECT_GT(headingArea.height(), textArea.height());
    EXPECT_LT(headingArea.bottom(), textArea.top());
    EXPECT_NEAR(headingArea.center().x(), all.center().x(), 12);
    EXPECT_NEAR(textArea.center().x(), all.center().x(), 12);
    // The message has 29 characters against the heading's 12, which outweighs its smaller type.
    EXPECT_GT(textArea.width(), headingArea.width());
}

TEST(RichTextBox, ErrorNoticeHeadingIsRed) {
    RichTextBox box;
    box.SetTextRTF(QString::fromStdString(samples::ErrorDocument("Send message failed. ")));
    EXPECT_EQ(FormatOf(box.document()->firstBlock()).foreground().color(), QColor(255, 0, 0));
}

// Text without an RTF header is shown as it stands. The box is used twice, so the second half also
// checks that an empty string clears what was there.
TEST(RichTextBox, PlainTextAndEmptyText) {
    RichTextBox box;
    box.SetTextRTF("just text");
    EXPECT_EQ(box.Text(), "just text");
    box.SetTextRTF("");
    EXPECT_EQ(box.Text(), "");
}

TEST(RtfEscape, OutsideTextCannotChangeTheDocument) {
    // Each entry holds something RTF would act on or could garble: braces, control words,
    // non-ASCII letters, tabs and breaks. The trailing backslash matters because of what follows
    // it: unescaped, it would pair with the one in \b0, leaving a literal backslash and the text
    // "b0".
    const QString hostile[] = {
        "Ann}\\par{\\b evil",
        "{\\rtf1 nested}",
        "back\\slash",
        "trailing \\",
        "Zoë Müller – 東京 😊",
        "tab\tand\r\nbreak",
    };
    for (const QString& name : hostile) {
        // The caller's text is the message, in the third paragraph.
        const QString rtf = QString::fromStdString(samples::Head(samples::kNavy) + "Title" + samples::kHeadingEnd) +
                            RtfEscape(name) + "\\b0\\i0\\par}";
        RichTextBox box;
        box.SetTextRTF(rtf);
        QString expected = name;
        // A break inside the name comes back as a line separator, which stays within its block.
        // The pair \r\n is replaced first; otherwise the \r would be left behind in the expected
        // text.
        expected.replace("\r\n", QChar(QChar::LineSeparator)).replace('\n', QChar(QChar::LineSeparator));
        const QTextDocument* doc = box.document();
        // A \par or a brace that took effect would change the number of blocks or cut the text
        // short, and the name in the message tells which entry failed.
        ASSERT_EQ(doc->blockCount(), 3) << name.toStdString();
        EXPECT_EQ(doc->findBlockByNumber(2).text(), expected) << name.toStdString();
        const QTextCharFormat format = FormatOf(doc->findBlockByNumber(2));
        EXPECT_TRUE(format.fontItalic()) << name.toStdString();
        EXPECT_EQ(format.fontWeight(), QFont::Bold) << name.toStdString();
    }
}

TEST(RtfEscape, WritesEscapesAndUnicode) {
    EXPECT_EQ(RtfEscape("a\\b{c}"), "a\\\\b\\{c\\}");
    EXPECT_EQ(RtfEscape(QString::fromUtf8("é")), "\\u233?");
    EXPECT_EQ(RtfEscape(QString::fromUtf8("😊")), "\\u-10179?\\u-8694?");
    // The space ends the control word and is not text; without it the reader would see \tabyz. The
    // control character 0x01 is dropped.
    EXPECT_EQ(RtfEscape(QString("x\ty\x01z")), "x\\tab yz");
}

}  // namespace
