#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "platform/msgloop/Window.h"
#include "corvex/shell/HeldObject.h"
#include "corvex/shell/Options.h"

namespace ctl {
class XMLDocument;
class XMLException;
}

namespace platform::automation {
class Server;
}

namespace corvex {

class ConferenceManager;
class ContactCenterGroups;
class CorvexEvents;
class Departments;
class EngineModule;
class HomeConnection;
class OutgoingConnection;
class Inbox;
class PrivateAddressBook;
class PublicAddressBook;

// The root object of one client: its id (CX.ID of every request it makes), the
// id of the user signed in through it, and the hidden window at which the
// notifications for it arrive. Each notification is unpacked on the main thread
// and fired as an event to the client.
class Corvex : public Options::Root {
public:
    // Construction: the window, the id (taken from the module by the caller,
    // which names the object after it) and the entry in the module's list.
    Corvex(EngineModule& module, CorvexEvents& events, std::int32_t id);
    // Release: leaves the list before the window goes, then drops the
    // connections the client still had.
    ~Corvex() override;
    Corvex(const Corvex&) = delete;
    Corvex& operator=(const Corvex&) = delete;

    std::int32_t Id() const { return id_; }
    platform::msgloop::WindowHandle Window() const { return window_ ? window_->handle() : 0; }
    ctl::GlobalUniqueId UserId() const { return userId_; }

    // ICorvex members of the root object itself.
    ctl::String HelpFile() const;
    static ctl::String Version();
    bool IsUpgradeAvailable() const { return upgradeAvailable_; }
    bool IsUpgradeMandatory() const { return upgradeMandatory_; }
    const ctl::String& AvailableVersion() const { return availableVersion_; }
    // Starts the updater program with the current and the available version;
    // true when it was started. Without a valid available version nothing starts.
    bool StartRenewick();
    // A version text of four dot-separated numbers (1.0.0050.0).
    static bool IsVersionText(const ctl::String& text);

    // The home connection object's id; 0 when there is none.
    std::uint32_t GetConnectionId() const;

    // The sub-objects made on their first read; each throws when it cannot be
    // made, and the next read tries again.
    HomeConnection& GetHomeConnection(platform::automation::Server& server);
    OutgoingConnection& GetOutgoingConnection(platform::automation::Server& server);
    // Null until the client first read it.
    HomeConnection* HomeConnectionObject() const { return homeConnection_.get(); }
    // Whether the viewers may control the sharing; nobody shares without a
    // conference manager.
    bool IsGlimraControlAllowed() const;

    // The sub-objects that the handlers update; the bus object that owns them
    // sets them (none: the object is gone).
    void SetConferenceManager(ConferenceManager* manager) { conferenceManager_ = manager; }
    void SetOptions(Options* options) { options_ = options; }
    // Stores the line's status, tells the client and, for a closed conference,
    // closes the line.
    void SetLineStatus(std::int32_t line, std::int32_t status);
    // Options::Root: hands the signed-in user's id to the objects that keep
    // per-user settings; the home connection sends the changes of the user's
    // profile.
    void ReloadForUser() override;
    void RequestUserDataUpdate() override;

    // The directory and inbox objects: each made and loaded on the first get,
    // kept (one reference) for the root's life; throws sdbus::Error when one
    // cannot be put on the bus.
    PublicAddressBook& GetPublicAddressBook(platform::automation::Server& server);
    PrivateAddressBook& GetPrivateAddressBook(platform::automation::Server& server);
    Departments& GetDepartments(platform::automation::Server& server);
    Inbox& GetInbox(platform::automation::Server& server);
    ContactCenterGroups& GetContactCenterGroups(platform::automation::Server& server);

    // Reloads the inbox when it exists.
    void ReloadInbox();
    // The options' LastInboxRefresh; 0 without an options object.
    double GetLastInboxRefresh() const { return options_ ? options_->GetLastInboxRefresh() : 0; }

    // Routes the notification messages to their handlers, and the timers of
    // the lines' start waits; every other message is left alone (0).
    std::intptr_t ProcessWindowMessage(const platform::msgloop::Message& message);

    // How long a line that a join or a transferred call opened (no offer the
    // client answered) waits for the conference's first status before it is
    // closed and the conference given up: the client's own wait for an
    // accepted call that never started. Tests shorten it.
    static constexpr std::uint32_t DefaultConferenceStartWaitMs = 60000;
    static void SetConferenceStartWait(std::uint32_t milliseconds) { conferenceStartWaitMs_ = milliseconds; }

