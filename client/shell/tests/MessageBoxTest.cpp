// The message box: its documents, its buttons on and off the dialog stack, and
// what its three faces look like.
#include <QImage>
#include <QTest>
#include <QTimer>

#include <functional>

#include "ShellFixture.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/frmMessageBox.h"
#include "testsupport/TempDir.h"

namespace {

// Checks the message box from the text it builds to the pixels it draws. The document and button
// tests create a box directly, call one of its Show methods and read its public controls while it
// stays unshown. The tests on ShellFixture follow a click on a button: a box made by the dialog
// stack leaves the stack, while a box created on its own is just hidden. The picture test grabs a
// shown box and counts pixels by colour class. An expected document is joined from a head, the
// title, kHeadEnd, the message and one of two endings, so the strings here must match the built
// RTF character for character.
const QString kNavyHead = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}"
    "{\\colortbl ;\\red0\\green0\\blue128;}\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\i\\f0\\fs40 ");
// Differs from the navy head in its one colour table entry. The table opens with an empty entry,
// which is index 0, the default colour, so \cf1 picks the red here and \cf0 in kHeadEnd goes back
// to the default.
const QString kRedHead = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\i\\f0\\fs40 ");
// Ends the heading and drops the size from \fs40 to \fs24; RTF counts half points, so from 20 to
// 12 points. Bold and italic stay on until the ending turns them off. The last space ends the
// control word \qc: without it the first letters of the message would be read as part of that
// word.
const QString kHeadEnd = QStringLiteral("\\cf0\\ul\\par\\pard\\ulnone\\fs24\\par\\pard\\qc ");
// The ending of the information face, with an extra empty paragraph at heading size. The closing
// brace ends the group that the head opened.
const QString kSpacedEnd = QStringLiteral("\\par\\pard\\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24\\par}");
// The ending of the error and titled faces, without the extra paragraphs.
const QString kShortEnd = QStringLiteral("\\b0\\i0\\par}");

