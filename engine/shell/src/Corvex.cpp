#include "corvex/shell/Corvex.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "ctl/InitializationFile.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "platform/places/Places.h"
#include "corvex/shell/ContactCenterGroups.h"
#include "corvex/shell/CorvexEvents.h"
#include "corvex/shell/Departments.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/Inbox.h"
#include "corvex/shell/PrivateAddressBook.h"
#include "corvex/shell/PublicAddressBook.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/shell/HomeConnection.h"
#include "corvex/shell/ConferenceData.h"
#include "corvex/shell/ConferenceManager.h"
#include "corvex/shell/Notifications.h"
#include "corvex/shell/OutgoingConnection.h"

extern char** environ;

namespace corvex {

namespace {

constexpr int kVersion[] = {1, 0, 43, 0};
// The sign-in result that offers a newer client version.
constexpr std::int32_t OldClientVersion = 10;
// The result of an answer the engine cannot read ("Internal API error").
constexpr std::int32_t MalformedAnswer = 3;
// The conferencing application on this computer (EConferencingDeviceType).
constexpr std::int32_t NetMeetingDevice = 1;

ctl::String ReadSetting(const char* key)
{
    char area[400] = {};
    ctl::InitializationFile("Zarno.INI").ReadString("Corvex", key, area, sizeof area);
    return ctl::String(area);
}

bool IsNotification(std::uint32_t message)
{
    return message >= FirstNotification && message <= LastNotification;
}

// The timer ids of the lines' start waits: the line's number above this.
constexpr std::uintptr_t StartWaitTimer = 0x5700;

// The updater runs on its own for as long as it likes; a thread of ours waits
// for exactly that child, so that no zombie stays behind and the caller goes on
// at once. Waiting for one process id takes no other child's status, as a
// SIGCHLD handler or a wait for any child would; and a double fork would fork
// this threaded process and hide a failed start from the caller.
void ReapWhenDone(pid_t child)
{
    try {
        std::thread([child] {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        ctl::String text;
        text.Format("Renewick (process %d) is left unreaped: %s", static_cast<int>(child), error.what());
        ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, text));
    }
}

// A sub-object made and loaded on first use: the root holds one reference to it.
template <class Object, class Load, class... Arguments>
Object& Keep(Object*& slot, Load load, Arguments&&... arguments)
{
    if (!slot) {
        auto* made = new Object(std::forward<Arguments>(arguments)...);
        static_cast<platform::automation::Object*>(made)->AddRef();
        slot = made;
        load(*made);
    }
    return *slot;
}

// Gives the root's reference back; a client may hold the object on, so it
// first forgets the root.
template <class Object>
void Drop(Object*& slot)
{
    if (!slot)
        return;
    if constexpr (requires { slot->Detach(); })
        slot->Detach();
    static_cast<platform::automation::Object*>(slot)->Release();
    slot = nullptr;
}

}  // namespace

// The notifications handled here; each updates the sub-objects it concerns
// before it fires its event.
const Corvex::HandlerEntry Corvex::kHandlers[] = {
    {static_cast<std::uint32_t>(Notification::LogIn), &Corvex::HandleLogIn},
    {static_cast<std::uint32_t>(Notification::RefreshPublicAddressBook), &Corvex::HandleRefreshPublicAddressBook},
    {static_cast<std::uint32_t>(Notification::LogOut), &Corvex::HandleLogOut},
    {static_cast<std::uint32_t>(Notification::ChangeAvailableStatus), &Corvex::HandleChangeAvailableStatus},
    {static_cast<std::uint32_t>(Notification::RefreshContactCenterGroups),
     &Corvex::HandleRefreshContactCenterGroups},
    {static_cast<std::uint32_t>(Notification::RefreshInbox), &Corvex::HandleRefreshInbox},
    {static_cast<std::uint32_t>(Notification::SendMessage), &Corvex::HandleSendMessage},
    {static_cast<std::uint32_t>(Notification::CallUserResponse), &Corvex::HandleCallUserResponse},
    {static_cast<std::uint32_t>(Notification::SendMissedCall), &Corvex::HandleSendMissedCall},
    {static_cast<std::uint32_t>(Notification::AcceptCall), &Corvex::HandleAcceptCall},
    {static_cast<std::uint32_t>(Notification::ConferenceData), &Corvex::HandleConferenceData},
    {static_cast<std::uint32_t>(Notification::ConferenceStatusChanged), &Corvex::HandleConferenceStatus},
    {static_cast<std::uint32_t>(Notification::ConferenceWrapupRequest), &Corvex::HandleConferenceWrapupRequest},
    {static_cast<std::uint32_t>(Notification::ConferenceLineState), &Corvex::HandleLineState},
    {static_cast<std::uint32_t>(Notification::TransferResponse), &Corvex::HandleTransferResponse},
    {static_cast<std::uint32_t>(Notification::APIMessage), &Corvex::HandleAPIMessage},
    {static_cast<std::uint32_t>(Notification::OnlineStatusChanged), &Corvex::HandleOnlineStatusChanged},
    {static_cast<std::uint32_t>(Notification::ChangePassword), &Corvex::HandleChangePassword},
    {static_cast<std::uint32_t>(Notification::GlimraStart), &Corvex::HandleGlimraStart},
    {static_cast<std::uint32_t>(Notification::GlimraStop), &Corvex::HandleGlimraStop},
    {static_cast<std::uint32_t>(Notification::GlimraInvite), &Corvex::HandleGlimraInvite},
    {static_cast<std::uint32_t>(Notification::GlimraParamsChanged), &Corvex::HandleGlimraParamsChanged},
    {static_cast<std::uint32_t>(Notification::UpdateUserData), &Corvex::HandleUpdateUserData},
};

Corvex::Corvex(EngineModule& module, CorvexEvents& events, std::int32_t id)
    : module_(module), events_(events), id_(id)
{
    window_ = std::make_unique<platform::msgloop::Window>(
        [this](const platform::msgloop::Message& message) { return ProcessWindowMessage(message); },
        // Notifications still queued when the window goes would be lost with
        // their documents: they are freed here.
        [](const platform::msgloop::Message& message) {
            if (IsNotification(message.message))
                delete reinterpret_cast<ctl::XMLDocument*>(message.lParam);
        });
    module_.AddCorvex(this);
    module_.GetCache().ResetOnlineStatus();
    ctl::String text;
    text.Format("Help file path: %s.", GetHelpFilePath().c_str());
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5101, text));
}

