/*
 * Puts one root object of the engine on the bus and carries the engine's callbacks back to its
 * client. Method calls other than Release first pass CheckCaller, then go to corvex_ or end in
 * HandOut, which is told the caller before a sub-object's path is returned. The conference
 * manager, the options and the scheduler are kept here, each with a reference of this object's
 * own; the other sub-objects come from corvex_ through HandOutMade. In the other direction the
 * handlers turn callbacks into signals through Fire, addressed to the client noted at
 * construction.
 */
#include "corvex/shell/CorvexObject.h"

#include "ctl/ReportCenter.h"
#include "corvex/log/LogInfo.h"
#include "platform/automation/Server.h"
#include "corvex/shell/ConferenceManager.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/HomeConnection.h"
#include "corvex/shell/OutgoingConnection.h"
#include "corvex/shell/Options.h"
#include "corvex/shell/Scheduler.h"
#include "corvex/shell/ContactCenterGroups.h"
#include "corvex/shell/Departments.h"
#include "corvex/shell/Inbox.h"
#include "corvex/shell/PrivateAddressBook.h"
#include "corvex/shell/PublicAddressBook.h"

namespace corvex {

namespace {

constexpr const char* EventsInterface = "com.velmora.CorvexAPI._ICorvexEvents";

// Texts go on the wire as plain strings; every other argument as it is.
template <typename T>
const T& Wire(const T& value)
{
    return value;
}
// Chosen over the template for ctl::String, because a non-template wins an equal match. The
// returned reference must point into the argument itself; a conversion that built a temporary
// string would leave it dangling.
const std::string& Wire(const ctl::String& text)
{
    return text;
}

}  // namespace

platform::automation::Object* CorvexObject::Create(platform::automation::Server& server, EngineModule& module)
{
    // The one id taken here goes into both the bus path and corvex_, so the number Fire logs also
    // identifies the path.
    return new CorvexObject(server, module, module.NextCorvexId());
}

CorvexObject::CorvexObject(platform::automation::Server& server, EngineModule& module, std::int32_t id)
    : platform::automation::Object(server, server.MakePath("Corvex", static_cast<std::uint64_t>(id))),
      AdaptorInterfaces(server.Connection(), Path()),
      corvex_(module, *this, id),
      // Made in the factory's call: its caller is the client the events are for.
      client_(server.Activator())
{
    conferenceManager_ = new corvex::ConferenceManager(server, module, corvex_);
    // This reference is given back in the destructor. It keeps the pointer held by corvex_ valid
    // when clients let go of theirs.
    conferenceManager_->AddRef();
    corvex_.SetConferenceManager(conferenceManager_);
    // Made now, reached by the client once a sign-in has loaded it.
    options_ = new corvex::Options(server, module, corvex_);
    options_->AddRef();
    corvex_.SetOptions(options_);
    // Registration comes last, so no bus call can arrive before the sub-objects exist.
    registerAdaptor();
}

CorvexObject::~CorvexObject()
{
    // Unregistering comes first, so no bus call can reach an object that is partly taken down.
    unregisterAdaptor();
    // Clients may hold the sub-objects longer: they no longer reach the root.
    corvex_.SetOptions(nullptr);
    corvex_.SetConferenceManager(nullptr);
    // Null when no client ever asked for the scheduler. The qualified name calls the reference
    // count's Release, whatever Release the sub-object's own class declares.
    if (scheduler_)
        scheduler_->platform::automation::Object::Release();
    // Detaching has to precede Release, which may give up the last reference and with it the right
    // to use the pointer.
    options_->DetachRoot();
    options_->platform::automation::Object::Release();
    conferenceManager_->Detach();
    conferenceManager_->platform::automation::Object::Release();
}

template <typename... Arguments>
void CorvexObject::Fire(const char* event, const Arguments&... arguments)
{
    // Each client hears only the events of its own root object. A client that
    // has just left the bus is not there to hear them: the bus drops the
    // signal, and a failure to send is no failure of the handler that fired it.
    try {
        sdbus::Signal signal = getObject().createSignal(EventsInterface, event);
        // With no client name the destination stays unset, and the bus then broadcasts the signal
        // to whoever subscribed.
        if (!client_.empty())
            signal.setDestination(client_);
        ((signal << Wire(arguments)), ...);
        // The fold above appends the arguments from left to right, so their order and types in the
        // handler's call fix the signature on the wire: OnAcceptCall, with a 32-bit line and three
        // texts, goes out as "isss".
        getObject().emitSignal(signal);
    } catch (const sdbus::Error& error) {
        // Only bus errors end here, as a log entry; any other exception still reaches the engine
        // code that called the handler.
        ctl::String text;
        text.Format("Event %s of root object %d dropped: %s", event, corvex_.Id(), error.what());
        ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5100, text));
    }
}

