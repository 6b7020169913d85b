#include "orvane/frmMessageBox.h"

#include <QFont>

#include "controls/CustomButton.h"
#include "controls/RichTextBox.h"
#include "orvane/MainModule.h"
#include "orvane/NoticeDocument.h"
#include "orvane/Twips.h"

namespace {

using orvane::Px;

CustomButton* DialogButton(QWidget* parent, const char* name, const QString& caption, int left)
{
    auto* button = new CustomButton(parent);
    button->setObjectName(QLatin1String(name));
    button->SetCaption(caption);
    button->SetStyle(CustomButton::kStyleNoEdge | CustomButton::kStyleNoFocusRect);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    button->SetFont(font);
    button->SetImageOffset(0);
    button->SetBorderOffset(0);
    button->SetHAlign(1);
    button->SetTextLeftOffset(-4);
    button->SetTextTopOffset(-4);
    button->setGeometry(Px(left), Px(3360), Px(1815), Px(495));
    return button;
}

}  // namespace

frmMessageBox::frmMessageBox(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmMessageBox"));
    setWindowTitle(QStringLiteral("Message Box"));
    setFixedSize(Px(4830), Px(3360 + 495 + 135));

    ctrlTextBox = new RichTextBox(this);
    ctrlTextBox->setObjectName(QStringLiteral("ctrlTextBox"));
    ctrlTextBox->setGeometry(0, 0, Px(4815), Px(3135));
    ctrlTextBox->setFrameShape(QFrame::NoFrame);
    ctrlYesButton = DialogButton(this, "ctrlYesButton", QStringLiteral("Yes"), 360);
    ctrlOKButton = DialogButton(this, "ctrlOKButton", QStringLiteral("OK"), 1320);
    ctrlNoButton = DialogButton(this, "ctrlNoButton", QStringLiteral("No"), 2400);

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
