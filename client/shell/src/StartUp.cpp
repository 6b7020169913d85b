/*
 * Takes the client from start to end: Main creates the engine objects and shows the sign-in
 * window, and OnLogInResult turns the outcome into an update, the main window, a message or the
 * end of the program. OnEngineLeft and OnSessionLost take the main window and the engine objects
 * down and go back to the sign-in. The functions share g_LoginFrm, g_MainFrm, g_Corvex and
 * g_ModalForms, and read a null there as "not present now". The engine has to be released before
 * EndProgramWhenIdle is called, as that does nothing while g_Corvex is set.
 */
#include "orvane/shell/StartUp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include "CommandObjects.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/frmApproveUpdate.h"
#include "orvane/shell/frmLogin.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"

Q_LOGGING_CATEGORY(lcStartUp, "orvane.startup")

StartUpServices& RegisteredStartUpServices()
{
    // Hooks that replace parts of the start-up. Without one, the ring tone, help and program end
    // use the desktop's or Qt's own way, and conferencing is skipped.
    static StartUpServices services;
    return services;
}

namespace {

namespace objects = orvane::commands;

// The dialogs and boxes open while the sign-in outcome is decided; a second
// outcome arriving meanwhile is not acted on.
bool g_Deciding = false;

std::unique_ptr<RingTonePlayer> g_RingTonePlayer;

// Makes the player at first use, so a RingTones hook set after that counts only once
// ResetRingTonePlayer has run. The hook may return null, which is why the callers test the
// pointer.
std::unique_ptr<RingTonePlayer>& Player()
{
    auto& player = g_RingTonePlayer;
    if (!player) {
        const auto& make = RegisteredStartUpServices().RingTones;
        player = make ? make() : MakeDesktopRingTonePlayer();
    }
    return player;
}

// The upgrade offer, shown modal; true for "Update Now".
bool AskForUpdate(bool mandatory)
{
    // Hidden, not unloaded: CloseProgram still needs its close timer, and BuildMainWindow unloads
    // it later.
    if (MainModule::g_LoginFrm) {
        MainModule::g_LoginFrm->hide();
    }
    // Read before the dialog waits, since the engine can leave while it is open.
    const QString version = MainModule::RootObject().Property<QString>("AvailableVersion");
    auto dialog = std::make_unique<frmApproveUpdate>();
    if (mandatory) {
        dialog->ShowUpdateMandatory(version);
    } else {
        dialog->ShowUpdateAvailable(version);
    }
    dialog->ShowModal();
    const bool update = dialog->Update();
    dialog->Unload();
    return update;
}

// Ends the client through the sign-in window's close timer.
void CloseProgram()
{
    // With a sign-in window the end comes later, through its timer. Without one the engine is
    // released here first, or EndProgramWhenIdle would find g_Corvex set and return.
    if (MainModule::g_LoginFrm) {
        MainModule::g_LoginFrm->StartCloseTimer();
        return;
    }
    MainModule::ReleaseEngine();
    MainModule::EndProgramWhenIdle();
}

void StartUpdate()
{
    const bool started = MainModule::RootObject().Call(&corvexapi::ICorvex::StartRenewick);
    if (!started) {
        MainModule::ShowPlainBox(true, QStringLiteral("Failed to start Renewick procedure. Please go to ") +
                                           QLatin1String(MainModule::kDownloadAddress) +
                                           QStringLiteral(" and download latest Orvane version!"));
    }
    // The client closes in either case; after a failed start, once the user has dismissed the box.
    CloseProgram();
}

void StopConferencing()
{
    if (const auto& stop = RegisteredStartUpServices().StopConferencing) {
        stop();
    }
}

void UnloadLogin()
{
    if (MainModule::g_LoginFrm) {
        MainModule::g_LoginFrm->Unload();
    }
    // Cleared at once, because EndProgramWhenIdle and OnEngineLeft take a non-null pointer for a
    // sign-in window that is still there.
    MainModule::g_LoginFrm = nullptr;
}

void BuildMainWindow()
{
    using namespace MainModule;
    const auto root = RootObject();
    const auto home = root.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
    // Set before the main window exists: ReportEngineFailure shows nothing when it finds a main
    // window without a dialog stack.
    g_ModalForms = std::make_unique<clsModalFormContainer>(home);
    InitCommandFlags(root);
    if (const auto& start = RegisteredStartUpServices().StartConferencing) {
        start();
    }
    auto* main = new frmMDIMain(root);
    // Stored straight away, so MainWindow() already finds the window while its forms are being
    // created.
    g_MainFrm = main;
    main->m_BackToNormal = false;
    main->CreateAllForms();
    // Painting is off while the window is shown, filled and coloured, so the steps in between are
    // not seen.
    main->setUpdatesEnabled(false);
    main->show();
    main->RefreshBrowser();
    main->ShowAppropriateForm(sotStatus, 0);
    QPalette white = main->palette();
    white.setColor(QPalette::Window, Qt::white);
    main->setPalette(white);
    main->setUpdatesEnabled(true);
    if (g_LoginFrm) {
        g_LoginFrm->setUpdatesEnabled(false);
    }
    main->RefreshPanels();
    main->ArangeControls(false);
    main->showMaximized();
    main->m_BackToNormal = true;
    if (g_LoginFrm) {
        g_LoginFrm->hide();
        g_LoginFrm->setUpdatesEnabled(true);
    }
    g_HelpFile = root.Property<QString>("HelpFile");
    // Reported to the engine after the window is up and filled, not when its building starts.
    home.SetProperty("UIReady", true);
    const auto status = home.Object<corvexapi::IStatus>(&corvexapi::IHomeConnection::Status);
    const auto communication = status.Object<corvexapi::ICommunicationCenter>(&corvexapi::IStatus::CommunicationCenter);
    if (communication.Property<bool>("Member")) {
        const auto options = root.Object<corvexapi::IOptions>(&corvexapi::ICorvex::Options);
        // A date before 2 January 1900: the book was never fetched.
        if (options.Property<double>("LastAddressBookRefresh") < 3.0) {
            // Fetched here just for a book that has never been loaded; the groups and the inbox
            // below are refreshed at each sign-in of a member.
            objects::RefreshBook<objects::PublicAddressBook>(root, &corvexapi::ICorvex::PublicAddressBook);
        }
        objects::RefreshBook<objects::ContactCenterGroups>(root, &corvexapi::ICorvex::ContactCenterGroups);
        objects::RefreshBook<objects::Inbox>(root, &corvexapi::ICorvex::Inbox);
    }
    UnloadLogin();
}

// The engine-failure report last put on the dialog stack; the next one waits
// until this one has been closed.
std::weak_ptr<ModalDialog> g_FailureReport;

bool FailureReportOpen()
{
    // The weak pointer fails once the box is destroyed. The look into Forms() also covers a box
    // that something still holds after it has left the stack.
    const auto report = g_FailureReport.lock();
    return report && MainModule::g_ModalForms && MainModule::g_ModalForms->Forms().contains(report);
}

// "com.velmora.CorvexAPI.IStatus.LoggedIn at /com/..." -> "IStatus.LoggedIn".
QString RequestName(const QString& what)
{
    QString name = what.section(QLatin1String(" at "), 0, 0);
    // A name without the bus name in front is returned as it is, up to the " at ".
    const QString prefix = QString::fromLatin1(engine::BusName) + QLatin1Char('.');
    if (name.startsWith(prefix)) {
        name.remove(0, prefix.size());
    }
    return name;
}

QString FailureText(const QString& errorName, const QString& what, const QString& message)
{
    // A timeout is reported by the name of the request that went unanswered, and the error's own
    // message is left out.
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        return QStringLiteral("The Orvane engine did not answer in time (") + RequestName(what) + QStringLiteral(").");
    }
    // Without a message the last part of the error name stands in:
    // "org.freedesktop.DBus.Error.AccessDenied" gives "AccessDenied".
    const QString detail = message.trimmed().isEmpty() ? errorName.section(QLatin1Char('.'), -1) : message.trimmed();
    if (errorName.startsWith(QLatin1String(engine::ErrorPrefix))) {
        return QStringLiteral("The Orvane engine refused a request: ") + detail;
    }
    return QStringLiteral("A request to the Orvane engine failed: ") + detail;
}