Corvex::~Corvex()
{
    module_.RemoveCorvex(this);
    window_.reset();
    Drop(publicAddressBook_);
    Drop(privateAddressBook_);
    Drop(departments_);
    Drop(inbox_);
    Drop(contactCenterGroups_);
    // The connections go last: the shell drops the sign-in they carry, and a
    // client that still holds one finds it without its owner.
    if (homeConnection_) {
        if (homeConnection_->ConnectionId() != 0)
            module_.Shell().RemoveCorvex(homeConnection_->ConnectionId());
        homeConnection_->DetachOwner();
        homeConnection_.Reset();
    }
    if (outgoingConnection_) {
        if (outgoingConnection_->ConnectionId() != 0)
            module_.Shell().RemoveCorvex(outgoingConnection_->ConnectionId());
        outgoingConnection_.Reset();
    }
}

std::uint32_t Corvex::GetConnectionId() const
{
    return homeConnection_ ? homeConnection_->ConnectionId() : 0;
}

HomeConnection& Corvex::GetHomeConnection(platform::automation::Server& server)
{
    if (!homeConnection_)
        homeConnection_.Reset(new HomeConnection(server, module_, this));
    return *homeConnection_;
}

OutgoingConnection& Corvex::GetOutgoingConnection(platform::automation::Server& server)
{
    if (!outgoingConnection_)
        outgoingConnection_.Reset(
            new OutgoingConnection(server, static_cast<std::uint32_t>(module_.NextCorvexId())));
    return *outgoingConnection_;
}

PublicAddressBook& Corvex::GetPublicAddressBook(platform::automation::Server& server)
{
    return Keep(publicAddressBook_, [](PublicAddressBook& book) { book.Load(); }, server, module_, *this);
}