// For use in method handlers, as the first step. Nothing is returned, so a refusal by CheckHolder
// can stop the handler only by throwing.
void CorvexObject::CheckCaller()
{
    Owner().CheckHolder(*this, platform::automation::Server::Caller(getObject()));
}

// Gives up the calling client's hold on the object, not a reference that this object keeps itself.
void CorvexObject::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

sdbus::ObjectPath CorvexObject::PublicAddressBook()
{
    CheckCaller();
    // The return type is spelled out because a deduced one would drop the reference and return the
    // sub-object by value.
    return HandOutMade("PublicAddressBook", [this]() -> platform::automation::Object& {
        return corvex_.GetPublicAddressBook(Owner());
    });
}

sdbus::ObjectPath CorvexObject::PrivateAddressBook()
{
    CheckCaller();
    return HandOutMade("PrivateAddressBook", [this]() -> platform::automation::Object& {
        return corvex_.GetPrivateAddressBook(Owner());
    });
}

sdbus::ObjectPath CorvexObject::Departments()
{
    CheckCaller();
    return HandOutMade("Departments", [this]() -> platform::automation::Object& {
        return corvex_.GetDepartments(Owner());
    });
}

sdbus::ObjectPath CorvexObject::Inbox()
{
    CheckCaller();
    return HandOutMade("Inbox", [this]() -> platform::automation::Object& {
        return corvex_.GetInbox(Owner());
    });
}

sdbus::ObjectPath CorvexObject::Scheduler()
{
    CheckCaller();
    if (!scheduler_) {
        // The qualifier is needed: inside this class the plain name Scheduler means the method.
        // Later calls find the pointer set and hand out the same scheduler.
        scheduler_ = new corvex::Scheduler(Owner());
        scheduler_->AddRef();
    }
    // Done on each call, not just the first, because the hand-out is made to the present caller.
    Owner().HandOut(*scheduler_, platform::automation::Server::Caller(getObject()));
    return scheduler_->Path();
}

sdbus::ObjectPath CorvexObject::HomeConnection()
{
    CheckCaller();
    return HandOutMade("HomeConnection", [this]() -> platform::automation::Object& {
        return corvex_.GetHomeConnection(Owner());
    });
}

sdbus::ObjectPath CorvexObject::OutgoingConnection()
{
    CheckCaller();
    return HandOutMade("OutgoingConnection", [this]() -> platform::automation::Object& {
        return corvex_.GetOutgoingConnection(Owner());
    });
}

// Common path of the sub-objects that corvex_ supplies: runs make, hands the result to the current
// caller and returns its path. The name serves only the error text.
sdbus::ObjectPath CorvexObject::HandOutMade(const char* name,
                                            const std::function<platform::automation::Object&()>& make)
{
    // Only make runs inside the try, so an error raised by HandOut further down keeps its own code
    // and text.
    platform::automation::Object* object = nullptr;
    try {
        object = &make();
    } catch (const std::exception& error) {
        // Fail must not return, since object is still null and is dereferenced below. If make for
        // the inbox throws "no user", the client reads "Inbox cannot be made: no user".
        Owner().Fail(platform::automation::E_FAIL, std::string(name) + " cannot be made: " + error.what());
    }
    Owner().HandOut(*object, platform::automation::Server::Caller(getObject()));
    return sdbus::ObjectPath(object->Path());
}

sdbus::ObjectPath CorvexObject::Options()
{
    CheckCaller();
    // The object has existed since construction, but it is refused until it is loaded. Here too
    // the code counts on Fail to leave the method.
    if (!options_->IsLoaded())
        Owner().Fail(platform::automation::E_POINTER, "Options: no user has signed in through this object.");
    Owner().HandOut(*options_, platform::automation::Server::Caller(getObject()));
    return options_->Path();
}

sdbus::ObjectPath CorvexObject::ContactCenterGroups()
{
    CheckCaller();
    return HandOutMade("ContactCenterGroups", [this]() -> platform::automation::Object& {
        return corvex_.GetContactCenterGroups(Owner());
    });
}

