/*
 * The login window, which shows one of three faces in the same space: the entry fields, a message
 * board, or the entry of a new password. ShowLogin, ShowMessage and ShowChangePassword switch
 * between them by hiding and showing controls that the constructor made. LogInClick and OKClick
 * write the entries to the shared MainModule::g_SecuredOptions and pass that object's path to the
 * engine. The result of a login does not come back from the call but arrives later through
 * MainModule. Closing runs through a short timer that releases the engine, removes the window and
 * ends the program.
 */
#include "orvane/shell/frmLogin.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "zarno/ui/CustomButton.h"
#include "zarno/ui/OleColor.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/ModalDialog.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"

namespace {

using orvane::Px;

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(Px(left), Px(top), Px(width), Px(345));
    return label;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, int left, int top, bool password)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(Px(left), Px(top), Px(2325), Px(345));
    if (password) {
        box->setEchoMode(QLineEdit::Password);
    }
    return box;
}

}  // namespace

frmLogin::frmLogin(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Welcome to Orvane... please Log In"));
    // CustomizeWindowHint drops the default title bar buttons and only the title is asked for
    // again, so leaving goes through the window's own buttons and keys.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(Px(4890), Px(5640));
    // Centred on the screen it opens on; the user may move it from there.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Needs the fixed size set above, because half of it is subtracted from the middle of the
        // screen.
        move(screen->availableGeometry().center() - rect().center());
    }

    ctrlPicture = new QLabel(QStringLiteral("Orvane"), this);
    ctrlPicture->setObjectName(QStringLiteral("ctrlPicture"));
    ctrlPicture->setGeometry(Px(80), Px(120), Px(4605), Px(2760));
    ctrlPicture->setAlignment(Qt::AlignCenter);
    QFont banner(QStringLiteral("Times New Roman"));
    banner.setPointSize(28);
    banner.setBold(true);
    banner.setItalic(true);
    ctrlPicture->setFont(banner);

    // The indexes do not follow the order on screen: 0 to 2 are user, password and site, 3 is the
    // notice about the change, and 4 and 5 are the captions of the new password. The loops over
    // label numbers rely on this.
    lblLabels[2] = MakeLabel(this, QStringLiteral("Site Name:"), 465, 3015, 1150);
    ctrlSiteName = MakeTextBox(this, "ctrlSiteName", 1650, 2970, false);
    lblLabels[0] = MakeLabel(this, QStringLiteral("User Name:"), 465, 3405, 1150);
    ctrlUserName = MakeTextBox(this, "ctrlUserName", 1650, 3360, false);
    lblLabels[1] = MakeLabel(this, QStringLiteral("Password:"), 465, 3795, 1150);
    ctrlPassword = MakeTextBox(this, "ctrlPassword", 1650, 3750, true);
    ctrlSavePassword = new QCheckBox(QStringLiteral("Save Password"), this);
    ctrlSavePassword->setObjectName(QStringLiteral("ctrlSavePassword"));
    ctrlSavePassword->setGeometry(Px(1680), Px(4200), Px(2325), Px(300));

    ctrlLogIn = ModalDialog::MakeButton(this, "ctrlLogIn", QStringLiteral("Log In"), 480, 4680);
    ctrlCancel = ModalDialog::MakeButton(this, "ctrlCancel", QStringLiteral("Cancel"), 2640, 4680);
    // Lies in the same row as the other two buttons and partly where they are, so it must not be
    // shown together with them.
    ctrlOK = ModalDialog::MakeButton(this, "ctrlOK", QStringLiteral("OK"), 1440, 4680);

    ctrlMsgBoard = new QTextEdit(this);
    ctrlMsgBoard->setObjectName(QStringLiteral("ctrlMsgBoard"));
    ctrlMsgBoard->setGeometry(Px(240), Px(3240), Px(4215), Px(1335));
    ctrlMsgBoard->setReadOnly(true);
    ctrlMsgBoard->setFrameShape(QFrame::NoFrame);
    ctrlMsgBoard->setFocusPolicy(Qt::NoFocus);

    lblLabels[3] = MakeLabel(this, QStringLiteral("Administrator requested you to change password."), 240, 3000, 4215);
    lblLabels[3]->setObjectName(QStringLiteral("lblChangePassword"));
    lblLabels[3]->setAlignment(Qt::AlignCenter);
    lblLabels[3]->setWordWrap(true);
    QFont bold = lblLabels[3]->font();
    bold.setBold(true);
    lblLabels[3]->setFont(bold);
    lblLabels[4] = MakeLabel(this, QStringLiteral("New Password:"), 425, 3405, 1400);
    ctrlNewPassword = MakeTextBox(this, "ctrlNewPassword", 1850, 3360, true);
    lblLabels[5] = MakeLabel(this, QStringLiteral("Confirm Password:"), 425, 3795, 1400);
    ctrlConfirmPassword = MakeTextBox(this, "ctrlConfirmPassword", 1850, 3750, true);
    // Needs the bold font and all four controls of the two rows, so it runs after they are set up.
    FitChangePasswordFace();

    ctrlCloseAppTimer = new QTimer(this);
    ctrlCloseAppTimer->setObjectName(QStringLiteral("ctrlCloseAppTimer"));

    // Form_Load: the dialog colour everywhere, the board and the change entry hidden.
    const QColor colour = RgbToQColor(MainModule::g_ColorDialog);
    QPalette own = palette();
    own.setColor(QPalette::Window, colour);
    setPalette(own);
    setAutoFillBackground(true);
    // Reaches only the children that exist by now. A control created after this loop would get
    // neither the dialog colour nor the key handling.
    for (QWidget* child : findChildren<QWidget*>()) {
        QPalette p = child->palette();
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Window, colour);
        child->setPalette(p);
        // Keyboard preview: the window sees every key first.
        child->installEventFilter(this);
    }
    for (auto* button : {ctrlLogIn, ctrlCancel, ctrlOK}) {
        button->SetBackColor(MainModule::g_ColorDialog);
    }
    // The window filters its own events too, for keys that arrive while no child has the focus.
    installEventFilter(this);
    for (int label : {3, 4, 5}) {
        lblLabels[label]->hide();
    }
    ctrlNewPassword->hide();
    ctrlConfirmPassword->hide();
    ctrlMsgBoard->hide();
    ctrlOK->hide();

    connect(ctrlLogIn, &CustomButton::Click, this, &frmLogin::LogInClick);
    connect(ctrlCancel, &CustomButton::Click, this, &frmLogin::CancelClick);
    connect(ctrlOK, &CustomButton::Click, this, &frmLogin::OKClick);
    // clicked is sent for the user's clicks only, so the setChecked call in ShowLogin does not
    // write the option back.
    connect(ctrlSavePassword, &QCheckBox::clicked, this, &frmLogin::SavePasswordClick);
    connect(ctrlPassword, &QLineEdit::textChanged, this, &frmLogin::PasswordChanged);
    connect(ctrlCloseAppTimer, &QTimer::timeout, this, &frmLogin::CloseAppTimerTick);
}