PrivateAddressBook& Corvex::GetPrivateAddressBook(platform::automation::Server& server)
{
    return Keep(privateAddressBook_, [](PrivateAddressBook& book) { book.Load(); }, server, module_);
}

Departments& Corvex::GetDepartments(platform::automation::Server& server)
{
    return Keep(departments_, [](Departments& departments) { departments.Load(); }, server, module_, *this);
}

Inbox& Corvex::GetInbox(platform::automation::Server& server)
{
    return Keep(inbox_, [this](Inbox& inbox) { inbox.Load(userId_); }, server, module_, *this);
}

ContactCenterGroups& Corvex::GetContactCenterGroups(platform::automation::Server& server)
{
    return Keep(contactCenterGroups_, [](ContactCenterGroups& groups) { groups.Load(); }, server, module_, *this);
}

void Corvex::ReloadInbox()
{
    if (inbox_)
        inbox_->Reload();
}

ctl::String Corvex::GetHelpFilePath()
{
    ctl::String path;
    path.Format("%s/OrvaneHelp.chm", ReadSetting("HelpPath").c_str());
    return path;
}

ctl::String Corvex::HelpFile() const
{
    return GetHelpFilePath();
}

ctl::String Corvex::Version()
{
    ctl::String version;
    version.Format("%d.%d.%04d.%d", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
    return version;
}

bool Corvex::IsVersionText(const ctl::String& text)
{
    // Four groups of one to five digits, as "%d.%d.%04d.%d" writes them.
    int groups = 0;
    std::size_t digits = 0;
    for (const char c : std::string_view(text.c_str())) {
        if (c >= '0' && c <= '9') {
            if (++digits > 5)
                return false;
        } else if (c == '.' && digits > 0 && groups < 3) {
            ++groups;
            digits = 0;
        } else {
            return false;
        }
    }
    return groups == 3 && digits > 0;
}

bool Corvex::StartRenewick()
{
    // The version comes from the gatekeeper: the updater is given nothing but
    // a version text, which can never read as one of its options.
    if (!IsVersionText(availableVersion_)) {
        ctl::String text;
        text.Format("Renewick not started: no valid available version (\"%.40s\").", availableVersion_.c_str());
        ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5100, text));
        return false;
    }
    // Without the setting, the updater is the one installed beside the engine.
    ctl::String folder = ReadSetting("OrvanePath");
    if (folder.empty())
        folder = ctl::String(platform::places::ProgramFolder().string());
    ctl::String program;
    program.Format("%s/Renewick", folder.c_str());
    // The updater takes the two versions as two arguments, as the blank between
    // them splits its command line.
    ctl::String current = Version();
    ctl::String available = availableVersion_;
    char* argv[] = {program.data(), current.data(), available.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    ReapWhenDone(child);
    return true;
}

std::atomic<std::uint32_t> Corvex::conferenceStartWaitMs_ = Corvex::DefaultConferenceStartWaitMs;

std::intptr_t Corvex::ProcessWindowMessage(const platform::msgloop::Message& message)
{
    if (message.message == platform::msgloop::WM_TIMER) {
        if (message.wParam == StartWaitTimer + 1 || message.wParam == StartWaitTimer + 2)
            OnConferenceStartWaitOver(static_cast<std::int32_t>(message.wParam - StartWaitTimer));
        return 0;
    }
    if (!IsNotification(message.message))
        return 0;
    std::unique_ptr<ctl::XMLDocument> document(reinterpret_cast<ctl::XMLDocument*>(message.lParam));
    if (!document)
        return 0;
    for (const auto& entry : kHandlers) {
        if (entry.message != message.message)
            continue;
        try {
            (this->*entry.handler)(*document);
        } catch (const ctl::XMLException&) {
            // A missing key ends the handler where it stood; what it fired stays fired.
        }
        break;
    }
    return 0;
}

bool Corvex::Succeeded(const ctl::XMLDocument& document)
{
    std::int32_t result = 0;
    document.GetValue("RET.VAL", result);
    return result == 0;
}

