#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/automation/Object.h"
#include "corvex/interfaces/ICorvex_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "corvex/interfaces/_ICorvexEvents_adaptor.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/CorvexEvents.h"

namespace corvex {

class ConferenceManager;
class EngineModule;
class Options;
class Scheduler;

// The root object on the bus, at <root>/Corvex/<id>: ICorvex for its holder,
// and its events as signals on its path.
class CorvexObject : public platform::automation::Object,
                     public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                                     com::velmora::CorvexAPI::ICorvex_adaptor,
                                                     com::velmora::CorvexAPI::_ICorvexEvents_adaptor>,
                     public CorvexEvents {
public:
    // The class object's maker: a new root object with the next id.
    static platform::automation::Object* Create(platform::automation::Server& server, EngineModule& module);
    ~CorvexObject() override;

    Corvex& Root() { return corvex_; }

private:
    CorvexObject(platform::automation::Server& server, EngineModule& module, std::int32_t id);
    // Fails the call unless its caller holds this object.
    void CheckCaller();
    // Sends an event of _ICorvexEvents to the client of this object.
    template <typename... Arguments>
    void Fire(const char* event, const Arguments&... arguments);

    // IUnknown
    void Release() override;
    // ICorvex
    sdbus::ObjectPath PublicAddressBook() override;
    sdbus::ObjectPath PrivateAddressBook() override;
    sdbus::ObjectPath Departments() override;
    sdbus::ObjectPath Inbox() override;
    sdbus::ObjectPath Scheduler() override;
    sdbus::ObjectPath HomeConnection() override;
    sdbus::ObjectPath OutgoingConnection() override;
    sdbus::ObjectPath Options() override;
    sdbus::ObjectPath ContactCenterGroups() override;
    sdbus::ObjectPath ConferenceManager() override;
    bool StartRenewick() override;
    std::string HelpFile() override;
    std::string Version() override;
    bool IsUpgradeAvailable() override;
    bool IsUpgradeMandatory() override;
    std::string AvailableVersion() override;

    // _ICorvexEvents
    void OnLogIn(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnRefreshPublicAddressBook(bool succeeded, std::int32_t errorCode,
                                    const ctl::String& errorDescription) override;
    void OnLogOut(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnChangeAvailableStatus(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnRefreshContactCenterGroups(bool succeeded, std::int32_t errorCode,
                                      const ctl::String& errorDescription) override;
    void OnRefreshInbox(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnSendMessage(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnCallUserResponse(bool succeeded, const ctl::String& userId, const ctl::String& name, std::int32_t errorCode,
                            const ctl::String& errorDescription) override;
    void OnSendMissedCall(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnAcceptCall(std::int32_t line, const ctl::String& userId, const ctl::String& name,
                      const ctl::String& description) override;
    void OnConferenceStatusChanged(std::int32_t line) override;
    void OnConferenceRosterChanged(std::int32_t line) override;
    void OnConferenceWrapupRequest(std::int32_t line) override;
    void OnTransferResponse(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnAPIMessage(const ctl::String& message) override;
    void OnOnlineStatusChanged(bool singleUser, const ctl::String& userId) override;
    void OnChangePassword() override;
    void ChangePasswordResult(bool success) override;
    void OnGlimraStart(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription) override;
    void OnGlimraStop() override;
    void OnGlimraInvite() override;
    void OnGlimraParamsChanged() override;
    void OnUpdateUserData(bool success) override;

    // A getter's sub-object, made on first use (E_FAIL when it cannot be), with
    // a reference for the caller.
    sdbus::ObjectPath HandOutMade(const char* name, const std::function<platform::automation::Object&()>& make);

    Corvex corvex_;
    // The unique bus name of the client that made the object; empty when it
    // was made inside the engine (the events then go to anyone listening).
    const std::string client_;
    // Sub-objects, one reference each.
    corvex::ConferenceManager* conferenceManager_ = nullptr;
    corvex::Options* options_ = nullptr;
    corvex::Scheduler* scheduler_ = nullptr;
};

}  // namespace corvex
