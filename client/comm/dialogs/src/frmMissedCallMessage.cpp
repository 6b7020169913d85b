/*
 * Lets the user answer a missed call with a subject and a body. SetMissedCall shows the caller and
 * keeps the id, name and message type. Both buttons end in Finish, which closes the dialog and
 * passes these values to the conference manager, so Cancel is reported to the engine too, with the
 * flag set to false.
 */
#include "orvane/commdialogs/frmMissedCallMessage.h"

#include "DialogFrame.h"
#include "orvane/commdialogs/TextBox.h"
#include "zarno/ui/CustomButton.h"

using commdialogs::TextBox;

frmMissedCallMessage::frmMissedCallMessage(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmMissedCallMessage"));
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    commdialogs::SetDesignSize(*this, 8805, 3960);
    ctrlUser = new TextBox(this, "ctrlUser", QRect(120, 0, 8295, 375), TextBox::TimesNewRoman(14.25, true, true), false);
    ctrlUserMessage =
        new TextBox(this, "ctrlUserMessage", QRect(120, 480, 8295, 615), TextBox::TimesNewRoman(12, false, true), false);
    ctrlUserMessage->setReadOnly(true);
    commdialogs::BuildMessageFields(*this, 1200, QStringLiteral("Message:"), ctrlSubject, ctrlBody);
    ctrlSend = MakeButton(this, "ctrlSend", QStringLiteral("Send"), 960, 3000);
    ctrlCancel = MakeButton(this, "ctrlCancel", QStringLiteral("Cancel"), 2880, 3000);
    connect(ctrlSend, &CustomButton::Click, this, [this] { Finish(true); });
    connect(ctrlCancel, &CustomButton::Click, this, [this] { Finish(false); });
    commdialogs::ApplyFrameColors(*this);
}

void frmMissedCallMessage::SetMissedCall(const QString& vUserID, const QString& vName, const QString& vUserMessage,
                                         int vMessageType)
{
    ctrlUser->SetText(vName);
    ctrlUserMessage->SetText(vUserMessage);
    m_UserName = vName;
    m_UserID = vUserID;
    // Kept as received and handed back unchanged by Finish; nothing here interprets it.
    m_MessageType = vMessageType;
}

void frmMissedCallMessage::Finish(bool vSend)
{
    const QString subject = commdialogs::TrimBlanks(ctrlSubject->Text());
    const QString body = commdialogs::TrimBlanks(ctrlBody->Text());
    // The dialog may be gone once the engine has been asked anything.
    const QString userId = m_UserID;
    const QString userName = m_UserName;
    const int messageType = m_MessageType;
    // From here on only the local copies may be used, because the close may take the dialog and
    // its text boxes with it. A member read in the call below would break that rule.
    commdialogs::CloseThroughStack(this);
    commdialogs::ConferenceManager().Invoke(&corvexapi::IConferenceManager::SendMissedCallMessage, vSend, userId,
                                            userName, messageType, subject, body);
}