bool Corvex::FireResult(const ctl::XMLDocument& document, ResultEvent event)
{
    std::int32_t result = 0;
    document.GetValue("RET.VAL", result);
    if (result == 0) {
        (events_.*event)(true, 0, ctl::String());
        return true;
    }
    ctl::String description;
    document.GetValue("RET.DESC", description);
    (events_.*event)(false, result, description);
    return false;
}

void Corvex::HandleLogIn(const ctl::XMLDocument& document)
{
    std::int32_t result = 0;
    document.GetValue("RET.VAL", result);
    if (result != 0) {
        ctl::String description;
        document.GetValue("RET.DESC", description);
        if (homeConnection_) {
            homeConnection_->OnSignInAnswer(false);
            homeConnection_->ReleasePasswordOptions();
        }
        if (result == OldClientVersion) {
            document.GetValue("APP.AVER", availableVersion_);
            upgradeAvailable_ = true;
            upgradeMandatory_ = true;
        }
        events_.OnLogIn(false, result, description);
        return;
    }
    bool passwordChanged = false;
    bool passwordChangeSucceeded = false;
    try {
        if (homeConnection_)
            TakeSignInAnswer(document, passwordChanged, passwordChangeSucceeded);
        LoadUserSettings(document);
    } catch (const ctl::XMLException& error) {
        // An answer without its whole profile leaves the client waiting for
        // nothing unless it hears of the failure.
        RefuseSignInAnswer(error);
        return;
    }
    events_.OnLogIn(true, 0, ctl::String());
    if (passwordChanged)
        events_.ChangePasswordResult(passwordChangeSucceeded);
}

void Corvex::RefuseSignInAnswer(const ctl::XMLException& error)
{
    ctl::String text;
    text.Format("Sign-in answer without its profile: %s", error.what());
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5100, text));
    if (homeConnection_) {
        homeConnection_->GetStatus().SetLoggedIn(false);
        homeConnection_->OnSignInAnswer(false);
        homeConnection_->ReleasePasswordOptions();
        // The client hears that the sign-in failed: the engine does not stay
        // signed in behind its back.
        if (homeConnection_->ConnectionId() != 0)
            module_.Shell().RemoveCorvex(homeConnection_->ConnectionId());
    }
    events_.OnLogIn(false, MalformedAnswer, ctl::String(name_of(MalformedAnswer)));
}

void Corvex::TakeSignInAnswer(const ctl::XMLDocument& document, bool& passwordChanged,
                              bool& passwordChangeSucceeded)
{
    HomeConnection& home = *homeConnection_;
    Status& status = home.GetStatus();
    ctl::String text;
    document.GetValue("GK.CAPT", text);
    status.SetGatekeeper(text);
    document.GetValue("SITE.NAME", text);
    status.SetSiteName(text);
    status.SetLoggedIn(true);
    const UserData::Profile profile = UserData::ReadProfile(document);
    userId_ = profile.id;
    upgradeMandatory_ = false;
    document.GetValue("APP.UPAV", upgradeAvailable_);
    if (upgradeAvailable_)
        document.GetValue("APP.AVER", availableVersion_);
    status.SetUserData(profile);

    bool flag = false;
    ContactCenter& contactCenter = status.Contact();
    document.GetValue("CONT.MEMBER", flag);
    contactCenter.SetMember(flag);
    if (flag) {
        document.GetValue("CONT.AVAIL", flag);
        contactCenter.SetAvailable(flag);
        document.GetValue("CONT.AUTO", flag);
        contactCenter.SetAutomaticAnswer(flag);
        document.GetValue("GR.CAPT", text);
        contactCenter.SetGroupName(text);
        document.GetValue("GR.DESC", text);
        contactCenter.SetGroupDescription(text);
    }
    CommunicationCenter& communicationCenter = status.Communication();
    document.GetValue("COMM.MEMBER", flag);
    communicationCenter.SetMember(flag);
    if (flag) {
        document.GetValue("COMM.AVAIL", flag);
        communicationCenter.SetAvailable(flag);
        std::int32_t count = 0;
        document.GetValue("DEP.COUNT", count);
        // Read whole before the list changes: a count the answer does not back
        // with its entries ends here at the first missing one.
        std::vector<CommunicationCenter::DepartmentData> departments;
        for (std::int32_t i = 1; i <= count; ++i) {
            CommunicationCenter::DepartmentData department;
            document.GetValue(ctl::String().Format("%d.DEP.CAPT", i), department.caption);
            document.GetValue(ctl::String().Format("%d.DEP.DESC", i), department.description);
            departments.push_back(std::move(department));
        }
        communicationCenter.SetDepartments(std::move(departments));
    }

    // The profile is whole: the credentials used are good, and a password
    // change below remembers its new one after them.
    home.OnSignInAnswer(true);
    document.GetValue("USER.CHPWD", passwordChanged);
    if (passwordChanged) {
        document.GetValue("USER.PWDCS", passwordChangeSucceeded);
        home.CompletePasswordChange(passwordChangeSucceeded);
    }
}