frmLogin::~frmLogin() = default;

void frmLogin::FitChangePasswordFace()
{
    // The notice wraps to the lines its bold font needs and ends just above
    // the first entry row.
    QLabel* notice = lblLabels[3];
    const int noticeHeight = notice->heightForWidth(notice->width());
    if (noticeHeight > notice->height()) {
        // Grows upwards: with the first caption at 227, a needed height of 40 and a gap of 3, the
        // notice starts at 184 and fills the rows up to the gap.
        notice->setGeometry(notice->x(), lblLabels[4]->y() - noticeHeight - Px(45), notice->width(), noticeHeight);
    }
    // The captions get the width their text needs; the boxes start after the
    // longer one and keep their width.
    int captionsEnd = 0;
    for (QLabel* caption : {lblLabels[4], lblLabels[5]}) {
        caption->resize(std::max(caption->width(), caption->sizeHint().width()), caption->height());
        captionsEnd = std::max(captionsEnd, caption->geometry().right());
    }
    for (QLineEdit* box : {ctrlNewPassword, ctrlConfirmPassword}) {
        // The same limit is applied to both boxes, so they stay aligned. They only ever move to
        // the right.
        box->move(std::max(box->x(), captionsEnd + Px(60)), box->y());
    }
}

void frmLogin::SetEntryVisible(bool visible)
{
    for (int label : {0, 1, 2}) {
        lblLabels[label]->setVisible(visible);
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{ctrlSiteName, ctrlUserName, ctrlPassword, ctrlLogIn,
                                                            ctrlCancel, ctrlSavePassword}) {
        widget->setVisible(visible);
    }
}