sdbus::ObjectPath CorvexObject::ConferenceManager()
{
    CheckCaller();
    // Unlike the options, the conference manager is handed out without any check that a user has
    // signed in.
    Owner().HandOut(*conferenceManager_, platform::automation::Server::Caller(getObject()));
    return conferenceManager_->Path();
}

bool CorvexObject::StartRenewick()
{
    CheckCaller();
    return corvex_.StartRenewick();
}

// Property reads carry no caller the object could check (the bus serves them
// through its properties interface); their values are the engine's own, not a
// client's.
std::string CorvexObject::HelpFile()
{
    return corvex_.HelpFile();
}

std::string CorvexObject::Version()
{
    // A static of Corvex, so the answer is the same for each root object and needs no sign-in.
    return Corvex::Version();
}

bool CorvexObject::IsUpgradeAvailable()
{
    return corvex_.IsUpgradeAvailable();
}

bool CorvexObject::IsUpgradeMandatory()
{
    return corvex_.IsUpgradeMandatory();
}

std::string CorvexObject::AvailableVersion()
{
    return corvex_.AvailableVersion();
}

// From here on the handlers only forward to Fire. The quoted name and the argument order are what
// clients depend on, and the compiler checks neither against the published interface.
void CorvexObject::OnLogIn(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnLogIn", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnRefreshPublicAddressBook(bool succeeded, std::int32_t errorCode,
                                              const ctl::String& errorDescription)
{
    Fire("OnRefreshPublicAddressBook", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnLogOut(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnLogOut", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnChangeAvailableStatus(bool succeeded, std::int32_t errorCode,
                                           const ctl::String& errorDescription)
{
    Fire("OnChangeAvailableStatus", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnRefreshContactCenterGroups(bool succeeded, std::int32_t errorCode,
                                                const ctl::String& errorDescription)
{
    Fire("OnRefreshContactCenterGroups", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnRefreshInbox(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnRefreshInbox", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnSendMessage(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnSendMessage", succeeded, errorCode, errorDescription);
}

// The user's id and name stand before the error code here, unlike in the other result events, so
// the signature is "bssis".
void CorvexObject::OnCallUserResponse(bool succeeded, const ctl::String& userId, const ctl::String& name,
                                      std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnCallUserResponse", succeeded, userId, name, errorCode, errorDescription);
}

void CorvexObject::OnSendMissedCall(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnSendMissedCall", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnAcceptCall(std::int32_t line, const ctl::String& userId, const ctl::String& name,
                                const ctl::String& description)
{
    Fire("OnAcceptCall", line, userId, name, description);
}

// Carries the line number alone: the new status itself is not part of the event.
void CorvexObject::OnConferenceStatusChanged(std::int32_t line)
{
    Fire("OnConferenceStatusChanged", line);
}

void CorvexObject::OnConferenceRosterChanged(std::int32_t line)
{
    Fire("OnConferenceRosterChanged", line);
}

void CorvexObject::OnConferenceWrapupRequest(std::int32_t line)
{
    Fire("OnConferenceWrapupRequest", line);
}

void CorvexObject::OnTransferResponse(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnTransferResponse", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnAPIMessage(const ctl::String& message)
{
    Fire("OnAPIMessage", message);
}

void CorvexObject::OnOnlineStatusChanged(bool singleUser, const ctl::String& userId)
{
    Fire("OnOnlineStatusChanged", singleUser, userId);
}

// Without arguments the fold in Fire expands to nothing, and a signal with an empty body is sent.
void CorvexObject::OnChangePassword()
{
    Fire("OnChangePassword");
}

// The event goes out without the "On" that the other names start with; clients must subscribe to
// exactly this spelling.
void CorvexObject::ChangePasswordResult(bool success)
{
    Fire("ChangePasswordResult", success);
}

void CorvexObject::OnGlimraStart(bool succeeded, std::int32_t errorCode, const ctl::String& errorDescription)
{
    Fire("OnGlimraStart", succeeded, errorCode, errorDescription);
}

void CorvexObject::OnGlimraStop()
{
    Fire("OnGlimraStop");
}

void CorvexObject::OnGlimraInvite()
{
    Fire("OnGlimraInvite");
}

void CorvexObject::OnGlimraParamsChanged()
{
    Fire("OnGlimraParamsChanged");
}

void CorvexObject::OnUpdateUserData(bool success)
{
    Fire("OnUpdateUserData", success);
}

}  // namespace corvex