void Corvex::HandleChangeAvailableStatus(const ctl::XMLDocument& document)
{
    std::int32_t result = 0;
    std::uint32_t connectionId = 0;
    document.GetValue("RET.VAL", result);
    document.GetValue("CON.ID", connectionId);
    if (!homeConnection_ || homeConnection_->ConnectionId() != connectionId)
        return;
    if (result != 0) {
        ctl::String description;
        document.GetValue("RET.DESC", description);
        events_.OnChangeAvailableStatus(false, result, description);
        return;
    }
    bool available = false;
    Status& status = homeConnection_->GetStatus();
    document.GetValue("CONT.AVAIL", available);
    status.Contact().SetAvailable(available);
    document.GetValue("COMM.AVAIL", available);
    status.Communication().SetAvailable(available);
    events_.OnChangeAvailableStatus(true, 0, ctl::String());
}

void Corvex::LoadUserSettings(const ctl::XMLDocument& document)
{
    if (!options_)
        return;
    document.GetValue("USER.ID", userId_);
    ReloadForUser();
    module_.Shell().SetConferencingDeviceAddress(options_->GetDeviceAddress());
    const std::int32_t device = options_->GetDevice();
    if (device == NetMeetingDevice) {
        // The conferencing application gets what the engine needs of it, an
        // identity and sound devices, wherever the user left them unset.
        ctl::String firstName, lastName, email, city;
        document.GetValue("USER.FNAME", firstName);
        document.GetValue("USER.LNAME", lastName);
        document.GetValue("USER.EML", email);
        document.GetValue("USER.CITY", city);
        NetMeetingData& settings = module_.GetCache().Settings();
        settings.Load();
        settings.ApplyEngineSettings();
        if (!settings.IdentityComplete)
            settings.FillIdentity(firstName.empty() ? ctl::String("First Name") : firstName,
                                  lastName.empty() ? ctl::String("Last Name") : lastName,
                                  email.empty() ? ctl::String("<unknown>") : email,
                                  city.empty() ? ctl::String("<unknown>") : city);
        if (!settings.AudioConfigured)
            settings.FillAudioDefaults();
        if (!settings.WaveDevicesPresent())
            settings.ResetWaveDevices();
        const std::int32_t speed = options_->GetConnectionSpeed();
        if (speed != settings.TypicalBandwidth)
            settings.SetTypicalBandwidth(speed);
    }
    APIAdapter& adapter = module_.Adapter();
    module_.GetCache().ReadDeviceCapabilities(device, adapter.audio, adapter.video, adapter.data);
}

void Corvex::ReloadForUser()
{
    if (homeConnection_)
        homeConnection_->ReloadGlimraBandwidth(userId_);
    if (conferenceManager_)
        conferenceManager_->ReloadGlimraBandwidth(userId_);
    if (!options_)
        return;
    ctl::String user;
    userId_.ToString(user);
    options_->Load(user);
}

void Corvex::RequestUserDataUpdate()
{
    // The user's personal data goes out through the home connection object,
    // which sends it only when the client changed it.
    if (homeConnection_)
        homeConnection_->SendUserDataUpdate(static_cast<std::uint32_t>(id_));
}

