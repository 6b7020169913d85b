/*
 * Declares the callback interface through which the engine reports request outcomes and
 * unsolicited changes to a client. CorvexObject inherits it and overrides each method privately,
 * so engine code raises an event through a CorvexEvents reference or pointer. Outcomes mostly
 * travel as a success flag, an error code and a text; change notices carry little or no data.
 */
#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace corvex {

// The root object's outgoing events (_ICorvexEvents), in the order of their
// dispatch ids. The bus object delivers them as signals on the root object's
// path; a missing description is the empty text.
class CorvexEvents {
public:
    virtual ~CorvexEvents() = default;

    // Pure like the events below: an event added here without an override in CorvexObject leaves
    // that class abstract, and its Create can no longer make one.
    virtual void OnLogIn(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    virtual void OnRefreshPublicAddressBook(bool succeeded, std::int32_t errorCode,
                                            const ctl::String& errorDescription) = 0;
    virtual void OnLogOut(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    virtual void OnChangeAvailableStatus(bool succeeded, std::int32_t errorCode,
                                         const ctl::String& errorDescription) = 0;
    virtual void OnRefreshContactCenterGroups(bool succeeded, std::int32_t errorCode,
                                              const ctl::String& errorDescription) = 0;
    virtual void OnRefreshInbox(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    virtual void OnSendMessage(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    // The user's id and name stand between the flag and the code, unlike in the other outcome
    // events.
    virtual void OnCallUserResponse(bool succeeded, const ctl::String& userId, const ctl::String& name,
                                    std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    virtual void OnSendMissedCall(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    // The three texts share one type, so swapped arguments still compile; keep the order id, name,
    // description.
    virtual void OnAcceptCall(std::int32_t line, const ctl::String& userId, const ctl::String& name,
                              const ctl::String& description) = 0;
    // Carries only the line, not the new status.
    virtual void OnConferenceStatusChanged(std::int32_t line) = 0;
    virtual void OnConferenceRosterChanged(std::int32_t line) = 0;
    virtual void OnConferenceWrapupRequest(std::int32_t line) = 0;
    virtual void OnTransferResponse(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    virtual void OnAPIMessage(const ctl::String& message) = 0;
    virtual void OnOnlineStatusChanged(bool singleUser, const ctl::String& userId) = 0;
    virtual void OnChangePassword() = 0;
    // The bare flag means a failure arrives without code or text.
    virtual void ChangePasswordResult(bool success) = 0;
    virtual void OnGlimraStart(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) = 0;
    virtual void OnGlimraStop() = 0;
    virtual void OnGlimraInvite() = 0;
    virtual void OnGlimraParamsChanged() = 0;
    virtual void OnUpdateUserData(bool success) = 0;
};

}  // namespace corvex
