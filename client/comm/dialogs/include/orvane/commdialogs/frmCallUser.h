#pragma once

#include <QString>

#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/ModalDialog.h"

class CustomButton;

namespace commdialogs {
class TextBox;
}

// Asks for a description and calls a user (dialog type 2; may not be
// interrupted). Call closes the dialog, refuses a call to oneself with an
// error box, else shows the wait dialog and asks the engine to call.
class frmCallUser : public ModalDialog, public CallUserForm {
    Q_OBJECT
    Q_PROPERTY(QString UserID READ UserID WRITE SetUserID)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
public:
    explicit frmCallUser(QWidget* parent = nullptr);

    int FormType() const override { return CallUserForm::kFormType; }
    bool CanBeInterrupted() const override { return false; }
    void SetCallee(const QString& vUserID, const QString& vName) override;

    QString UserID() const { return m_UserID; }
    void SetUserID(const QString& vUserID) { m_UserID = vUserID; }
    QString UserName() const { return m_UserName; }
    void SetUserName(const QString& vUserName) { m_UserName = vUserName; }

    commdialogs::TextBox* ctrlUser;
    commdialogs::TextBox* ctrlBody;
    CustomButton* ctrlCall;
    CustomButton* ctrlCancel;

private:
    void CallClick();

    QString m_UserID;
    QString m_UserName;
};