void frmLogin::ShowLogin()
{
    SetEntryVisible(true);
    const auto& options = MainModule::g_SecuredOptions;
    // Without engine options, or with password storing switched off, the fields keep what they
    // contain.
    if (options && options.Property<bool>("StorePassword")) {
        ctrlSiteName->setText(options.Property<QString>("Site"));
        ctrlUserName->setText(options.Property<QString>("UserName"));
        ctrlSavePassword->setChecked(true);
        m_Filling = true;
        // The stored password is not read into the window; a placeholder stands in for it. setText
        // sends textChanged at once, so PasswordChanged runs between the two flag changes and does
        // not take this for typing.
        ctrlPassword->setText(kPlaceholder);
        m_Filling = false;
        m_UseStoredPassword = true;
    }
    ctrlLogIn->SetEnabled(ctrlPassword->text().size() > 5);
    ctrlMsgBoard->hide();
    ctrlOK->hide();
    update();
}

// All other controls are hidden first, whichever face was showing. Without the OK button the text
// simply stays until another face is chosen.
void frmLogin::ShowMessage(const QString& vMessage, bool vShowOKButton)
{
    SetEntryVisible(false);
    for (QLabel* label : lblLabels) {
        label->hide();
    }
    ctrlNewPassword->hide();
    ctrlConfirmPassword->hide();
    m_Message = vMessage;
    ctrlMsgBoard->setPlainText(vMessage);
    // The alignment applies to the selected paragraphs, so everything is selected first. Moving
    // the cursor to the start then removes the selection again.
    ctrlMsgBoard->selectAll();
    ctrlMsgBoard->setAlignment(Qt::AlignCenter);
    ctrlMsgBoard->moveCursor(QTextCursor::Start);
    ctrlMsgBoard->show();
    ctrlOK->setVisible(vShowOKButton);
    update();
}

void frmLogin::ShowChangePassword()
{
    m_ChangePasswordMode = true;
    // Marks the next OK as the one that submits the entries; OKClick clears it.
    m_ChangePasswordPending = true;
    SetEntryVisible(false);
    ctrlMsgBoard->hide();
    for (int label : {3, 4, 5}) {
        lblLabels[label]->show();
    }
    ctrlNewPassword->show();
    ctrlConfirmPassword->show();
    ctrlOK->show();
    ctrlNewPassword->setFocus();
}

void frmLogin::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Form_Activate.
    if (ctrlSiteName->isVisible()) {
        ctrlSiteName->setFocus();
    }
    // The same limit as in PasswordChanged: five characters leave Log In disabled, six enable it.
    if (ctrlPassword->text().size() < 6) {
        ctrlLogIn->SetEnabled(false);
    }
}

void frmLogin::PasswordChanged()
{
    if (!m_Filling) {
        // The first edit by the user ends the use of the stored password, and LogInClick then
        // sends the text of the box.
        m_UseStoredPassword = false;
    }
    ctrlLogIn->SetEnabled(ctrlPassword->text().size() > 5);
}

void frmLogin::SavePasswordClick()
{
    MainModule::g_SecuredOptions.SetProperty("StorePassword", ctrlSavePassword->isChecked());
}

void frmLogin::LogInClick()
{
    // Comes before any access to the options. On failure nothing has been written, and OK on the
    // message leads back to the entry fields.
    if (!MainModule::CreateEngineObjects()) {
        ShowMessage(QStringLiteral("Orvane cannot reach its engine. Please try again later."), true);
        return;
    }
    const auto& options = MainModule::g_SecuredOptions;
    // With the stored password in use, the box holds only the placeholder, which must not be sent
    // as a password.
    if (!m_UseStoredPassword) {
        options.Invoke(&corvexapi::ISecuredOptions::UsePassword, ctrlPassword->text());
    }
    const QString site = ctrlSiteName->text();
    options.SetProperty("Site", site);
    options.SetProperty("UserName", ctrlUserName->text());
    ShowMessage(QStringLiteral("Connecting to site ") + site + QStringLiteral("...\r\nPlease wait..."), false);
    const auto home = MainModule::RootObject().Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
    // The answer carries nothing: the outcome arrives as OnLogIn.
    home.TryCall(&corvexapi::IHomeConnection::LogIn, QDBusObjectPath(options.Path()));
}

