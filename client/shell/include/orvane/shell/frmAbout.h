#pragma once

#include <QString>

#include <functional>

#include "orvane/shell/ModalDialog.h"

class CustomButton;
class QLabel;

namespace platform::registry {
class Store;
}

// The About dialog: the product picture, the rights line and the engine's
// version, with a button that starts the desktop's system-information tool.
// Opened by the main window's About menu on the dialog stack (type 11); it may
// be interrupted, so calls and engine messages can be stacked over it.
class frmAbout : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kFormType = 11;

    explicit frmAbout(QWidget* parent = nullptr);

    int FormType() const override { return kFormType; }
    bool CanBeInterrupted() const override { return true; }

    // Starts the tool named by the registry, or says it cannot be started.
    void StartSysInfo();

    // Reads one text value; false, with an empty text, when the key or the
    // value is missing, is not a text, or is longer than 1024 characters. The
    // store is only read.
    static bool GetKeyValue(platform::registry::Store& store, const QString& KeyName, const QString& SubKeyRef,
                            QString& KeyVal);

    // Where the tool's name is read; the user's registry store unless a test
    // names another.
    platform::registry::Store* m_Registry;
    // Starts a program with no arguments; false when it could not be started.
    std::function<bool(const QString& program)> m_StartProgram;

    static constexpr char kUnavailable[] = "System Information Is Unavailable At This Time";

    QLabel* ctrlPicture;
    QLabel* lblDisclaimer;
    QLabel* lblVersion;
    CustomButton* ctrlOKButton;
    CustomButton* ctrlSystemInfoButton;

protected:
    void OnLoad() override;
};
