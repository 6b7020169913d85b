#include "shell/Corvex.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "ctl/InitializationFile.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "shell/ContactCenterGroups.h"
#include "shell/CorvexEvents.h"
#include "shell/Departments.h"
#include "shell/EngineModule.h"
#include "shell/Inbox.h"
#include "shell/PrivateAddressBook.h"
#include "shell/PublicAddressBook.h"
#include "log/LogInfo.h"
#include "shell/Notifications.h"

extern char** environ;

namespace corvex {

namespace {

constexpr int kVersion[] = {1, 0, 43, 0};
// The sign-in result that offers a newer client version.
constexpr std::int32_t OldClientVersion = 10;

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

// The notifications handled here. The conference notifications wait for the
// conference manager; until it exists here, their documents are freed unread.
const Corvex::HandlerEntry Corvex::kHandlers[] = {
    {static_cast<std::uint32_t>(Notification::LogIn), &Corvex::HandleLogIn},
    {static_cast<std::uint32_t>(Notification::RefreshPublicAddressBook), &Corvex::HandleRefreshPublicAddressBook},
    {static_cast<std::uint32_t>(Notification::LogOut), &Corvex::HandleLogOut},
    {static_cast<std::uint32_t>(Notification::RefreshContactCenterGroups),
     &Corvex::HandleRefreshContactCenterGroups},
    {static_cast<std::uint32_t>(Notification::RefreshInbox), &Corvex::HandleRefreshInbox},
    {static_cast<std::uint32_t>(Notification::SendMessage), &Corvex::HandleSendMessage},
    {static_cast<std::uint32_t>(Notification::CallUserResponse), &Corvex::HandleCallUserResponse},
    {static_cast<std::uint32_t>(Notification::SendMissedCall), &Corvex::HandleSendMissedCall},
    {static_cast<std::uint32_t>(Notification::TransferResponse), &Corvex::HandleTransferResponse},
    {static_cast<std::uint32_t>(Notification::APIMessage), &Corvex::HandleAPIMessage},
    {static_cast<std::uint32_t>(Notification::OnlineStatusChanged), &Corvex::HandleOnlineStatusChanged},
    {static_cast<std::uint32_t>(Notification::ChangePassword), &Corvex::HandleChangePassword},
    {static_cast<std::uint32_t>(Notification::GlimraStart), &Corvex::HandleGlimraStart},
    {static_cast<std::uint32_t>(Notification::GlimraStop), &Corvex::HandleGlimraStop},
    {static_cast<std::uint32_t>(Notification::GlimraInvite), &Corvex::HandleGlimraInvite},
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

bool Corvex::StartRenewick()
{
    ctl::String program;
    program.Format("%s/Renewick", ReadSetting("OrvanePath").c_str());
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

std::intptr_t Corvex::ProcessWindowMessage(const platform::msgloop::Message& message)
{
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
        if (result == OldClientVersion) {
            document.GetValue("APP.AVER", availableVersion_);
            upgradeAvailable_ = true;
            upgradeMandatory_ = true;
        }
        events_.OnLogIn(false, result, description);
        return;
    }
    events_.OnLogIn(true, 0, ctl::String());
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
    if (!FireResult(document, &CorvexEvents::OnRefreshPublicAddressBook))
        return;
    // The fresh address book wants the colleagues' states next.
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", static_cast<std::uint32_t>(id_));
    request->SetValue("CON.ID", GetConnectionId());
    module_.Shell().RefreshOnlineStatus(request);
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
}

void Corvex::HandleLogOut(const ctl::XMLDocument& document)
{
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
    FireResult(document, &CorvexEvents::OnGlimraStart);
}

void Corvex::HandleGlimraStop(const ctl::XMLDocument&)
{
    events_.OnGlimraStop();
}

void Corvex::HandleGlimraInvite(const ctl::XMLDocument&)
{
    events_.OnGlimraInvite();
}

}  // namespace corvex