void Corvex::HandleRefreshPublicAddressBook(const ctl::XMLDocument& document)
{
    // The cache holds the new rows already: the collections read them before
    // the client hears of them.
    if (Succeeded(document)) {
        if (departments_)
            departments_->Load();
        if (publicAddressBook_)
            publicAddressBook_->Load();
    }
    if (FireResult(document, &CorvexEvents::OnRefreshPublicAddressBook)) {
        // The fresh address book wants the colleagues' states next.
        auto* request = new ctl::XMLDocument;
        request->SetValue("CX.ID", static_cast<std::uint32_t>(id_));
        request->SetValue("CON.ID", GetConnectionId());
        module_.Shell().RefreshOnlineStatus(request);
    }
    // The options show the new refresh time, whatever the result.
    ReloadSignedInOptions();
}

void Corvex::HandleRefreshContactCenterGroups(const ctl::XMLDocument& document)
{
    if (Succeeded(document) && contactCenterGroups_)
        contactCenterGroups_->Load();
    FireResult(document, &CorvexEvents::OnRefreshContactCenterGroups);
}

void Corvex::HandleRefreshInbox(const ctl::XMLDocument& document)
{
    if (Succeeded(document) && inbox_)
        inbox_->Reload();
    FireResult(document, &CorvexEvents::OnRefreshInbox);
    ReloadSignedInOptions();
}

void Corvex::ReloadSignedInOptions()
{
    if (options_ && options_->IsLoaded())
        ReloadForUser();
}

void Corvex::HandleLogOut(const ctl::XMLDocument& document)
{
    // The session has ended, and no server will end what is left on the
    // lines: a line the engine's own close did not reach closes here before
    // the client hears of the sign-out, so that the next sign-in starts with
    // both lines free.
    for (std::int32_t line : {1, 2})
        if (conferenceManager_ && conferenceManager_->HoldsConference(line))
            SetLineStatus(line, ConferenceData::CSClosed);
    FireResult(document, &CorvexEvents::OnLogOut);
}

void Corvex::HandleSendMessage(const ctl::XMLDocument& document)
{
    FireResult(document, &CorvexEvents::OnSendMessage);
}

void Corvex::HandleSendMissedCall(const ctl::XMLDocument& document)
{
    FireResult(document, &CorvexEvents::OnSendMissedCall);
}

void Corvex::HandleTransferResponse(const ctl::XMLDocument& document)
{
    FireResult(document, &CorvexEvents::OnTransferResponse);
}

void Corvex::HandleCallUserResponse(const ctl::XMLDocument& document)
{
    std::int32_t result = 0;
    ctl::String name;
    ctl::String userId;
    document.GetValue("RET.VAL", result);
    document.GetValue("USER.NAME", name);
    document.GetValue("USER.ID", userId);
    if (result == 0) {
        events_.OnCallUserResponse(true, userId, name, 0, ctl::String());
        return;
    }
    ctl::String description;
    document.GetValue("RET.DESC", description);
    events_.OnCallUserResponse(false, userId, name, result, description);
}

void Corvex::HandleUpdateUserData(const ctl::XMLDocument& document)
{
    std::int32_t result = 0;
    document.GetValue("RET.VAL", result);
    events_.OnUpdateUserData(result == 0);
}

void Corvex::HandleAPIMessage(const ctl::XMLDocument& document)
{
    ctl::String body;
    document.GetValue("MSG.BODY", body);
    events_.OnAPIMessage(body);
}

// The cache took the new states before the message was posted: the book reads
// them again and the client hears whose state changed (one user) or that many
// did.
void Corvex::HandleOnlineStatusChanged(const ctl::XMLDocument& document)
{
    std::uint32_t count = 0;
    document.GetValue("USER.COUNT", count);
    if (!publicAddressBook_)
        return;
    if (count >= 2) {
        publicAddressBook_->Load();
        events_.OnOnlineStatusChanged(false, ctl::String());
        return;
    }
    ctl::MemoryBuffer states;
    document.GetValue("USER.DATA", states);
    // Each record starts with the user's id, in memory order.
    ctl::GlobalUniqueId user;
    static_assert(sizeof user == 16);
    if (states.size >= sizeof user)
        std::memcpy(&user, states.data, sizeof user);
    publicAddressBook_->Load();
    ctl::String text;
    user.ToString(text);
    events_.OnOnlineStatusChanged(true, text);
}

