#pragma once

#include <QString>

#include "orvane/shell/ModalDialog.h"

class CustomButton;
class RichTextBox;

// The client's message window: a rich-text notice over up to three buttons
// (Yes, OK, No). On the dialog stack (dialog type 3, made by CreateModalForm)
// OK closes it through the stack, which unloads it; shown truly modal by its
// opener, OK, Yes and No only hide it and the opener reads m_IsAnswerYes and
// unloads it.
class frmMessageBox : public ModalDialog {
    Q_OBJECT
    Q_PROPERTY(bool CanBeInterrupted READ CanBeInterrupted WRITE SetCanBeInterrupted)
public:
    static constexpr int kFormType = 3;

    explicit frmMessageBox(QWidget* parent = nullptr);

    int FormType() const override { return kFormType; }
    bool CanBeInterrupted() const override { return m_CanBeInterrupted; }
    void SetCanBeInterrupted(bool vCanBeInterrupted) { m_CanBeInterrupted = vCanBeInterrupted; }

    // Each fills the box without showing it; the opener shows it.
    void ShowInfo(const QString& vMessage);
    void ShowError(const QString& vMessage);
    void ShowYesNo(const QString& vTitle, const QString& vMessage);
    void ShowNoButtons(const QString& vTitle, const QString& vMessage);
    // Has no caller; changes nothing.
    void ShowWarning(const QString& vMessage);

    // True: OK hides the box (its opener showed it modally); false: OK closes
    // the top of the dialog stack.
    bool m_IsTrulyModal = true;
    bool m_IsAnswerYes = false;

    RichTextBox* ctrlTextBox;
    CustomButton* ctrlYesButton;
    CustomButton* ctrlOKButton;
    CustomButton* ctrlNoButton;

protected:
    void showEvent(QShowEvent* event) override;
    void OnLoad() override;

private:
    void Fill(bool ok, bool yesNo, const QString& document);
    void OKClick();

    bool m_CanBeInterrupted = false;
};
