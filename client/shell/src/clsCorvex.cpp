/*
 * Turns the engine's events into actions of the client's user interface for one sign-in cycle. The
 * constructor creates the root engine object and its event proxy and connects the proxy's signals
 * to handlers here and, for calls and conferences, in clsCorvexCalls.cpp. Handlers mostly report
 * through MainModule's boxes or refresh the page on show, checking first that the main window and
 * the form exist. Steps that could tear down the session are queued, so that they run after the
 * emitting handler has returned. Detach ends the cycle by cutting the events and giving up the
 * root object.
 */
#include "orvane/shell/clsCorvex.h"

#include <QLoggingCategory>

#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"
#include "orvane/shell/frmStatus.h"

clsCorvex::clsCorvex(engine::EngineConnection& engine, QObject* parent) : QObject(parent)
{
    m_Corvex = engine.CreateCorvex();
    m_Events = engine.Events(m_Corvex);
    // Without an event proxy nothing is connected, and that includes the two engine signals
    // further down. m_CallFailed is then left unassigned and Detach has no proxy to release.
    if (!m_Events) {
        return;
    }
    using Events = corvexapi::_ICorvexEvents;
    auto* events = m_Events.get();
    connect(events, &Events::OnLogIn, this, &clsCorvex::OnLogIn);
    connect(events, &Events::OnRefreshPublicAddressBook, this, &clsCorvex::OnRefreshPublicAddressBook);
    connect(events, &Events::OnLogOut, this, &clsCorvex::OnLogOut);
    connect(events, &Events::OnChangeAvailableStatus, this, &clsCorvex::OnChangeAvailableStatus);
    // OnRefreshContactCenterGroups needs nothing of the client.
    connect(events, &Events::OnRefreshInbox, this, &clsCorvex::OnRefreshInbox);
    connect(events, &Events::OnSendMessage, this, &clsCorvex::OnSendMessage);
    connect(events, &Events::OnTransferResponse, this, &clsCorvex::OnTransferResponse);
    connect(events, &Events::OnAPIMessage, this, &clsCorvex::OnAPIMessage);
    connect(events, &Events::OnOnlineStatusChanged, this, &clsCorvex::OnOnlineStatusChanged);
    connect(events, &Events::OnChangePassword, this, &clsCorvex::OnChangePassword);
    connect(events, &Events::ChangePasswordResult, this, &clsCorvex::ChangePasswordResult);
    connect(events, &Events::OnUpdateUserData, this, &clsCorvex::OnUpdateUserData);
    connect(events, &Events::OnCallUserResponse, this, &clsCorvex::OnCallUserResponse);
    connect(events, &Events::OnAcceptCall, this, &clsCorvex::OnAcceptCall);
    connect(events, &Events::OnConferenceStatusChanged, this, &clsCorvex::OnConferenceStatusChanged);
    connect(events, &Events::OnConferenceWrapupRequest, this, &clsCorvex::OnConferenceWrapupRequest);
    connect(events, &Events::OnConferenceRosterChanged, this, &clsCorvex::OnConferenceRosterChanged);
    connect(events, &Events::OnGlimraStart, this, &clsCorvex::OnGlimraStart);
    connect(events, &Events::OnGlimraStop, this, &clsCorvex::OnGlimraStop);
    connect(events, &Events::OnGlimraInvite, this, &clsCorvex::OnGlimraInvite);
    connect(events, &Events::OnGlimraParamsChanged, this, &clsCorvex::OnGlimraParamsChanged);
    // The engine leaving is handled once the current handler has returned.
    connect(&engine, &engine::EngineConnection::EngineLeft, this, [] { MainModule::OnEngineLeft(); },
            Qt::QueuedConnection);
    // A failed call is reported once the handler that made it has returned,
    // so that the report never runs inside the caller's work.
    m_CallFailed = connect(&engine, &engine::EngineConnection::CallFailed, this,
                           [](const QString& name, const QString& what, const QString& message) {
                               MainModule::OnCallFailed(name, what, message);
                           },
                           Qt::QueuedConnection);
}

clsCorvex::~clsCorvex() = default;

void clsCorvex::Detach()
{
    // Called without arguments, this cuts only what listens to this object's own signals. The
    // engine and the proxy are senders themselves, so their connections need the separate calls
    // that follow.
    disconnect();
    // The next sign-in cycle's object reports the failures from now on.
    QObject::disconnect(m_CallFailed);
    // Releasing the proxy leaves m_Events empty, so a repeated Detach skips this block. Cutting
    // the connections before the deferred deletion keeps further events from reaching this object
    // while the proxy still exists.
    if (m_Events) {
        m_Events->disconnect(this);
        // The proxy may be emitting the event whose handler got here.
        m_Events.release()->deleteLater();
    }
    m_Corvex.Reset();
}

void clsCorvex::OnLogIn(bool vSucceeded, int, const QString& vErrorDescription)
{
    // Set before the result is passed on, so that whatever OnLogInResult leads to already finds
    // the flag true. A failed sign-in leaves the flag as it was.
    if (vSucceeded) {
        m_LoggedIn = true;
    }
    MainModule::OnLogInResult(false, vSucceeded, vErrorDescription);
}

