/*
 * Drives the engine through blocking D-Bus calls and collects its signals on the same thread. A
 * step fetches the sub-object it needs from the root, calls it and returns; the outcome of a
 * request arrives later as a signal. Signals wait in the connection's queue until Pump dispatches
 * them to OnSignal, which appends them to events_. Expect and WaitFor read that list through the
 * cursor next_, so an event is handed out once, while Events keeps the full record. Object paths
 * obtained on the way collect in held_, which ReleaseAll empties from the newest to the oldest.
 */
#include "testbed/client/ScriptedClient.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testbed {

namespace {

constexpr const char* BusName = "com.velmora.CorvexAPI";
constexpr const char* FactoryPath = "/com/velmora/CorvexAPI";
constexpr const char* Factory = "com.velmora.CorvexAPI.IClassFactory";
constexpr const char* Unknown = "com.velmora.CorvexAPI.IUnknown";
constexpr const char* RootInterface = "com.velmora.CorvexAPI.ICorvex";
constexpr const char* EventsInterface = "com.velmora.CorvexAPI._ICorvexEvents";
constexpr const char* Home = "com.velmora.CorvexAPI.IHomeConnection";
constexpr const char* Options = "com.velmora.CorvexAPI.ISecuredOptions";
constexpr const char* Status = "com.velmora.CorvexAPI.IStatus";
constexpr const char* Communication = "com.velmora.CorvexAPI.ICommunicationCenter";
constexpr const char* Book = "com.velmora.CorvexAPI.IPublicAddressBook";
constexpr const char* InboxInterface = "com.velmora.CorvexAPI.IInbox";
constexpr const char* MessageInterface = "com.velmora.CorvexAPI.IInboxMessage";
constexpr const char* Manager = "com.velmora.CorvexAPI.IConferenceManager";
constexpr const char* User = "com.velmora.CorvexAPI.IUserData";
constexpr const char* ConferenceData = "com.velmora.CorvexAPI.IConferenceData";
constexpr const char* SharingInterface = "com.velmora.CorvexAPI.IApplicationSharing";

// The argument types of each event ('b' boolean, 'i' 32-bit number, 's' text).
struct EventShape {
    const char* name;
    const char* types;
};
constexpr EventShape Shapes[] = {
    {"OnLogIn", "bis"},
    {"OnRefreshPublicAddressBook", "bis"},
    {"OnLogOut", "bis"},
    {"OnChangeAvailableStatus", "bis"},
    {"OnRefreshContactCenterGroups", "bis"},
    {"OnRefreshInbox", "bis"},
    {"OnSendMessage", "bis"},
    {"OnCallUserResponse", "bssis"},
    {"OnSendMissedCall", "bis"},
    {"OnAcceptCall", "isss"},
    {"OnConferenceStatusChanged", "i"},
    {"OnConferenceRosterChanged", "i"},
    {"OnConferenceWrapupRequest", "i"},
    {"OnTransferResponse", "bis"},
    {"OnAPIMessage", "s"},
    {"OnOnlineStatusChanged", "bs"},
    {"OnChangePassword", ""},
    {"ChangePasswordResult", "b"},
    {"OnGlimraStart", "bis"},
    {"OnGlimraStop", ""},
    {"OnGlimraInvite", ""},
    {"OnGlimraParamsChanged", ""},
    {"OnUpdateUserData", "b"},
};

}  // namespace

// Only an event with exactly three arguments has its second read as the code; others give 0.
// OnCallUserResponse carries five, so it gives 0 here whatever its number is.
std::int32_t ScriptedClient::Event::ErrorCode() const
{
    return arguments.size() == 3 ? std::atoi(arguments[1].c_str()) : 0;
}

// Follows the same three-argument rule as ErrorCode; other events give an empty text.
std::string ScriptedClient::Event::ErrorDescription() const
{
    return arguments.size() == 3 ? arguments[2] : std::string();
}

// Texts go in without quotes: the arguments "true", "0" and an empty text give OnLogIn(true, 0, ).
std::string ScriptedClient::Event::Text() const
{
    std::string text = name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += arguments[i];
    }
    return text + ")";
}

ScriptedClient::ScriptedClient(Listener listener)
    : ScriptedClient(sdbus::createSessionBusConnection(), std::move(listener))
{
}