TEST(NoticeDocumentTest, DocumentsAreTheClientsOwnAndEscapeWhatTheyCarry)
{
    struct Case {
        const char* name;
        std::function<void(frmMessageBox&)> show;
        QString expected;
    } const cases[] = {
        {"information",
         [](frmMessageBox& box) { box.ShowInfo(QStringLiteral("Message is successfully sent.")); },
         kNavyHead + QStringLiteral("Information!") + kHeadEnd + QStringLiteral("Message is successfully sent.") +
             kSpacedEnd},
        {"error",
         [](frmMessageBox& box) { box.ShowError(QStringLiteral("Send message failed. Server is down (code 7).")); },
         kRedHead + QStringLiteral("Error!") + kHeadEnd + QStringLiteral("Send message failed. Server is down (code 7).") +
             kShortEnd},
        {"titled",
         [](frmMessageBox& box) {
             box.ShowYesNo(QStringLiteral("Confirmation!"),
                           QStringLiteral("Are you sure you want to delete selected items from Inbox?"));
         },
         kNavyHead + QStringLiteral("Confirmation!") + kHeadEnd +
             QStringLiteral("Are you sure you want to delete selected items from Inbox?") + kShortEnd},
        {"information, escaped",
         [](frmMessageBox& box) { box.ShowInfo(QStringLiteral("\\ { } \u00e9")); },
         kNavyHead + QStringLiteral("Information!") + kHeadEnd + QStringLiteral("\\\\ \\{ \\} \\u233?") +
             kSpacedEnd},
        {"error, escaped",
         [](frmMessageBox& box) { box.ShowError(QStringLiteral("\\ { } \u00e9")); },
         kRedHead + QStringLiteral("Error!") + kHeadEnd + QStringLiteral("\\\\ \\{ \\} \\u233?") +
             kShortEnd},
        {"titled, escaped title and text",
         [](frmMessageBox& box) { box.ShowNoButtons(QStringLiteral("{\\b0 \u00e9}"), QStringLiteral("\\ { } \u00e9")); },
         kNavyHead + QStringLiteral("\\{\\\\b0 \\u233?\\}") + kHeadEnd + QStringLiteral("\\\\ \\{ \\} \\u233?") +
             kShortEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each case, so no document can be left over from the case before.
        frmMessageBox box;
        c.show(box);
        EXPECT_EQ(box.ctrlTextBox->TextRTF(), c.expected);
    }
    // The wait dialog and the upgrade offer build theirs with the same pieces.
    EXPECT_EQ(NoticeDocument::Build(NoticeDocument::HeadColor::Navy, QStringLiteral("Update Available!"),
                                    QStringLiteral("New Orvane, version 1.{2}"), NoticeDocument::Ending::Spaced),
              kNavyHead + QStringLiteral("Update Available!") + kHeadEnd + QStringLiteral("New Orvane, version 1.\\{2\\}") +
                  kSpacedEnd);
}

// The three flags of a case say whether OK, Yes and No are expected to be on offer after the face
// was chosen.
TEST(MessageBoxButtonsTest, EachFaceShowsItsButtons)
{
    struct Case {
        const char* name;
        std::function<void(frmMessageBox&)> show;
        bool ok, yes, no;
    } const cases[] = {
        {"information", [](frmMessageBox& b) { b.ShowInfo(QStringLiteral("x")); }, true, false, false},
        {"error", [](frmMessageBox& b) { b.ShowError(QStringLiteral("x")); }, true, false, false},
        {"yes/no", [](frmMessageBox& b) { b.ShowYesNo(QStringLiteral("t"), QStringLiteral("x")); }, false, true, true},
        {"no buttons", [](frmMessageBox& b) { b.ShowNoButtons(QStringLiteral("t"), QStringLiteral("x")); }, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmMessageBox box;
        // Two other faces go first, so the box already has OK on and Yes and No off. The yes/no
        // case must therefore hide OK as well as show its own pair, and the case without buttons
        // must take OK away.
        box.ShowYesNo(QStringLiteral("before"), QStringLiteral("before"));
        box.ShowInfo(QStringLiteral("before"));
        c.show(box);
        // The box itself is not shown here, so isVisible() would be false for its children
        // whatever the face did. isHidden() tells whether the button itself was hidden.
        EXPECT_EQ(!box.ctrlOKButton->isHidden(), c.ok);
        EXPECT_EQ(!box.ctrlYesButton->isHidden(), c.yes);
        EXPECT_EQ(!box.ctrlNoButton->isHidden(), c.no);

        // A warning changes neither the body nor the buttons.
        const QString body = box.ctrlTextBox->TextRTF();
        box.ShowWarning(QStringLiteral("ignored"));
        EXPECT_EQ(box.ctrlTextBox->TextRTF(), body);
        EXPECT_EQ(!box.ctrlOKButton->isHidden(), c.ok);
    }
}

// Runs `press` once the box's modal show has started, then shows it modally.
void ShowModalAndPress(frmMessageBox& box, CustomButton* button)
{
    // The click has to be queued before ShowModal, which keeps control while the box is up; the
    // zero timer fires once the modal event loop runs. Having the button as context drops the
    // click if the button is destroyed first.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    box.ShowModal();
}

using MessageBoxTest = ShellFixture;

// A box that came from the stack must be closed through it: OK unloads the box, empties the stack
// and enables the main window again.
TEST_F(MessageBoxTest, OKUnloadsAStackedBoxThroughTheStack)
{
    auto form = Stack().CreateModalForm(frmMessageBox::kFormType);
    auto* box = qobject_cast<frmMessageBox*>(form.get());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->m_IsTrulyModal);
    EXPECT_FALSE(box->CanBeInterrupted());
    // The stack tells the engine it is busy when the pushed dialog may not be interrupted. Without
    // this line the first busy write checked below would be true.
    box->SetCanBeInterrupted(true);
    box->ShowInfo(QStringLiteral("Please select message."));
    Stack().ActivateForm(box->FormType());
    ASSERT_TRUE(box->isVisible());

    QTest::mouseClick(box->ctrlOKButton, Qt::LeftButton);

    EXPECT_FALSE(box->isVisible());
    // The object can still be read after it was unloaded because form holds a reference to it.
    EXPECT_FALSE(box->IsLoaded());
    EXPECT_EQ(Stack().Count(), 0);
    EXPECT_TRUE(m_Main->isEnabled());
    // The first false comes from pushing an interruptible box, the second from closing it and
    // leaving the stack empty.
    EXPECT_EQ(BusyWrites(), (QVariantList{false, false}));
}

TEST_F(MessageBoxTest, OKOnlyHidesATrulyModalBox)
{
    // Created directly and not by the stack, the box is truly modal from the start, and OK then
    // hides it but leaves it loaded.
    frmMessageBox box;
    EXPECT_TRUE(box.m_IsTrulyModal);
    box.ShowError(QStringLiteral("Failed to start Renewick procedure."));
    ShowModalAndPress(box, box.ctrlOKButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(box.IsLoaded());
    EXPECT_TRUE(BusyWrites().isEmpty()) << "a truly modal box never touches the stack";
}

TEST_F(MessageBoxTest, YesAndNoAnswerAndOnlyHide)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        frmMessageBox box;
        // Starts from the opposite answer, so a button that fails to set the flag is noticed for
        // Yes as well as for No.
        box.m_IsAnswerYes = !yes;
        box.ShowYesNo(QStringLiteral("Confirmation!"), QStringLiteral("Are you sure?"));
        ShowModalAndPress(box, yes ? box.ctrlYesButton : box.ctrlNoButton);
        EXPECT_EQ(box.m_IsAnswerYes, yes);
        EXPECT_FALSE(box.isVisible());
        EXPECT_TRUE(box.IsLoaded());
    }
    EXPECT_EQ(Stack().Count(), 0);
}