void clsCorvex::OnRefreshPublicAddressBook(bool vSucceeded, int, const QString& vErrorDescription)
{
    if (!vSucceeded) {
        MainModule::ShowPlainBox(true, QStringLiteral("Refresh public address book failed. ") + vErrorDescription);
        return;
    }
    if (frmMDIMain* main = MainModule::MainWindow()) {
        // Departments are reloaded whatever page is open, but the page is shown again only if it
        // displays this data. A user on the department page ends up on the public address book
        // page.
        main->RefreshDepartments();
        if (MainModule::g_CurrentPage == MainModule::sotPublicAddressBook ||
            MainModule::g_CurrentPage == MainModule::sotDepartment) {
            main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
        }
    }
}

void clsCorvex::OnLogOut(bool, int, const QString& vErrorDescription)
{
    // The flag drops at once while the rest waits for the event loop, so code running in between
    // already sees the session as ended. The description is captured by value because the signal's
    // argument may be gone by then, and the queued call is dropped if this object is destroyed
    // first.
    m_LoggedIn = false;
    // Acted on once this handler has returned: the return to the sign-in
    // deletes this object's events.
    QMetaObject::invokeMethod(
        this, [vErrorDescription] { MainModule::OnSessionLost(vErrorDescription); }, Qt::QueuedConnection);
}

void clsCorvex::OnChangeAvailableStatus(bool vSucceeded, int, const QString& vErrorDescription)
{
    if (!vSucceeded) {
        MainModule::ShowPlainBox(true, QStringLiteral("Status change failed. ") + vErrorDescription);
        return;
    }
    frmMDIMain* main = MainModule::MainWindow();
    // Success is announced only on the status page; a change that completes while another page is
    // open passes silently. Failures were reported above on every page.
    if (main == nullptr || MainModule::g_CurrentPage != MainModule::sotStatus) {
        return;
    }
    if (main->m_StatusFrm != nullptr) {
        main->m_StatusFrm->RefreshContent();
    }
    MainModule::ShowPlainBox(false, QStringLiteral("Status is successfully changed"));
}

void clsCorvex::OnRefreshInbox(bool vSucceeded, int, const QString& vErrorDescription)
{
    if (!vSucceeded) {
        MainModule::ShowPlainBox(true, QStringLiteral("Refresh inbox failed. ") + vErrorDescription);
        return;
    }
    // Missed Calls and Call History show the new items at the next page switch.
    frmMDIMain* main = MainModule::MainWindow();
    // The form can exist while another page is current, so both are checked; a refresh that
    // arrives then leaves the list untouched.
    if (main != nullptr && main->m_InboxFrm != nullptr && MainModule::g_CurrentPage == MainModule::sotInbox) {
        main->m_InboxFrm->FillForInbox(m_Corvex);
    }
}

void clsCorvex::OnSendMessage(bool vSucceeded, int, const QString& vErrorDescription)
{
    if (vSucceeded) {
        MainModule::ShowPlainBox(false, QStringLiteral("Message is successfully sent."));
    } else {
        MainModule::ShowPlainBox(true, QStringLiteral("Send message failed. ") + vErrorDescription);
    }
}

void clsCorvex::OnTransferResponse(bool vSucceeded, int, const QString& vErrorDescription)
{
    // Only a failure is reported here; success shows nothing.
    if (!vSucceeded) {
        MainModule::ShowPlainBox(true, QStringLiteral("Call user failed. ") + vErrorDescription);
    }
}

void clsCorvex::OnAPIMessage(const QString& vMessage)
{
    // Stacked over the top dialog when it may be interrupted, else kept until
    // it may: a ringing call or a wrap-up is never closed for a notice.
    ShowStackedBox(false, vMessage, true);
}

void clsCorvex::OnOnlineStatusChanged(bool vSingleUser, const QString& vUserID)
{
    frmMDIMain* main = MainModule::MainWindow();
    // Both pages are served by the same address book form, hence the one call for either.
    if (main != nullptr && main->m_AddressBookFrm != nullptr &&
        (MainModule::g_CurrentPage == MainModule::sotPublicAddressBook ||
         MainModule::g_CurrentPage == MainModule::sotDepartment)) {
        main->m_AddressBookFrm->UpdateOnlineStatus(vSingleUser, vUserID);
    }
}

void clsCorvex::OnChangePassword()
{
    MainModule::ShowChangePassword();
}

void clsCorvex::ChangePasswordResult(bool vSuccess)
{
    // Both outcomes pass false for vWaitForStack, unlike the notices of OnAPIMessage, which ask to
    // be kept until the open dialog may be interrupted.
    if (vSuccess) {
        ShowStackedBox(false, QStringLiteral("Password has been successfully changed."), false);
    } else {
        ShowStackedBox(true,
                       QStringLiteral("Password has not been changed. Please use old password next time to log in."),
                       false);
    }
}

void clsCorvex::OnUpdateUserData(bool vIsSuccess)
{
    // A failed update is dropped without a message, and the roster on show stays as it is.
    if (frmMDIMain* main = MainModule::MainWindow(); vIsSuccess && main != nullptr) {
        main->RefreshCompanyRoster();
    }
}

void clsCorvex::ShowStackedBox(bool vError, const QString& vMessage, bool vWaitForStack)
{
    // With no dialog stack there is nothing to stack on or wait for, so the message goes to a
    // plain box and vWaitForStack has no effect.
    if (!MainModule::g_ModalForms) {
        MainModule::ShowPlainBox(vError, vMessage);
        return;
    }
    MainModule::StackMessageBox(vError, vMessage, vWaitForStack);
}
