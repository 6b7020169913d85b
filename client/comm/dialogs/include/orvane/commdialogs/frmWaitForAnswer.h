#pragma once

#include <QString>

#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/ModalDialog.h"

class CustomButton;
class RichTextBox;

// Shows that an outgoing call rings at the other end (dialog type 9; may be
// interrupted). Cancel closes it and hangs up the line of that call.
class frmWaitForAnswer : public ModalDialog {
    Q_OBJECT
public:
    explicit frmWaitForAnswer(QWidget* parent = nullptr);

    int FormType() const override { return kWaitForAnswerFormType; }
    bool CanBeInterrupted() const override { return true; }

    // The notice: the heading over the text, centred, bold and italic.
    void ShowMessage(const QString& vTitle, const QString& vMessage);

    // The line of the outgoing call: the line whose open conference has the
    // caller's role; while none has, the first line without an open
    // conference; 0 when both lines hold other open conferences.
    static int LineOfOwnCall();

    RichTextBox* ctrlTextBox;
    CustomButton* ctrlCancelButton;

private:
    void CancelClick();
};