// Pixel classes of the box's picture.
bool IsNavy(QRgb p) { return qBlue(p) > 90 && qRed(p) < 70 && qGreen(p) < 70; }
// The colour classes do not overlap: navy needs blue above 90, dark needs it below 80, and red
// needs a red value above 190. A heading pixel is therefore not counted as message text.
bool IsRed(QRgb p) { return qRed(p) > 190 && qGreen(p) < 70 && qBlue(p) < 70; }
bool IsDark(QRgb p) { return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80; }
bool IsDialogGrey(QRgb p) { return qRed(p) == 201 && qGreen(p) == 201 && qBlue(p) == 201; }

// The bounds are inclusive because QRect::bottom() and right() name the last row and column inside
// the rectangle. The area must lie within the image, as pixel() has no valid result outside it.
int Count(const QImage& image, const QRect& area, bool (*kind)(QRgb))
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += kind(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

TEST(MessageBoxPictureTest, TheThreeFacesShowTheirHeadingBodyAndButtons)
{
    // The name is also the file name of the saved picture, so it must be unique and fit for a file
    // name.
    struct Case {
        const char* name;
        std::function<void(frmMessageBox&)> show;
        bool (*heading)(QRgb);
        bool (*notHeading)(QRgb);
        bool ok, yesNo;
    } const cases[] = {
        {"message_box_information", [](frmMessageBox& b) { b.ShowInfo(QStringLiteral("Message is successfully sent.")); },
         IsNavy, IsRed, true, false},
        {"message_box_error",
         [](frmMessageBox& b) { b.ShowError(QStringLiteral("Send message failed. The server did not answer.")); }, IsRed,
         IsNavy, true, false},
        {"message_box_yes_no",
         [](frmMessageBox& b) {
             b.ShowYesNo(QStringLiteral("Confirmation!"),
                         QStringLiteral("Are you sure you want to delete selected items from Inbox?"));
         },
         IsNavy, IsRed, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmMessageBox box;
        c.show(box);
        box.show();
        const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Saved before the checks, so a failing face leaves its picture to look at.
        image.save(QString::fromStdString((testsupport::TestOutputDir() / (std::string(c.name) + ".png")).string()));

        const QRect text = box.ctrlTextBox->geometry();
        // The 20-point heading fills the top quarter; the message comes below it.
        const QRect headingBand(text.left(), text.top(), text.width(), text.height() / 4);
        // Starts where the heading band ends. Integer division may leave the last row out: a
        // height of 101 gives 25 rows of heading and 75 of body.
        const QRect bodyBand(text.left(), text.top() + text.height() / 4, text.width(), text.height() * 3 / 4);
        EXPECT_GT(Count(image, headingBand, c.heading), 40) << "a coloured heading at the top";
        EXPECT_EQ(Count(image, text, c.notHeading), 0) << "no heading of the other colour";
        EXPECT_GT(Count(image, bodyBand, IsDark), 40) << "black message text under the heading";
        EXPECT_GT(Count(image, text, IsDialogGrey), text.width() * text.height() / 2) << "the dialog colour behind it";

        // Buttons draw only their captions, centred, on the dialog colour; the
        // three buttons overlap, so only the middle of each is looked at.
        const auto captioned = [&](CustomButton* button) {
            // Looks at a strip 40 pixels wide around the middle of the button, over its full
            // height. More than 10 dark pixels count as a caption.
            const QRect area = button->geometry();
            return Count(image, QRect(area.center().x() - 20, area.top(), 40, area.height()), IsDark) > 10;
        };
        EXPECT_EQ(captioned(box.ctrlOKButton), c.ok);
        EXPECT_EQ(captioned(box.ctrlYesButton), c.yesNo);
        EXPECT_EQ(captioned(box.ctrlNoButton), c.yesNo);
    }
}

}  // namespace
