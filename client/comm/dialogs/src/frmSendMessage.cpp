/*
 * Sends a written message to one user through the inbox. SetRecipient supplies the user before
 * Send is pressed; SendClick trims both fields, passes them on and closes the dialog. Cancel
 * closes it without a request to the inbox.
 */
#include "orvane/commdialogs/frmSendMessage.h"

#include "DialogFrame.h"
#include "orvane/commdialogs/TextBox.h"
#include "zarno/ui/CustomButton.h"

using commdialogs::TextBox;

frmSendMessage::frmSendMessage(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmSendMessage"));
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    commdialogs::SetDesignSize(*this, 8805, 3345);
    ctrlTo = new TextBox(this, "ctrlTo", QRect(120, 0, 8295, 375), TextBox::TimesNewRoman(14.25, true, true), false);
    commdialogs::BuildMessageFields(*this, 600, QStringLiteral("Message:"), ctrlSubject, ctrlBody);
    ctrlSend = MakeButton(this, "ctrlSend", QStringLiteral("Send"), 960, 2400);
    ctrlCancel = MakeButton(this, "ctrlCancel", QStringLiteral("Cancel"), 2880, 2400);
    connect(ctrlSend, &CustomButton::Click, this, &frmSendMessage::SendClick);
    connect(ctrlCancel, &CustomButton::Click, this, [this] { commdialogs::CloseThroughStack(this); });
    commdialogs::ApplyFrameColors(*this);
}

void frmSendMessage::SetRecipient(const QString& vUserID, const QString& vName)
{
    ctrlTo->SetText(vName);
    // The message is addressed by this id; the name above is only shown.
    m_UserID = vUserID;
}

void frmSendMessage::SendClick()
{
    // Nothing here refuses an empty field: a subject or body left empty is sent that way, and the
    // dialog closes as usual.
    const QString subject = commdialogs::TrimBlanks(ctrlSubject->Text());
    const QString body = commdialogs::TrimBlanks(ctrlBody->Text());
    commdialogs::Inbox().Invoke(&corvexapi::IInbox::SendMessage, m_UserID, subject, body);
    commdialogs::CloseThroughStack(this);
}
