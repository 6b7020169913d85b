#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "orvane/engine/EngineConnection.h"

// The engine's root object with its events: each event of the root object
// becomes what the user sees (the sign-in outcome, boxes, refreshed pages).
// One instance per sign-in cycle (MainModule::g_Corvex); events arrive on the
// window thread, one at a time.
class clsCorvex : public QObject {
    Q_OBJECT
public:
    // Activates the engine's Corvex class; m_Corvex stays empty when the engine
    // cannot be reached.
    explicit clsCorvex(engine::EngineConnection& engine, QObject* parent = nullptr);
    ~clsCorvex() override;

    bool LoggedIn() const { return m_LoggedIn; }
    // True while line 1 or line 2 holds a conference that is neither none nor closed.
    bool InConference() const;

    // Stops the events and gives back the root object; the object itself may
    // then be deleted later (it can be on the stack of its own handler).
    void Detach();

    engine::EngineRef<corvexapi::ICorvex> m_Corvex;

private:
    void OnLogIn(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnRefreshPublicAddressBook(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnLogOut(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnChangeAvailableStatus(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnRefreshInbox(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnSendMessage(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnTransferResponse(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnAPIMessage(const QString& vMessage);
    void OnOnlineStatusChanged(bool vSingleUser, const QString& vUserID);
    void OnChangePassword();
    void ChangePasswordResult(bool vSuccess);
    void OnUpdateUserData(bool vIsSuccess);
    // The call events, in clsCorvexCalls.cpp.
    void OnCallUserResponse(bool vSucceeded, const QString& vUserID, const QString& vName, int vErrorCode,
                            const QString& vErrorDescription);
    void OnAcceptCall(int vLine, const QString& vUserID, const QString& vName, const QString& vDescription);
    void OnConferenceStatusChanged(int vLine);
    void OnConferenceWrapupRequest(int vLine);
    // The conference window's events, in clsCorvexCalls.cpp.
    void OnConferenceRosterChanged(int vLine);
    void OnGlimraStart(bool vSucceeded, int vErrorCode, const QString& vErrorDescription);
    void OnGlimraStop();
    void OnGlimraInvite();
    void OnGlimraParamsChanged();

    // A box on the dialog stack, or a plain box while there is no stack.
    void ShowStackedBox(bool vError, const QString& vMessage, bool vWaitForStack);

    std::unique_ptr<corvexapi::_ICorvexEvents> m_Events;
    QMetaObject::Connection m_CallFailed;
    bool m_LoggedIn = false;
};
