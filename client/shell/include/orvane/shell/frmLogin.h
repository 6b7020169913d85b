#pragma once

#include <QString>
#include <QWidget>

#include <array>

class CustomButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QTimer;

// The sign-in window: site, user name and password, a message board for the
// progress and failure texts, and the entry of a new password that the engine
// can demand during sign-in. It has three faces: the sign-in entry
// (ShowLogin), the message board (ShowMessage) and the change-password entry
// (ShowChangePassword). Enter and Escape act on the buttons of the face shown.
class frmLogin : public QWidget {
    Q_OBJECT
public:
    // What the password box holds for a stored password.
    static inline const QString kPlaceholder = QStringLiteral("        ");

    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;

    void ShowLogin();
    void ShowMessage(const QString& vMessage, bool vShowOKButton);
    void ShowChangePassword();
    // Ends the program through the close timer, 10 ms from now.
    void StartCloseTimer();
    // True once the close timer runs: the program is ending.
    bool IsClosing() const;
    // Hides the window and deletes it later.
    void Unload();

    // The text last put on the message board.
    QString MessageText() const { return m_Message; }

    bool m_UseStoredPassword = false;
    bool m_ChangePasswordMode = false;
    bool m_ChangePasswordPending = false;

    QLabel* ctrlPicture;
    // 0 "User Name:", 1 "Password:", 2 "Site Name:", 3 the change request,
    // 4 "New Password:", 5 "Confirm Password:".
    std::array<QLabel*, 6> lblLabels{};
    QLineEdit* ctrlSiteName;
    QLineEdit* ctrlUserName;
    QLineEdit* ctrlPassword;
    QLineEdit* ctrlNewPassword;
    QLineEdit* ctrlConfirmPassword;
    QCheckBox* ctrlSavePassword;
    CustomButton* ctrlLogIn;
    CustomButton* ctrlCancel;
    CustomButton* ctrlOK;
    QTextEdit* ctrlMsgBoard;
    QTimer* ctrlCloseAppTimer;

    // The button handlers, as the keys and the buttons run them.
    void LogInClick();
    void CancelClick();
    void OKClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PasswordChanged();
    void SavePasswordClick();
    void CloseAppTimerTick();
    void ClearButtonFocus();
    void SetEntryVisible(bool visible);
    // Sizes the change-password face's texts from their fonts.
    void FitChangePasswordFace();

    QString m_Message;
    // True while the window itself fills the password box.
    bool m_Filling = false;
};