void ShowLoginWindow()
{
    MainModule::g_LoginFrm = new frmLogin();
    MainModule::g_LoginFrm->ShowLogin();
    MainModule::g_LoginFrm->show();
}

}  // namespace

namespace MainModule {

engine::EngineRef<corvexapi::ICorvex> RootObject()
{
    return g_Corvex != nullptr ? g_Corvex->m_Corvex : engine::EngineRef<corvexapi::ICorvex>();
}

frmMDIMain* MainWindow()
{
    return qobject_cast<frmMDIMain*>(g_MainFrm.data());
}

// Creates just what is missing, so it can run at every sign-in cycle: ReleaseEngine drops g_Corvex
// and g_SecuredOptions but keeps the connection in g_Engine, which is used again.
bool CreateEngineObjects()
{
    if (!g_Engine) {
        g_Engine = std::make_unique<engine::EngineConnection>();
    }
    if (g_Corvex == nullptr) {
        auto corvex = std::make_unique<clsCorvex>(*g_Engine);
        // The half-made object is destroyed on return and g_Corvex stays null, so the next call
        // tries afresh.
        if (!corvex->m_Corvex) {
            return false;
        }
        g_Corvex = corvex.release();
    }
    if (!g_SecuredOptions) {
        g_SecuredOptions =
            g_Engine->CreateInstance<corvexapi::ISecuredOptions>(QStringLiteral("CorvexAPI.SecuredOptions"));
    }
    return static_cast<bool>(g_SecuredOptions);
}

void Main()
{
    g_ExitApplication = false;
    ResetPageSplitTable();
    if (!CreateEngineObjects()) {
        // CreateEngineObjects can fail with g_Corvex already set, when the secured options are
        // what is missing. Left in place, it would keep EndProgramWhenIdle from ending the
        // program.
        ReleaseEngine();
        ShowPlainBox(true, QStringLiteral("Orvane cannot start its engine CorvexAPI. Orvane will close now."));
        EndProgramWhenIdle();
        return;
    }
    InitPageImages();
    g_CurrentPage = -1;
    InitColors();
    ShowLoginWindow();
}

void OnLogInResult(bool vCancelled, bool vSucceeded, const QString& vErrorDescription)
{
    // A cancel is handled ahead of the checks below, so it also works while another outcome is
    // being decided. Engine and window go first, as EndProgramWhenIdle waits for both to be gone.
    if (vCancelled) {
        ReleaseEngine();
        UnloadLogin();
        EndProgramWhenIdle();
        return;
    }
    if (g_Deciding || !g_LoginFrm || g_LoginFrm->IsClosing() || MainWindow() != nullptr || g_Corvex == nullptr) {
        qCWarning(lcStartUp) << "a sign-in outcome arrived with no sign-in waiting for it; ignored";
        return;
    }
    const auto root = RootObject();
    const bool upgrade = root.Property<bool>("IsUpgradeAvailable");
    // The dialogs below run their own event loop, in which a second outcome can arrive. No path
    // may return before the flag is cleared at the end, or later outcomes would all be ignored.
    g_Deciding = true;
    if (vSucceeded) {
        g_SecuredOptions.Reset();
        // Conferencing stays off during the offer and an update; BuildMainWindow starts it again
        // through its hook.
        StopConferencing();
        const bool update = upgrade && AskForUpdate(false);
        if (g_Corvex == nullptr) {
            // The engine left while the offer was open; the sign-in window says so.
        } else if (update) {
            StartUpdate();
        } else {
            BuildMainWindow();
        }
    } else if (upgrade && root.Property<bool>("IsUpgradeMandatory")) {
        // Declining a mandatory upgrade closes the client, and so does an engine that left while
        // the offer was open.
        if (AskForUpdate(true) && g_Corvex != nullptr) {
            StartUpdate();
        } else {
            CloseProgram();
        }
    } else {
        g_LoginFrm->ShowMessage(vErrorDescription, true);
    }
    g_Deciding = false;
}

void ReleaseEngine()
{
    StopConferencing();
    g_SecuredOptions.Reset();
    if (g_Corvex != nullptr) {
        clsCorvex* corvex = g_Corvex;
        // Cleared before Detach, so anything that Detach sets off already finds no engine;
        // OnEngineLeft, for one, returns at once.
        g_Corvex = nullptr;
        corvex->Detach();
        // The object lives on until control is back in the event loop, so a caller that is still
        // inside one of its methods can return.
        corvex->deleteLater();
    }
}

void ShowChangePassword()
{
    if (!g_LoginFrm) {
        qCWarning(lcStartUp) << "the engine asked for a new password with no sign-in window; ignored";
        return;
    }
    g_LoginFrm->ShowChangePassword();
    g_LoginFrm->show();
}

void PlayRingTone(const QString& vFileName)
{
    auto& player = Player();
    // A missing file is silence, as is a computer without sound output.
    if (!player || !player->HasOutputDevice() || !QFileInfo(vFileName).isFile()) {
        return;
    }
    player->Play(vFileName);
}

void StopRingTone()
{
    auto& player = Player();
    if (player && player->HasOutputDevice()) {
        player->Stop();
    }
}

void ResetRingTonePlayer()
{
    // The next use asks the RingTones hook again.
    g_RingTonePlayer.reset();
}

void ShowHelp()
{
    // The path is filled in by BuildMainWindow; before that it is empty and the user gets the box.
    if (g_HelpFile.isEmpty() || !QFileInfo(g_HelpFile).isFile()) {
        ShowPlainBox(false, QStringLiteral("The help file ") + g_HelpFile + QStringLiteral(" cannot be found."));
        return;
    }
    const auto& open = RegisteredStartUpServices().OpenDocument;
    const bool opened = open ? open(g_HelpFile) : QDesktopServices::openUrl(QUrl::fromLocalFile(g_HelpFile));
    if (!opened) {
        ShowPlainBox(false, QStringLiteral("The help file ") + g_HelpFile + QStringLiteral(" cannot be opened."));
    }
}

void ShowPlainBox(bool vError, const QString& vMessage)
{
    // Without an owner: whatever goes while the box waits cannot take it along.
    auto box = std::make_unique<frmMessageBox>();
    if (vError) {
        box->ShowError(vMessage);
    } else {
        box->ShowInfo(vMessage);
    }
    box->m_IsTrulyModal = true;
    box->ShowModal();
    box->Unload();
}

// The main window and the dialog stack go at once, whatever they were doing.
static void CloseMainWindow()
{
    if (frmMDIMain* main = MainWindow()) {
        // Set before Unload, so that ReportEngineFailure and OnSessionLost leave a closing window
        // alone.
        main->m_Terminate = true;
        main->Unload();
        main->deleteLater();
        // deleteLater keeps the window for a while, but from here on MainWindow() returns null,
        // which OnLogInResult needs before it accepts a new sign-in.
        g_MainFrm = nullptr;
    }
    g_ModalForms.reset();
}

void OnEngineLeft()
{
    // ReleaseEngine clears g_Corvex below, so a second notice of the same loss ends here.
    if (g_Corvex == nullptr) {
        return;
    }
    qCWarning(lcStartUp) << "the engine has left; back to the sign-in";
    CloseMainWindow();
    ReleaseEngine();
    // A sign-in window that is already open is kept and just gets the message.
    if (!g_LoginFrm) {
        ShowLoginWindow();
    }
    g_LoginFrm->ShowMessage(QStringLiteral("The connection to the Orvane engine was lost. Please log in again."), true);
    g_LoginFrm->show();
}

void OnCallFailed(const QString& vErrorName, const QString& vWhat, const QString& vMessage)
{
    // Once the engine has left, OnEngineLeft tells the user; a failure that
    // arrives after the engine objects were given back has nobody to tell.
    if (vErrorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") || g_Corvex == nullptr) {
        return;
    }
    ReportEngineFailure(FailureText(vErrorName, vWhat, vMessage));
}

// Tries the main window's dialog stack, then a visible sign-in window, and otherwise just logs.
// True means that a window took the message. While one report is open further ones are logged, so
// a series of failures does not pile up boxes.
bool ReportEngineFailure(const QString& vMessage)
{
    if (frmMDIMain* main = MainWindow()) {
        if (main->m_Terminate || !g_ModalForms || FailureReportOpen()) {
            qCInfo(lcStartUp).noquote() << "engine failure not shown (a report is open or the window closes):"
                                        << vMessage;
            return false;
        }
        // Waits behind a dialog that may not be interrupted, a ringing call.
        g_FailureReport = StackMessageBox(true, vMessage, true);
        // StackMessageBox's own pointer is gone by now, so this is true only if a box was made and
        // the dialog stack holds it.
        return !g_FailureReport.expired();
    }
    if (g_LoginFrm && !g_LoginFrm->IsClosing() && g_LoginFrm->isVisible()) {
        g_LoginFrm->ShowMessage(vMessage, true);
        return true;
    }
    qCInfo(lcStartUp).noquote() << "engine failure not shown (no window to show it):" << vMessage;
    return false;
}

std::shared_ptr<ModalDialog> StackMessageBox(bool vError, const QString& vMessage, bool vWaitForStack)
{
    if (!g_ModalForms) {
        return nullptr;
    }
    auto form = g_ModalForms->CreateModalForm(frmMessageBox::kFormType);
    auto* box = qobject_cast<frmMessageBox*>(form.get());
    // The form is looked up by type number, so the cast confirms that it really is a message box
    // before it is used as one.
    if (box == nullptr) {
        return nullptr;
    }
    box->SetCanBeInterrupted(true);
    if (vError) {
        box->ShowError(vMessage);
    } else {
        box->ShowInfo(vMessage);
    }
    if (vWaitForStack) {
        g_ModalForms->ActivateFormWhenPossible(frmMessageBox::kFormType);
    } else {
        g_ModalForms->ActivateForm(frmMessageBox::kFormType);
    }
    return form;
}

void OnSessionLost(const QString& vErrorDescription)
{
    frmMDIMain* main = MainWindow();
    // A sign-out the user asked for has its own wait, which this event ends.
    if (g_Corvex == nullptr || main == nullptr || main->m_Terminate) {
        return;
    }
    qCWarning(lcStartUp).noquote() << "the engine ended the session:" << vErrorDescription;
    CloseMainWindow();
    // Without this, CreateEngineObjects in Main would keep the old g_Corvex instead of making a
    // new one.
    ReleaseEngine();
    // A new sign-in cycle, as after a sign-out, with the reason on the window.
    Main();
    // Main leaves no sign-in window behind when the engine cannot be created again.
    if (g_LoginFrm) {
        g_LoginFrm->ShowMessage(vErrorDescription.trimmed().isEmpty()
                                    ? QStringLiteral("Your session has ended. Please log in again.")
                                    : vErrorDescription,
                                true);
    }
}

void EndProgramWhenIdle()
{
    // Ends the program only when both windows and the engine object are gone, so a closing path
    // can call this without knowing what else is still open.
    if (g_LoginFrm || MainWindow() != nullptr || g_Corvex != nullptr) {
        return;
    }
    const auto& end = RegisteredStartUpServices().EndProgram;
    if (end) {
        end();
    } else {
        QCoreApplication::quit();
    }
}

}  // namespace MainModule
