#pragma once

#include <QString>

#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/ModalDialog.h"

class CustomButton;

namespace commdialogs {
class TextBox;
}

// Composes an inbox message to a user (dialog type 7; may not be
// interrupted). Send posts it through the engine's inbox and closes; Cancel
// closes and sends nothing.
class frmSendMessage : public ModalDialog, public SendMessageForm {
    Q_OBJECT
    Q_PROPERTY(QString UserID READ UserID WRITE SetUserID)
public:
    explicit frmSendMessage(QWidget* parent = nullptr);

    int FormType() const override { return SendMessageForm::kFormType; }
    bool CanBeInterrupted() const override { return false; }
    void SetRecipient(const QString& vUserID, const QString& vName) override;

    QString UserID() const { return m_UserID; }
    void SetUserID(const QString& vUserID) { m_UserID = vUserID; }

    commdialogs::TextBox* ctrlTo;
    commdialogs::TextBox* ctrlSubject;
    commdialogs::TextBox* ctrlBody;
    CustomButton* ctrlSend;
    CustomButton* ctrlCancel;

private:
    void SendClick();

    QString m_UserID;
};