ScriptedClient::ScriptedClient(const std::string& busAddress, Listener listener)
    : ScriptedClient(sdbus::createSessionBusConnectionWithAddress(busAddress), std::move(listener))
{
}

// Both public constructors end here, so the timeout, the root object and the event match are set
// up the same way for either bus.
ScriptedClient::ScriptedClient(std::unique_ptr<sdbus::IConnection> connection, Listener listener)
    : connection_(std::move(connection)), listener_(std::move(listener))
{
    // Every call to the engine (and to the bus) waits its answer as long as
    // the tests wait for an event, not sd-bus's 25 s: on a loaded computer an
    // engine the bus starts for the first call answers it only once started.
    connection_->setMethodCallTimeout(Patience);
    // Makes the first engine call, so it has to follow the timeout setting above.
    Reconnect();
}

// Old paths are forgotten without a Release, which suits an engine that has ended; one still
// running would keep those references counted. Events already recorded and the cursor next_ are
// left as they are, so unread events of the old root still come first.
void ScriptedClient::Reconnect()
{
    // Must come before Create, which adds the new root to held_. That also puts the root at the
    // bottom of the list, where ReleaseAll reaches it last.
    held_.clear();
    root_ = Create("CorvexAPI.Corvex");
    // The engine sends the root object's events to this connection alone.
    eventsSlots_.push_back(connection_->addMatch(
        std::string("type='signal',interface='") + EventsInterface + "',path='" + root_ + "'",
        [this](sdbus::Message& message) { OnSignal(message); }));
}

// An exception must not leave a destructor, as it would end the process. The first Release that
// fails ends the loop, and the remaining paths are dropped with the object.
ScriptedClient::~ScriptedClient()
{
    try {
        ReleaseAll();
    } catch (const sdbus::Error&) {
        // The engine is gone; it gave everything back itself.
    }
}

// The proxy borrows the connection and is made afresh for a path, so it must not outlive this
// client. Dropping it gives nothing back to the engine; only a Release call does.
std::unique_ptr<sdbus::IProxy> ScriptedClient::Proxy(const std::string& path)
{
    return sdbus::createProxy(*connection_, BusName, path);
}

// The path enters held_ only after a call succeeded, so a failed creation leaves nothing to
// release.
std::string ScriptedClient::Create(const std::string& progId)
{
    sdbus::ObjectPath path;
    const auto create = [&] {
        Proxy(FactoryPath)->callMethod("CreateInstance").onInterface(Factory).withArguments(progId).storeResultsTo(path);
    };
    try {
        create();
    } catch (const sdbus::Error& error) {
        // An engine that gave the bus name back as it leaves refuses the call
        // routed to it just then; asked once more, the call reaches the
        // engine that serves the name now (or starts one).
        if (error.getName() != std::string(BusName) + ".Error.CO_E_SERVER_STOPPING")
            throw;
        // A second refusal is not caught here and reaches the caller.
        create();
    }
    held_.push_back(path);
    return path;
}

// Adds one entry to held_ per successful call, even when the path is already there, so two fetches
// of one object are matched by two Release calls. An error from the call is thrown before anything
// is added.
std::string ScriptedClient::Get(const std::string& path, const char* interface, const char* getter)
{
    sdbus::ObjectPath result;
    Proxy(path)->callMethod(getter).onInterface(interface).storeResultsTo(result);
    held_.push_back(result);
    return result;
}

// The index goes out as a 32-bit number; the bookkeeping is the same as in the getter without one.
std::string ScriptedClient::Get(const std::string& path, const char* interface, const char* getter,
                                std::int32_t index)
{
    sdbus::ObjectPath result;
    Proxy(path)->callMethod(getter).onInterface(interface).withArguments(index).storeResultsTo(result);
    held_.push_back(result);
    return result;
}

// Steps call this anew instead of keeping the result, so held_ grows as the script runs: two
// RefreshInbox calls leave two inbox entries until ReleaseAll.
std::string ScriptedClient::Root(const char* getter)
{
    return Get(root_, RootInterface, getter);
}

