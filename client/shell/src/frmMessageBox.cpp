/*
 * Shows a text with an OK button, with Yes and No, or with no button at all. The Show methods turn
 * the text into a document and pass it to Fill with the choice of buttons; they do not bring the
 * box up, which is left to the caller. Yes and No leave the answer in m_IsAnswerYes and hide the
 * box, so the caller reads it afterwards.
 */
#include "orvane/shell/frmMessageBox.h"

#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/Twips.h"

using orvane::Px;

frmMessageBox::frmMessageBox(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmMessageBox"));
    setWindowTitle(QStringLiteral("Message Box"));
    setFixedSize(Px(4830), Px(3360 + 495 + 135));

    ctrlTextBox = new RichTextBox(this);
    ctrlTextBox->setObjectName(QStringLiteral("ctrlTextBox"));
    ctrlTextBox->setGeometry(0, 0, Px(4815), Px(3135));
    ctrlTextBox->setFrameShape(QFrame::NoFrame);
    ctrlYesButton = MakeButton(this, "ctrlYesButton", QStringLiteral("Yes"), 360, 3360);
    ctrlOKButton = MakeButton(this, "ctrlOKButton", QStringLiteral("OK"), 1320, 3360);
    ctrlNoButton = MakeButton(this, "ctrlNoButton", QStringLiteral("No"), 2400, 3360);

    connect(ctrlOKButton, &CustomButton::Click, this, &frmMessageBox::OKClick);
    connect(ctrlYesButton, &CustomButton::Click, this, [this] {
        m_IsAnswerYes = true;
        hide();
    });
    connect(ctrlNoButton, &CustomButton::Click, this, [this] {
        m_IsAnswerYes = false;
        hide();
    });
    OnLoad();
}

void frmMessageBox::OnLoad()
{
    ApplyDialogColors();
}

// A box run on its own is not on the stack, and closing the stack's top form would then take away
// some other dialog; such a box is only hidden.
void frmMessageBox::OKClick()
{
    if (m_IsTrulyModal || !MainModule::g_ModalForms) {
        hide();
        return;
    }
    MainModule::g_ModalForms->CloseTopForm();
}

void frmMessageBox::showEvent(QShowEvent* event)
{
    ModalDialog::showEvent(event);
    // isHidden reports what Fill chose for the button, whether or not its parent is already on
    // screen. With no buttons the focus is left alone.
    if (!ctrlOKButton->isHidden()) {
        ctrlOKButton->setFocus();
    } else if (!ctrlYesButton->isHidden()) {
        ctrlYesButton->setFocus();
    }
}

void frmMessageBox::Fill(bool ok, bool yesNo, const QString& document)
{
    ctrlTextBox->SetTextRTF(QString());
    ctrlOKButton->setVisible(ok);
    ctrlYesButton->setVisible(yesNo);
    ctrlNoButton->setVisible(yesNo);
    ctrlTextBox->SetTextRTF(document);
}

void frmMessageBox::ShowInfo(const QString& vMessage)
{
    Fill(true, false, NoticeDocument::Information(vMessage));
}

void frmMessageBox::ShowError(const QString& vMessage)
{
    Fill(true, false, NoticeDocument::Error(vMessage));
}

void frmMessageBox::ShowYesNo(const QString& vTitle, const QString& vMessage)
{
    Fill(false, true, NoticeDocument::Titled(vTitle, vMessage));
}

void frmMessageBox::ShowNoButtons(const QString& vTitle, const QString& vMessage)
{
    Fill(false, false, NoticeDocument::Titled(vTitle, vMessage));
}

void frmMessageBox::ShowWarning(const QString&)
{
}
