#pragma once

#include <QString>

#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/ModalDialog.h"

class CustomButton;

namespace commdialogs {
class TextBox;
}

// Lets the caller leave a missed-call message after a call did not reach the
// user (dialog type 4; may not be interrupted). Send and Cancel close the
// dialog and then tell the engine, with the send flag set or cleared.
class frmMissedCallMessage : public ModalDialog, public MissedCallForm {
    Q_OBJECT
    Q_PROPERTY(QString UserID READ UserID WRITE SetUserID)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(int MessageType READ MessageType WRITE SetMessageType)
public:
    explicit frmMissedCallMessage(QWidget* parent = nullptr);

    int FormType() const override { return MissedCallForm::kFormType; }
    bool CanBeInterrupted() const override { return false; }
    void SetMissedCall(const QString& vUserID, const QString& vName, const QString& vUserMessage,
                       int vMessageType) override;

    QString UserID() const { return m_UserID; }
    void SetUserID(const QString& vUserID) { m_UserID = vUserID; }
    QString UserName() const { return m_UserName; }
    void SetUserName(const QString& vUserName) { m_UserName = vUserName; }
    int MessageType() const { return m_MessageType; }
    void SetMessageType(int vMessageType) { m_MessageType = vMessageType; }

    commdialogs::TextBox* ctrlUser;
    commdialogs::TextBox* ctrlUserMessage;
    commdialogs::TextBox* ctrlSubject;
    commdialogs::TextBox* ctrlBody;
    CustomButton* ctrlSend;
    CustomButton* ctrlCancel;

private:
    void Finish(bool vSend);

    QString m_UserID;
    QString m_UserName;
    int m_MessageType = 0;
};