// The options object is filled completely before LogIn receives its path. The boolean reply is not
// passed on; a caller learns the outcome by waiting for OnLogIn.
void ScriptedClient::SignIn(const std::string& user, const std::string& password, const std::string& site)
{
    const std::string options = Create("CorvexAPI.SecuredOptions");
    auto credentials = Proxy(options);
    credentials->setProperty("StorePassword").onInterface(Options).toValue(false);
    credentials->setProperty("UserName").onInterface(Options).toValue(user);
    credentials->setProperty("Site").onInterface(Options).toValue(site);
    credentials->callMethod("UsePassword").onInterface(Options).withArguments(password);
    bool started = false;
    // The path is wrapped as an ObjectPath because D-Bus gives object paths and plain strings
    // different types, and a std::string would be sent as the latter.
    Proxy(Root("HomeConnection"))
        ->callMethod("LogIn")
        .onInterface(Home)
        .withArguments(sdbus::ObjectPath(options))
        .storeResultsTo(started);
}

void ScriptedClient::RefreshAddressBook()
{
    bool sent = false;
    Proxy(Root("PublicAddressBook"))->callMethod("Refresh").onInterface(Book).storeResultsTo(sent);
}

// Reads what the book holds now and does not refresh it; RefreshAddressBook and its event come
// first when fresh entries are needed.
std::vector<std::string> ScriptedClient::AddressBookUsers()
{
    const std::string book = Root("PublicAddressBook");
    auto proxy = Proxy(book);
    const std::int32_t count = proxy->getProperty("Count").onInterface(Book).get<std::int32_t>();
    std::vector<std::string> users;
    // Positions start at 1: a count of 3 asks for 1, 2 and 3, and a count of 0 gives an empty
    // list.
    for (std::int32_t i = 1; i <= count; ++i) {
        sdbus::ObjectPath entry;
        proxy->callMethod("GetUser").onInterface(Book).withArguments(i).storeResultsTo(entry);
        users.push_back(Proxy(entry)->getProperty("UserID").onInterface(User).get<std::string>());
        // Entries bypass Get and held_, so they are released here, one by one; otherwise a large
        // book would keep all its entries referenced. An error thrown before this line skips the
        // Release of that entry.
        Proxy(entry)->callMethod("Release").onInterface(Unknown);
    }
    return users;
}

// Walks from the home connection through its status to the user; the three objects stay in held_.
std::string ScriptedClient::SignedInUserId()
{
    const std::string status = Get(Root("HomeConnection"), Home, "Status");
    return Proxy(Get(status, Status, "User"))->getProperty("UserID").onInterface(User).get<std::string>();
}

void ScriptedClient::RefreshInbox()
{
    bool sent = false;
    Proxy(Root("Inbox"))->callMethod("Refresh").onInterface(InboxInterface).storeResultsTo(sent);
}

std::int32_t ScriptedClient::InboxCount()
{
    return Proxy(Root("Inbox"))->getProperty("Count").onInterface(InboxInterface).get<std::int32_t>();
}

// Unlike the address book's entries, the messages are fetched through Get and stay held until
// ReleaseAll. The count is read once, before the loop.
std::vector<ScriptedClient::InboxItem> ScriptedClient::InboxItems()
{
    const std::string inbox = Root("Inbox");
    const std::int32_t count = Proxy(inbox)->getProperty("Count").onInterface(InboxInterface).get<std::int32_t>();
    std::vector<InboxItem> items;
    for (std::int32_t i = 1; i <= count; ++i) {
        auto message = Proxy(Get(inbox, InboxInterface, "GetMessage", i));
        InboxItem item;
        item.from = message->getProperty("From").onInterface(MessageInterface).get<std::string>();
        item.fromId = message->getProperty("FromID").onInterface(MessageInterface).get<std::string>();
        item.subject = message->getProperty("Subject").onInterface(MessageInterface).get<std::string>();
        items.push_back(std::move(item));
    }
    return items;
}

// The communication center is reached through the status object, so one call adds three paths to
// held_.
void ScriptedClient::SetAvailable(bool available)
{
    const std::string status = Get(Root("HomeConnection"), Home, "Status");
    Proxy(Get(status, Status, "CommunicationCenter"))
        ->callMethod("ChangeAvailableStatus")
        .onInterface(Communication)
        .withArguments(available);
}