void Corvex::HandleChangePassword(const ctl::XMLDocument&)
{
    events_.OnChangePassword();
}

void Corvex::HandleGlimraStart(const ctl::XMLDocument& document)
{
    if (Succeeded(document) && conferenceManager_)
        conferenceManager_->SetGlimraStatus(ASCapturing);
    FireResult(document, &CorvexEvents::OnGlimraStart);
}

void Corvex::HandleGlimraStop(const ctl::XMLDocument&)
{
    if (conferenceManager_)
        conferenceManager_->SetGlimraStatus(ASNotActive);
    events_.OnGlimraStop();
}

void Corvex::HandleGlimraInvite(const ctl::XMLDocument&)
{
    if (conferenceManager_)
        conferenceManager_->SetGlimraStatus(ASDisplaying);
    events_.OnGlimraInvite();
}

void Corvex::HandleGlimraParamsChanged(const ctl::XMLDocument& document)
{
    if (!conferenceManager_)
        return;
    bool allowControl = false;
    std::uint32_t bandwidth = 0;
    ctl::String name;
    document.GetValue("GLM.CTRL", allowControl);
    document.GetValue("GLM.BNDW", bandwidth);
    document.GetValue("USER.NAME", name);
    conferenceManager_->SetGlimraDisplayParams(allowControl, static_cast<std::int32_t>(bandwidth), name);
    events_.OnGlimraParamsChanged();
}

bool Corvex::IsGlimraControlAllowed() const
{
    return conferenceManager_ && conferenceManager_->IsGlimraControlAllowed();
}

}  // namespace corvex

