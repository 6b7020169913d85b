#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "testbed/common/Patience.h"

namespace testbed {

// A client of the engine on the session bus that plays a script: it makes its
// root object, signs in, refreshes, sets its status, sends a message, places a
// call and signs out, through the engine's automation interfaces alone. Each
// event of its root object is recorded (and handed to the listener) as it
// arrives. Everything runs on the calling thread: events are taken from the
// connection while a step waits for them.
class ScriptedClient {
public:
    struct Event {
        std::string name;
        // The arguments as text: booleans "true"/"false", numbers in decimal.
        std::vector<std::string> arguments;
        // The object path the event came from.
        std::string path;

        // The vSucceeded, vErrorCode and vErrorDescription of a result event.
        bool Succeeded() const { return !arguments.empty() && arguments[0] == "true"; }
        std::int32_t ErrorCode() const;
        std::string ErrorDescription() const;
        // "OnLogIn(true, 0, "")".
        std::string Text() const;
    };
    using Listener = std::function<void(const Event&)>;

    // How long a step waits for an event that must come.
    static constexpr std::chrono::milliseconds DefaultWait = Patience;

    // Connects to the session bus (activating the engine when it is not running)
    // and makes the root object.
    explicit ScriptedClient(Listener listener = {});
    // The same on the bus at the address (a user's private bus).
    ScriptedClient(const std::string& busAddress, Listener listener);
    ~ScriptedClient();
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    const std::string& RootPath() const { return root_; }
    // Makes a new root object, as a client does whose engine ended and was
    // started again (the objects it held went with the old engine); the
    // client still listens on its old root's path as well.
    void Reconnect();
    std::string UniqueName() const { return connection_->getUniqueName(); }

    // The steps. Each sends its request; the result comes as an event.
    void SignIn(const std::string& user, const std::string& password, const std::string& site);
    void RefreshAddressBook();
    void RefreshInbox();
    void SetAvailable(bool available);
    void SendMessage(const std::string& userId, const std::string& subject, const std::string& body);
    void CallUser(const std::string& userId, const std::string& message);
    void HangUp(std::int32_t line);
    // Puts the line's conference on hold; returns to the conference on hold.
    void HoldOn(std::int32_t line);
    void ReturnFromHold();
    // Answers the call offered on the line (OnAcceptCall).
    void Accept(std::int32_t line, bool accept);
    // The conference of the line: its Status (NoConference when the line
    // holds none).
    static constexpr std::int32_t NoConference = -1;
    std::int32_t ConferenceStatus(std::int32_t line);
    // The conference's traffic totals: voice, video and data, each in and out.
    std::vector<std::int32_t> Traffic(std::int32_t line);
    // The line's conference data object, held until ReleaseAll.
    std::string ConferenceDataOf(std::int32_t line);
    // What a conference data object reads now: the traffic totals as above;
    // VoiceActive, VideoActive and DataActive; VoiceSecured, VideoSecured and
    // DataSecured; StartTime.
    struct ConferenceFigures {
        std::vector<std::int32_t> totals;
        std::vector<bool> active, secured;
        double startTime = 0;
    };
    ConferenceFigures Figures(const std::string& conferenceData);
    // Calls a method of the conference manager's application-sharing object
    // (Start, Stop, Invite, Join).
    void Sharing(const char* method);
    // That object's Status (EGlimraStatus: 1 not active, 2 and 3 capturing,
    // 4 and 5 displaying).
    std::int32_t SharingStatus();
    // The engine's process id, as the bus knows it.
    std::uint32_t EngineProcess();
    void SignOut();
    // The number of items the inbox shows.
    std::int32_t InboxCount();
    // The items the inbox shows, in its order: who sent each and its subject.
    struct InboxItem {
        std::string from, fromId, subject;
    };
    std::vector<InboxItem> InboxItems();
    // The address book's entries: their user ids, in the book's order.
    std::vector<std::string> AddressBookUsers();
    // The signed-in user's own id (the status's user).
    std::string SignedInUserId();

    // The next event not yet waited for, which must be the one named; nothing
    // when another one came first or none came within the bound.
    std::optional<Event> Expect(const std::string& name, std::chrono::milliseconds bound = DefaultWait);
    // Skips events until the one named arrives; nothing when it did not.
    std::optional<Event> WaitFor(const std::string& name, std::chrono::milliseconds bound = DefaultWait);
    // Takes whatever arrived in the bound, without waiting for anything.
    void Drain(std::chrono::milliseconds bound);
    const std::vector<Event>& Events() const { return events_; }

    // Gives back every object this client holds.
    void ReleaseAll();

    // An object that a getter of the object at the path hands out (with an
    // index when the getter takes one); the client holds it until ReleaseAll.
    std::string Get(const std::string& path, const char* interface, const char* getter);
    std::string Get(const std::string& path, const char* interface, const char* getter, std::int32_t index);
    // One of the root object's sub-objects.
    std::string Root(const char* getter);
    // A new object of a class of the engine's factory.
    std::string Create(const std::string& progId);

private:
    ScriptedClient(std::unique_ptr<sdbus::IConnection> connection, Listener listener);
    std::unique_ptr<sdbus::IProxy> Proxy(const std::string& path);
    // Serves what the connection holds or, when it held nothing, waits for
    // more until the bound; false once the bound has passed.
    bool Pump(std::chrono::steady_clock::time_point until);
    void OnSignal(sdbus::Message& message);

    std::unique_ptr<sdbus::IConnection> connection_;
    Listener listener_;
    std::string root_;
    std::vector<sdbus::Slot> eventsSlots_;
    std::vector<Event> events_;
    std::size_t next_ = 0;
    // Every path this client holds a reference to (one each).
    std::vector<std::string> held_;
};

}  // namespace testbed