// Returns once the engine has replied to the call; the result of the sending itself is the
// OnSendMessage event.
void ScriptedClient::SendMessage(const std::string& userId, const std::string& subject, const std::string& body)
{
    Proxy(Root("Inbox"))->callMethod("SendMessage").onInterface(InboxInterface).withArguments(userId, subject, body);
}

void ScriptedClient::CallUser(const std::string& userId, const std::string& message)
{
    Proxy(Root("ConferenceManager"))->callMethod("CallUser").onInterface(Manager).withArguments(userId, message);
}

void ScriptedClient::HangUp(std::int32_t line)
{
    Proxy(Root("ConferenceManager"))->callMethod("HangUp").onInterface(Manager).withArguments(line);
}

void ScriptedClient::HoldOn(std::int32_t line)
{
    Proxy(Root("ConferenceManager"))->callMethod("HoldOn").onInterface(Manager).withArguments(line);
}

void ScriptedClient::ReturnFromHold()
{
    Proxy(Root("ConferenceManager"))->callMethod("ReturnFromHold").onInterface(Manager);
}

void ScriptedClient::Accept(std::int32_t line, bool accept)
{
    Proxy(Root("ConferenceManager"))->callMethod("Accept").onInterface(Manager).withArguments(line, accept);
}

// Calls GetConferenceData directly instead of through Get, because the answer may be the path "/",
// which stands for no object and must not enter held_.
std::int32_t ScriptedClient::ConferenceStatus(std::int32_t line)
{
    sdbus::ObjectPath data;
    Proxy(Root("ConferenceManager"))
        ->callMethod("GetConferenceData")
        .onInterface(Manager)
        .withArguments(line)
        .storeResultsTo(data);
    if (data == "/")
        return NoConference;
    held_.push_back(data);
    return Proxy(data)->getProperty("Status").onInterface(ConferenceData).get<std::int32_t>();
}

std::vector<std::int32_t> ScriptedClient::Traffic(std::int32_t line)
{
    return Figures(ConferenceDataOf(line)).totals;
}

std::string ScriptedClient::ConferenceDataOf(std::int32_t line)
{
    return Get(Root("ConferenceManager"), Manager, "GetConferenceData", line);
}

// Reads the object by several separate calls, so the figures are not one snapshot: traffic may
// move on between them.
ScriptedClient::ConferenceFigures ScriptedClient::Figures(const std::string& conferenceData)
{
    const auto data = Proxy(conferenceData);
    ConferenceFigures figures;
    // The six elements must exist before the call below stores into them by reference.
    figures.totals.resize(6);
    auto& totals = figures.totals;
    data->callMethod("GetTrafficTotal")
        .onInterface(ConferenceData)
        .storeResultsTo(totals[0], totals[1], totals[2], totals[3], totals[4], totals[5]);
    // The order fixes the indexes in both lists: 0 voice, 1 video, 2 data. The property names are
    // joined from two parts, such as "Voice" and "Active" to "VoiceActive".
    for (const char* medium : {"Voice", "Video", "Data"}) {
        figures.active.push_back(data->getProperty(std::string(medium) + "Active").onInterface(ConferenceData).get<bool>());
        figures.secured.push_back(
            data->getProperty(std::string(medium) + "Secured").onInterface(ConferenceData).get<bool>());
    }
    figures.startTime = data->getProperty("StartTime").onInterface(ConferenceData).get<double>();
    return figures;
}

// The name is passed on unchecked, and a method the object lacks comes back as a thrown
// sdbus::Error.
void ScriptedClient::Sharing(const char* method)
{
    Proxy(Get(Root("ConferenceManager"), Manager, "Glimra"))->callMethod(method).onInterface(SharingInterface);
}

std::int32_t ScriptedClient::SharingStatus()
{
    return Proxy(Get(Root("ConferenceManager"), Manager, "Glimra"))
        ->getProperty("Status")
        .onInterface(SharingInterface)
        .get<std::int32_t>();
}

// Asks the bus itself, not the engine, so it does not start one: when nobody owns the name, the
// bus answers with an error, which is thrown.
std::uint32_t ScriptedClient::EngineProcess()
{
    std::uint32_t pid = 0;
    sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus")
        ->callMethod("GetConnectionUnixProcessID")
        .onInterface("org.freedesktop.DBus")
        .withArguments(std::string(BusName))
        .storeResultsTo(pid);
    return pid;
}