void frmLogin::CancelClick()
{
    MainModule::OnLogInResult(true, false, QString());
}

// OK has three meanings. Outside the password change it returns to the entry fields. During the
// change it submits the new password if the entry is pending, and otherwise dismisses an error
// message and shows the entry again.
void frmLogin::OKClick()
{
    if (!m_ChangePasswordMode) {
        ShowLogin();
        return;
    }
    if (!m_ChangePasswordPending) {
        ShowChangePassword();
        return;
    }
    // Cleared before the check, so that OK on one of the error messages below leads back to the
    // entry instead of submitting again.
    m_ChangePasswordPending = false;
    const auto& options = MainModule::g_SecuredOptions;
    options.Invoke(&corvexapi::ISecuredOptions::NewPassword, ctrlNewPassword->text());
    options.Invoke(&corvexapi::ISecuredOptions::ConfirmedPassword, ctrlConfirmPassword->text());
    // Takes no arguments: it checks the two passwords set on the options just before, so those
    // calls must come first.
    const auto verified = options.TryCall(&corvexapi::ISecuredOptions::VerifyNewPassword);
    if (!verified) {
        ShowMessage(QStringLiteral("The new password could not be checked. Please try again."), true);
        return;
    }
    // VerifyNewPassword answers the message first and the code second.
    const int code = verified->argumentAt<1>();
    // Zero means accepted. With any other code the engine's own message is shown and the change is
    // not requested.
    if (code != 0) {
        ShowMessage(verified->argumentAt<0>(), true);
        return;
    }
    const auto home = MainModule::RootObject().Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
    home.Invoke(&corvexapi::IHomeConnection::ChangePassword, QDBusObjectPath(options.Path()));
}

// Puts the closing off to the event loop, so the caller can return before the window is taken
// down. IsClosing is true from here until the tick.
void frmLogin::StartCloseTimer()
{
    ctrlCloseAppTimer->setInterval(10);
    ctrlCloseAppTimer->start();
}

bool frmLogin::IsClosing() const
{
    return ctrlCloseAppTimer->isActive();
}

void frmLogin::CloseAppTimerTick()
{
    // The timer repeats by default, so it is stopped first to let the closing run once.
    ctrlCloseAppTimer->stop();
    ctrlCloseAppTimer->setInterval(0);
    MainModule::ReleaseEngine();
    Unload();
    MainModule::EndProgramWhenIdle();
}

// The global pointer is cleared only if it still refers to this window. Deletion waits for the
// event loop, so the timer handler that called this can finish.
void frmLogin::Unload()
{
    hide();
    if (MainModule::g_LoginFrm == this) {
        MainModule::g_LoginFrm = nullptr;
    }
    deleteLater();
}

void frmLogin::ClearButtonFocus()
{
    for (auto* button : {ctrlLogIn, ctrlCancel, ctrlOK}) {
        button->SetFocusManual(false);
    }
}

// Handles Enter and Escape for the window and all its children. Other keys go on to the control
// that has the focus.
bool frmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched) != nullptr) {
        ClearButtonFocus();
    }
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    // isHidden tells whether the button itself was hidden, whereas isVisible would also be false
    // while the window is not shown.
    const bool entry = !ctrlLogIn->isHidden();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!entry) {
            OKClick();
        } else if (ctrlLogIn->Enabled()) {
            LogInClick();
        }
        // The key is consumed even when Log In is disabled, so Enter cannot get round the length
        // limit through the focused control.
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (entry) {
            CancelClick();
        } else {
            // Off the entry fields there is nothing to cancel, so Escape does the same as Enter.
            OKClick();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