    // "<HelpPath>/OrvaneHelp.chm" from section Corvex of Zarno.INI.
    static ctl::String GetHelpFilePath();

private:
    using Handler = void (Corvex::*)(const ctl::XMLDocument&);
    struct HandlerEntry {
        std::uint32_t message;
        Handler handler;
    };
    static const HandlerEntry kHandlers[];

    // A result event: (true, 0, none) for RET.VAL 0, else the failure with
    // RET.VAL and RET.DESC. True when the result was a success.
    using ResultEvent = void (CorvexEvents::*)(bool, std::int32_t, const ctl::String&);
    bool FireResult(const ctl::XMLDocument& document, ResultEvent event);
    // RET.VAL of a result is 0.
    static bool Succeeded(const ctl::XMLDocument& document);

    void HandleLogIn(const ctl::XMLDocument& document);
    // A successful sign-in answer that lacks a key: the client is told it failed.
    void RefuseSignInAnswer(const ctl::XMLException& error);
    // The home connection's part of a successful sign-in answer.
    void TakeSignInAnswer(const ctl::XMLDocument& document, bool& passwordChanged, bool& passwordChangeSucceeded);
    void HandleChangeAvailableStatus(const ctl::XMLDocument& document);
    void HandleRefreshPublicAddressBook(const ctl::XMLDocument& document);
    void HandleRefreshContactCenterGroups(const ctl::XMLDocument& document);
    void HandleRefreshInbox(const ctl::XMLDocument& document);
    void HandleLogOut(const ctl::XMLDocument& document);
    void HandleSendMessage(const ctl::XMLDocument& document);
    void HandleSendMissedCall(const ctl::XMLDocument& document);
    void HandleTransferResponse(const ctl::XMLDocument& document);
    void HandleCallUserResponse(const ctl::XMLDocument& document);
    void HandleAcceptCall(const ctl::XMLDocument& document);
    void HandleConferenceData(const ctl::XMLDocument& document);
    void HandleConferenceStatus(const ctl::XMLDocument& document);
    void HandleConferenceWrapupRequest(const ctl::XMLDocument& document);
    void HandleLineState(const ctl::XMLDocument& document);
    // Opens the line that the notification names; true when it was opened.
    bool OpenLineOf(const ctl::XMLDocument& document);
    // The start wait of the line ran out: a conference still establishing
    // there is closed, the client told, and the engine forgets it.
    void OnConferenceStartWaitOver(std::int32_t line);
    // After a successful sign-in: the user's options, the conferencing
    // device's address, the conferencing application's settings and what the
    // device can carry.
    void LoadUserSettings(const ctl::XMLDocument& document);
    // Reads the options again when a user has signed in.
    void ReloadSignedInOptions();
    void HandleUpdateUserData(const ctl::XMLDocument& document);
    void HandleAPIMessage(const ctl::XMLDocument& document);
    void HandleChangePassword(const ctl::XMLDocument& document);
    void HandleGlimraStart(const ctl::XMLDocument& document);
    void HandleGlimraStop(const ctl::XMLDocument& document);
    void HandleGlimraInvite(const ctl::XMLDocument& document);
    void HandleGlimraParamsChanged(const ctl::XMLDocument& document);
    void HandleOnlineStatusChanged(const ctl::XMLDocument& document);

    EngineModule& module_;
    CorvexEvents& events_;
    std::unique_ptr<platform::msgloop::Window> window_;
    std::int32_t id_ = 0;
    ctl::GlobalUniqueId userId_;
    bool upgradeAvailable_ = false;
    bool upgradeMandatory_ = false;
    ctl::String availableVersion_;
    Counted<HomeConnection> homeConnection_;
    Counted<OutgoingConnection> outgoingConnection_;
    ConferenceManager* conferenceManager_ = nullptr;
    Options* options_ = nullptr;
    PublicAddressBook* publicAddressBook_ = nullptr;
    PrivateAddressBook* privateAddressBook_ = nullptr;
    Departments* departments_ = nullptr;
    Inbox* inbox_ = nullptr;
    ContactCenterGroups* contactCenterGroups_ = nullptr;
    // The conference each line's start wait runs for (lines 1 and 2).
    std::array<std::optional<ctl::GlobalUniqueId>, 2> startWaits_;
    static std::atomic<std::uint32_t> conferenceStartWaitMs_;
};

}  // namespace corvex