void ScriptedClient::SignOut()
{
    Proxy(Root("HomeConnection"))->callMethod("LogOut").onInterface(Home);
}

// The root's own reference goes too, while root_ keeps the old path; Reconnect makes a new root
// for further steps.
void ScriptedClient::ReleaseAll()
{
    // The root goes last: what it handed out may still be released first.
    while (!held_.empty()) {
        const std::string path = held_.back();
        // Removed before the call, so a Release that throws is not tried again for the same path
        // by a later ReleaseAll.
        held_.pop_back();
        Proxy(path)->callMethod("Release").onInterface(Unknown);
    }
}

// Runs inside Pump, as the connection dispatches a matched signal. An event missing from Shapes is
// still recorded, with no arguments.
void ScriptedClient::OnSignal(sdbus::Message& message)
{
    Event event{message.getMemberName(), {}, message.getPath()};
    const auto shape = std::find_if(std::begin(Shapes), std::end(Shapes),
                                    [&](const EventShape& s) { return event.name == s.name; });
    try {
        for (const char* type = shape != std::end(Shapes) ? shape->types : ""; *type; ++type) {
            if (*type == 'b') {
                bool value = false;
                message >> value;
                event.arguments.push_back(value ? "true" : "false");
            } else if (*type == 'i') {
                std::int32_t value = 0;
                message >> value;
                event.arguments.push_back(std::to_string(value));
            } else {
                std::string value;
                message >> value;
                event.arguments.push_back(value);
            }
        }
    } catch (const sdbus::Error& error) {
        // Keeps the arguments read so far and adds the error as a last one, so a malformed signal
        // is still visible in Events and does not throw out of the dispatch.
        event.arguments.push_back(std::string("<unreadable: ") + error.what() + ">");
    }
    // Recorded before the listener runs, so the listener finds the event in Events already. The
    // reference it gets points into events_ and may dangle once another event is added; a listener
    // that keeps the event must copy it.
    events_.push_back(event);
    if (listener_)
        listener_(events_.back());
}

bool ScriptedClient::Pump(std::chrono::steady_clock::time_point until)
{
    bool served = false;
    // Dispatch comes before poll because a blocking method call may already have read signals off
    // the socket into the queue, and poll would not report those.
    while (connection_->processPendingRequest())
        served = true;
    // What was served may be what the caller waits for.
    if (served)
        return true;
    // Rounded down to whole milliseconds: 0.4 ms left counts as 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    const sdbus::IConnection::PollData data = connection_->getEventLoopPollData();
    pollfd watch{data.fd, data.events, 0};
    int timeout = static_cast<int>(left.count());
    if (data.timeout_usec != UINT64_MAX)
        timeout = std::min<int>(timeout, static_cast<int>(data.timeout_usec / 1000 + 1));
    ::poll(&watch, 1, timeout);
    // True even if poll woke for nothing; the caller's next Pump dispatches what came or finds the
    // bound passed.
    return true;
}

// The event is consumed even when its name is wrong. With A and B unread, Expect("B") takes A and
// returns nothing, and a second Expect("B") returns B.
std::optional<ScriptedClient::Event> ScriptedClient::Expect(const std::string& name, std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    // Loops because Pump may return true without a new event, having served some other message or
    // merely woken.
    while (next_ >= events_.size()) {
        if (!Pump(until) && next_ >= events_.size())
            return std::nullopt;
    }
    const Event& event = events_[next_++];
    if (event.name != name)
        return std::nullopt;
    return event;
}

// Looks through events already recorded but unread before it waits. With A, B and C unread,
// WaitFor("B") passes over A and returns B, leaving C for the next call.
std::optional<ScriptedClient::Event> ScriptedClient::WaitFor(const std::string& name, std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        while (next_ < events_.size()) {
            const Event& event = events_[next_++];
            if (event.name == name)
                return event;
        }
        if (!Pump(until) && next_ >= events_.size())
            return std::nullopt;
    }
}

// Keeps pumping until the bound has passed, even if events came early. The cursor next_ does not
// move, so a later Expect or WaitFor still sees what was taken in; a bound of zero just serves
// what is pending.
void ScriptedClient::Drain(std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (Pump(until)) {
    }
}

}  // namespace testbed
