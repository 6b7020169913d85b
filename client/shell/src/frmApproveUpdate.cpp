/*
 * Tells the user that a newer version is available and records the choice in m_Update. One of the
 * two Show methods fills the text and names the second button, for an optional or a mandatory
 * update. Either button only sets m_Update and hides the dialog, so acting on the answer is left
 * to the code that opened it.
 */
#include "orvane/shell/frmApproveUpdate.h"

#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/Twips.h"

using orvane::Px;

frmApproveUpdate::frmApproveUpdate(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmApproveUpdate"));
    setWindowTitle(QStringLiteral("New Orvane Version Available"));
    setFixedSize(Px(7275), Px(3855));
    ctrlTextBox = new RichTextBox(this);
    ctrlTextBox->setObjectName(QStringLiteral("ctrlTextBox"));
    ctrlTextBox->setGeometry(Px(120), 0, Px(6855), Px(2775));
    ctrlTextBox->setFrameShape(QFrame::NoFrame);
    ctrlUpdateButton = MakeButton(this, "ctrlUpdateButton", QStringLiteral("Update Now"), 1800, 3000);
    // This caption is provisional; Fill replaces it with Exit or Update Later.
    ctrlCancelButton = MakeButton(this, "ctrlCancelButton", QStringLiteral("Cancel"), 3720, 3000);
    connect(ctrlUpdateButton, &CustomButton::Click, this, [this] {
        m_Update = true;
        hide();
    });
    connect(ctrlCancelButton, &CustomButton::Click, this, [this] {
        m_Update = false;
        hide();
    });
    ApplyDialogColors();
}

// Builds the notice without touching the dialog. The explanation starts with a comma because it
// follows the version directly: 2.1 gives "New Orvane, version 2.1, is available for download."
QString frmApproveUpdate::Document(bool vMandatory, const QString& vAvailableVersion)
{
    const QString heading = vMandatory ? QStringLiteral("Update Mandatory!") : QStringLiteral("Update Available!");
    const QString explanation =
        QStringLiteral(", is available for download. Click UPDATE NOW button to start Orvane automatic download and "
                       "update procedure. ") +
        (vMandatory ? QStringLiteral("If you select EXIT button, Orvane will end and you can run it again later.")
                    : QStringLiteral("If you select UPDATE LATER button, Orvane will work but some features might "
                                     "not be available."));
    return NoticeDocument::Build(NoticeDocument::HeadColor::Navy, heading,
                                 QStringLiteral("New Orvane, version ") + vAvailableVersion + explanation,
                                 NoticeDocument::Ending::Spaced);
}

// The caption and the text must be chosen by the same flag, since the text refers to the second
// button by its caption.
void frmApproveUpdate::Fill(bool vMandatory, const QString& vAvailableVersion)
{
    ctrlTextBox->SetTextRTF(QString());
    ctrlCancelButton->SetCaption(vMandatory ? QStringLiteral("Exit") : QStringLiteral("Update Later"));
    ctrlTextBox->SetTextRTF(Document(vMandatory, vAvailableVersion));
}

void frmApproveUpdate::ShowUpdateAvailable(const QString& vAvailableVersion)
{
    Fill(false, vAvailableVersion);
}

void frmApproveUpdate::ShowUpdateMandatory(const QString& vAvailableVersion)
{
    Fill(true, vAvailableVersion);
}
