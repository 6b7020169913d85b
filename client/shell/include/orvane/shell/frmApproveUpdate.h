#pragma once

#include <QString>

#include "orvane/shell/ModalDialog.h"

class CustomButton;
class RichTextBox;

// The upgrade offer after a sign-in whose answer announced a newer version:
// optional after a success ("Update Later"), mandatory after a failure
// ("Exit"). Shown modal by the sign-in outcome, not on the dialog stack.
class frmApproveUpdate : public ModalDialog {
    Q_OBJECT
public:
    explicit frmApproveUpdate(QWidget* parent = nullptr);

    int FormType() const override { return 0; }
    bool CanBeInterrupted() const override { return false; }

    // `vAvailableVersion` is the engine's AvailableVersion.
    void ShowUpdateAvailable(const QString& vAvailableVersion);
    void ShowUpdateMandatory(const QString& vAvailableVersion);
    // True after "Update Now", false after the other button.
    bool Update() const { return m_Update; }

    // The notice of one mode; the version is escaped like any text.
    static QString Document(bool vMandatory, const QString& vAvailableVersion);

    RichTextBox* ctrlTextBox;
    CustomButton* ctrlUpdateButton;
    CustomButton* ctrlCancelButton;

private:
    void Fill(bool vMandatory, const QString& vAvailableVersion);

    bool m_Update = false;
};
