// The upgrade offer's documents and the pictures of the sign-in window's faces
// and of both offers.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/shell/frmApproveUpdate.h"
#include "orvane/shell/frmLogin.h"

namespace {

// Ends inside an open centred paragraph, with bold, italic, colour 1 (the dark blue) and \fs40 in
// force, so a title appended directly takes that look. RTF counts \fs in half points, so 40 means
// 20 points. The closing space ends the control word and is not displayed.
const QString kHead = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}"
    "{\\colortbl ;\\red0\\green0\\blue128;}\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\i\\f0\\fs40 ");
// Its last brace closes the group that kHead opens with {\rtf1, so neither constant is a valid
// document alone.
const QString kTail = QStringLiteral("\\par\\pard\\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24\\par}");

}  // namespace

// Whole strings are compared, so a changed space or control word fails here even if the offer
// would look the same.
TEST(UpgradeOffer, BothDocumentsAreByteExact)
{
    EXPECT_EQ(frmApproveUpdate::Document(false, QStringLiteral("2.1.0007.0")),
              kHead + QStringLiteral("Update Available!\\cf0\\ul\\par\\pard\\ulnone\\fs24\\par\\pard\\qc ") +
                  QStringLiteral("New Orvane, version 2.1.0007.0, is available for download. Click UPDATE NOW button to "
                                 "start Orvane automatic download and update procedure. If you select UPDATE LATER "
                                 "button, Orvane will work but some features might not be available.") +
                  kTail);
    // The flag changes both the heading and the closing sentences: the mandatory offer names EXIT
    // where the other names UPDATE LATER.
    EXPECT_EQ(frmApproveUpdate::Document(true, QStringLiteral("3.0")),
              kHead + QStringLiteral("Update Mandatory!\\cf0\\ul\\par\\pard\\ulnone\\fs24\\par\\pard\\qc ") +
                  QStringLiteral("New Orvane, version 3.0, is available for download. Click UPDATE NOW button to "
                                 "start Orvane automatic download and update procedure. If you select EXIT button, "
                                 "Orvane will end and you can run it again later.") +
                  kTail);
}

TEST(UpgradeOffer, TheVersionTextCannotChangeTheDocument)
{
    // At run time the version is 1}\par{\b x, which holds each of RTF's three special characters.
    // Each must gain a backslash, giving 1\}\\par\{\\b x; unescaped, the first brace would close
    // the document's group early.
    const QString document = frmApproveUpdate::Document(false, QStringLiteral("1}\\par{\\b x"));
    EXPECT_TRUE(document.contains(QStringLiteral("version 1\\}\\\\par\\{\\\\b x, is available")));
    frmApproveUpdate offer;
    offer.ShowUpdateAvailable(QStringLiteral("1}\\par{\\b x"));
    // Reading the text back through the control undoes the escapes, so the user sees the version
    // exactly as passed in.
    EXPECT_TRUE(offer.ctrlTextBox->Text().contains(QStringLiteral("version 1}\\par{\\b x, is available")));
}

TEST(UpgradeOffer, ButtonsAnswerAndHide)
{
    for (const bool mandatory : {false, true}) {
        frmApproveUpdate offer;
        mandatory ? offer.ShowUpdateMandatory(QStringLiteral("3.0")) : offer.ShowUpdateAvailable(QStringLiteral("3.0"));
        EXPECT_EQ(offer.ctrlCancelButton->Caption(), mandatory ? QStringLiteral("Exit") : QStringLiteral("Update Later"));
        EXPECT_EQ(offer.ctrlUpdateButton->Caption(), QStringLiteral("Update Now"));
        offer.show();
        // Emitting the signal stands in for a mouse click. The checks follow without running the
        // event loop, so the answer and the hiding must happen within the emit.
        emit offer.ctrlUpdateButton->Click();
        EXPECT_TRUE(offer.Update());
        EXPECT_TRUE(offer.isHidden());
        // The same window is reused with its answer still true, so the cancel button has to reset
        // it; a fresh window could pass on its initial value.
        offer.show();
        emit offer.ctrlCancelButton->Click();
        EXPECT_FALSE(offer.Update());
        EXPECT_TRUE(offer.isHidden());
        // The offer is hidden by now, so the picture is taken of a window that is not on screen.
        const QImage shot = testsupport::SaveScreenshot(
            offer, mandatory ? QStringLiteral("frmApproveUpdate-mandatory") : QStringLiteral("frmApproveUpdate-available"));
        EXPECT_EQ(shot.size(), offer.size());
    }
}

TEST(SignInWindow, ScreenshotsOfTheThreeFaces)
{
    frmLogin login;
    login.show();
    login.ShowLogin();
    // The fields are filled after ShowLogin, so the entry picture shows them with text.
    login.ctrlSiteName->setText(QStringLiteral("example.org"));
    login.ctrlUserName->setText(QStringLiteral("ada"));
    login.ctrlPassword->setText(QStringLiteral("secret1"));
    const QImage entry = testsupport::SaveScreenshot(login, QStringLiteral("frmLogin-entry"));
    login.ShowMessage(QStringLiteral("Connecting to site example.org...\r\nPlease wait..."), false);
    const QImage board = testsupport::SaveScreenshot(login, QStringLiteral("frmLogin-board"));
    login.ShowChangePassword();
    const QImage change = testsupport::SaveScreenshot(login, QStringLiteral("frmLogin-change-password"));
    // All three pairs are needed: entry and change could still be equal while both differ from
    // board.
    EXPECT_NE(entry, board);
    EXPECT_NE(board, change);
    EXPECT_NE(entry, change);
}