namespace corvex {

bool Corvex::OpenLineOf(const ctl::XMLDocument& document)
{
    std::uint32_t line = 0;
    ctl::GlobalUniqueId conference;
    std::uint16_t siteType = 0, type = 0, role = 0;
    document.GetValue("LINE", line);
    document.GetValue("CONF.ID", conference);
    document.GetValue("APP.TYPE", siteType);
    document.GetValue("CONF.TYPE", type);
    document.GetValue("CONF.ROLE", role);
    return conferenceManager_ &&
           conferenceManager_->OpenLine(static_cast<std::int32_t>(line), conference, siteType, type, role);
}

void Corvex::HandleAcceptCall(const ctl::XMLDocument& document)
{
    if (!OpenLineOf(document)) {
        // The call's line holds another conference: the call is declined, as
        // for a busy user, so that the server does not wait for an answer.
        ctl::GlobalUniqueId conference;
        document.GetValue("CONF.ID", conference);
        // An offer repeated for a conference a line shows, this line or the
        // other, changes nothing.
        if (!conferenceManager_ || conferenceManager_->LineOfConference(conference) != 0)
            return;
        auto* decline = new ctl::XMLDocument;
        decline->SetValue("CX.ID", static_cast<std::uint32_t>(id_));
        decline->SetValue("CON.ID", GetConnectionId());
        decline->SetValue("CONF.ID", conference);
        decline->SetValue("CONF.ACC", false);
        module_.Shell().Accept(decline);
        return;
    }
    std::uint32_t line = 0;
    ctl::String userId, name, description;
    document.GetValue("LINE", line);
    document.GetValue("USER.ID", userId);
    document.GetValue("USER.NAME", name);
    document.GetValue("CONF.DESC", description);
    events_.OnAcceptCall(static_cast<std::int32_t>(line), userId, name, description);
}

void Corvex::HandleConferenceData(const ctl::XMLDocument& document)
{
    if (!OpenLineOf(document))
        return;
    // No event tells the client of this line: its conference shows once the
    // server sends the conference's status. A server that never does must
    // not leave the line (and the user's calls) held by it.
    std::uint32_t line = 0;
    ctl::GlobalUniqueId conference;
    document.GetValue("LINE", line);
    document.GetValue("CONF.ID", conference);
    startWaits_[line - 1] = conference;
    platform::msgloop::SetTimer(Window(), StartWaitTimer + line, conferenceStartWaitMs_);
}

void Corvex::OnConferenceStartWaitOver(std::int32_t line)
{
    platform::msgloop::KillTimer(Window(), StartWaitTimer + static_cast<std::uintptr_t>(line));
    const std::optional<ctl::GlobalUniqueId> conference = startWaits_[line - 1];
    startWaits_[line - 1].reset();
    if (!conference || !conferenceManager_ || conferenceManager_->LineOfConference(*conference) != line ||
        conferenceManager_->StatusOfConference(*conference) != ConferenceData::CSEstablishing)
        return;
    ctl::ReportCenter::Dispatch(
        LogInfo(LogInfo::TextKind, 0, ctl::String("A conference that no status followed is closed.")));
    SetLineStatus(line, ConferenceData::CSClosed);
    auto* forget = new ctl::XMLDocument;
    forget->SetValue("CX.ID", static_cast<std::uint32_t>(id_));
    forget->SetValue("CON.ID", GetConnectionId());
    forget->SetValue("CONF.ID", *conference);
    module_.Shell().ForgetConference(forget);
}

void Corvex::HandleConferenceStatus(const ctl::XMLDocument& document)
{
    ctl::GlobalUniqueId conference;
    bool transfer = false, hold = false, wait = false;
    document.GetValue("CONF.ID", conference);
    document.GetValue("CONF.TR", transfer);
    document.GetValue("CONF.HOLD", hold);
    document.GetValue("CONF.WAIT", wait);
    const std::int32_t line = conferenceManager_ ? conferenceManager_->LineOfConference(conference) : 0;
    // A conference on no line of this object has nothing to show.
    if (line == 0)
        return;
    const std::int32_t status = transfer ? ConferenceData::CSInTransfer
                                : hold   ? ConferenceData::CSOnHold
                                : wait   ? ConferenceData::CSOnWait
                                         : ConferenceData::CSStarted;
    if (status != conferenceManager_->StatusOfConference(conference)) {
        conferenceManager_->SetActiveLine(line);
        conferenceManager_->SetStatusOfConference(conference, status);
        events_.OnConferenceStatusChanged(line);
    }
    conferenceManager_->ClearParticipants(line);
    std::int32_t count = 0;
    document.GetValue("USER.COUNT", count);
    for (std::int32_t i = 1; i <= count; ++i) {
        ParticipantRecord record;
        std::uint16_t role = 0;
        ctl::String key;
        document.GetValue(key.Format("USER.ID.%d", i), record.UserID);
        document.GetValue(key.Format("USER.FNAME.%d", i), record.FirstName);
        document.GetValue(key.Format("USER.LNAME.%d", i), record.LastName);
        document.GetValue(key.Format("CONF.ROLE.%d", i), role);
        document.GetValue(key.Format("CONF.VOICE.%d", i), record.CanUseVoice);
        document.GetValue(key.Format("CONF.VIDEO.%d", i), record.CanUseVideo);
        document.GetValue(key.Format("CONF.DATA.%d", i), record.CanUseData);
        record.Role = role;
        conferenceManager_->AddParticipant(line, record);
    }
    events_.OnConferenceRosterChanged(line);
}

void Corvex::HandleConferenceWrapupRequest(const ctl::XMLDocument& document)
{
    ctl::GlobalUniqueId conference;
    document.GetValue("CONF.ID", conference);
    events_.OnConferenceWrapupRequest(conferenceManager_ ? conferenceManager_->LineOfConference(conference) : 0);
}

void Corvex::HandleLineState(const ctl::XMLDocument& document)
{
    ctl::GlobalUniqueId conference;
    std::uint16_t status = 0;
    document.GetValue("CONF.ID", conference);
    document.GetValue("CONF.ST", status);
    const std::int32_t line = conferenceManager_ ? conferenceManager_->LineOfConference(conference) : 0;
    if (line > 0)
        SetLineStatus(line, status);
}

void Corvex::SetLineStatus(std::int32_t line, std::int32_t status)
{
    if (!conferenceManager_)
        return;
    conferenceManager_->SetLineStatus(line, status);
    events_.OnConferenceStatusChanged(line);
    if (status == ConferenceData::CSClosed)
        conferenceManager_->CloseLine(line);
}

}  // namespace corvex
