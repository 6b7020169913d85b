#pragma once

#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/ModalDialog.h"

class CustomButton;

namespace commdialogs {
class TextBox;
}

// Asks for the wrap-up of a communication-center conference that ended
// (dialog type 10; may be interrupted). Send and Cancel both report the
// wrap-up for ActiveLine, with the send flag and the texts as typed, then close.
class frmWrapupConferencePBX : public ModalDialog, public WrapupForm {
    Q_OBJECT
    Q_PROPERTY(int ActiveLine READ ActiveLine WRITE SetActiveLine)
public:
    explicit frmWrapupConferencePBX(QWidget* parent = nullptr);

    int FormType() const override { return WrapupForm::kFormType; }
    bool CanBeInterrupted() const override { return true; }
    void SetWrapup(int vLine, const QString& vText) override;

    int ActiveLine() const { return m_ActiveLine; }
    void SetActiveLine(int vLine) { m_ActiveLine = vLine; }

    commdialogs::TextBox* ctrlText;
    commdialogs::TextBox* ctrlSubject;
    commdialogs::TextBox* ctrlBody;
    CustomButton* ctrlSend;
    CustomButton* ctrlCancel;

private:
    void Finish(bool vSend);

    int m_ActiveLine = 0;
};
