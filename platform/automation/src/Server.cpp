#include "platform/automation/Server.h"

#include <algorithm>
#include <cctype>

#include "platform/automation/Object.h"

namespace platform::automation {

namespace {

// Messages of the server's own window.
constexpr std::uint32_t kDeleteObject = msgloop::WM_USER + 1;
constexpr std::uint32_t kProcess = msgloop::WM_USER + 2;
constexpr std::uintptr_t kTimeoutTimer = 1;
// A class name longer than this is cut where an error message repeats it.
constexpr std::size_t kEchoedNameLimit = 256;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A caller's name as an error may repeat it: at most kEchoedNameLimit bytes,
// cut before a character that would not fit whole, with "..." when cut.
std::string EchoedName(const std::string& name)
{
    if (name.size() <= kEchoedNameLimit)
        return name;
    std::size_t cut = kEchoedNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "...";
}

}  // namespace

Server::Server(std::string busName, std::string rootPath)
    : busName_(std::move(busName)), rootPath_(std::move(rootPath))
{
}

Server::~Server()
{
    Disconnect();
}

void Server::Connect()
{
    Connect(sdbus::createSessionBusConnection());
}

void Server::Connect(std::unique_ptr<sdbus::IConnection> connection)
{
    connection_ = std::move(connection);
    window_ = std::make_unique<msgloop::Window>(
        [this](const msgloop::Message& message) -> std::intptr_t {
            if (message.message == kDeleteObject && serving_ == 0)
                DeleteRetired();
            else if (message.message == kProcess || message.message == msgloop::WM_TIMER)
                Process();
            return 0;
        });
    // A client that leaves the bus loses its unique name: everything it held
    // is given back for it.
    ownerWatch_ = std::make_unique<sdbus::Slot>(connection_->addMatch(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg2=''",
        [this](sdbus::Message& message) { OnNameOwnerChanged(message); }));
    const auto poll = connection_->getEventLoopPollData();
    watch_ = msgloop::AddWatch(poll.fd, static_cast<std::uint32_t>(poll.events),
                               [this](std::uint32_t) { Process(); });
    Refresh();
}

bool Server::RequestName()
{
    try {
        connection_->requestName(busName_);
        name_ = Name::Owned;
        Refresh();
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

void Server::ReleaseName()
{
    if (!connection_)
        return;
    try {
        if (name_ == Name::Owned)
            name_ = Name::GivenBack;
        connection_->releaseName(busName_);
    } catch (const sdbus::Error&) {
        // The name was never ours or the bus is gone: nothing to give back.
    }
}

bool Server::KeepName()
{
    if (name_ != Name::GivenBack)
        return true;
    // Taken here without serving the calls that wait: they are served in
    // their turn once this one is answered.
    try {
        connection_->requestName(busName_);
        name_ = Name::Owned;
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

void Server::Disconnect()
{
    if (!connection_)
        return;
    if (watch_)
        msgloop::RemoveWatch(watch_);
    watch_ = 0;
    ownerWatch_.reset();
    ReleaseName();
    while (!clients_.empty())
        DropClient(clients_.begin()->first);
    window_.reset();
    // Objects still waiting for deletion go now, while the connection lives.
    if (serving_ == 0)
        DeleteRetired();
    connection_.reset();
}

void Server::Fail(std::uint32_t result, const std::string& message) const
{
    throw sdbus::Error(ErrorName(ErrorPrefix(), result), message.empty() ? HResultName(result) : message);
}

void Server::RegisterClass(const std::string& progId, Creator creator)
{
    classes_[Lower(progId)] = std::move(creator);
}

void Server::RevokeClasses()
{
    classes_.clear();
}

std::string Server::CreateInstance(const std::string& progId, const std::string& client)
{
    const auto found = classes_.find(Lower(progId));
    if (found == classes_.end())
        Fail(CLASS_E_CLASSNOTAVAILABLE, "No class is registered for " + EchoedName(progId) + ".");
    if (!KeepName())
        Fail(CO_E_SERVER_STOPPING, "The server is stopping; another one serves the bus name now.");
    // The maker may keep who asked for the object (a root object sends its
    // events to that client alone); the new object has no call of its own yet.
    activator_ = client;
    Object* object = nullptr;
    try {
        object = found->second(*this);
    } catch (...) {
        activator_.clear();
        throw;
    }
    activator_.clear();
    if (!object)
        Fail(E_FAIL);
    HandOut(*object, client);
    return object->Path();
}

void Server::LockServer(bool lock, const std::string& client)
{
    if (lock) {
        if (!KeepName())
            Fail(CO_E_SERVER_STOPPING, "The server is stopping; another one serves the bus name now.");
        ++clients_[client].locks;
        ++lockCount_;
        return;
    }
    const auto found = clients_.find(client);
    if (found == clients_.end() || found->second.locks == 0)
        Fail(E_UNEXPECTED, "The caller holds no lock.");
    --found->second.locks;
    if (found->second.locks == 0 && found->second.objects.empty())
        clients_.erase(found);
    Unlock();
}

std::string Server::Caller(const sdbus::IObject& object)
{
    const sdbus::Message* message = object.getCurrentlyProcessedMessage();
    return message ? message->getSender() : std::string();
}

void Server::HandOut(Object& object, const std::string& client)
{
    ++clients_[client].objects[&object];
    object.AddRef();
}

void Server::ReleaseFor(Object& object, const std::string& client)
{
    CheckHolder(object, client);
    const auto holder = clients_.find(client);
    auto& objects = holder->second.objects;
    const auto held = objects.find(&object);
    if (--held->second == 0)
        objects.erase(held);
    if (objects.empty() && holder->second.locks == 0)
        clients_.erase(holder);
    object.Release();
}

// A released object still answers until the loop deletes it: its calls fail
// as calls to a disconnected object.
void Server::CheckHolder(const Object& object, const std::string& client) const
{
    const auto holder = clients_.find(client);
    if (holder == clients_.end() || !holder->second.objects.count(const_cast<Object*>(&object)))
        Fail(object.IsReleased() ? RPC_E_DISCONNECTED : E_ACCESSDENIED,
             "The caller holds no reference to " + object.Path() + ".");
}

void Server::DropClient(const std::string& client)
{
    const auto found = clients_.find(client);
    if (found == clients_.end())
        return;
    Holdings holdings = std::move(found->second);
    clients_.erase(found);
    for (auto& [object, count] : holdings.objects)
        while (count-- > 0)
            object->Release();
    while (holdings.locks-- > 0)
        Unlock();
}

std::string Server::MakePath(std::string_view kind, std::uint64_t number) const
{
    return rootPath_ + "/" + std::string(kind) + "/" + std::to_string(number);
}

void Server::Added(Object& object)
{
    objects_.insert(&object);
    ++lockCount_;
}

void Server::Removed(Object& object)
{
    objects_.erase(&object);
    Unlock();
}

void Server::Retire(Object& object)
{
    // The object may be serving the call that released it, or the code that
    // released it may still be on the stack: it goes once the server is outside
    // every call (at the end of Process) or once the loop is back (the posted
    // message). A full queue only makes it wait for the next of these.
    retired_.push_back(&object);
    if (serving_ > 0)
        return;
    if (window_)
        msgloop::PostMessage(window_->handle(), kDeleteObject, 0, 0);
    else
        DeleteRetired();  // no loop and no call: nothing can be using it
}

void Server::DeleteRetired()
{
    // A destructor may release further objects; they join the next round.
    while (!retired_.empty()) {
        std::vector<Object*> objects;
        objects.swap(retired_);
        for (Object* object : objects)
            delete object;
    }
}

void Server::Unlock()
{
    if (--lockCount_ == 0 && idle_)
        idle_();
}

void Server::OnNameOwnerChanged(sdbus::Message& message)
{
    std::string name;
    std::string oldOwner;
    std::string newOwner;
    message >> name >> oldOwner >> newOwner;
    if (newOwner.empty())
        DropClient(name);
}

void Server::Process()
{
    if (!connection_)
        return;
    bool lost = false;
    {
        // A handler may run a loop of its own that comes back here: only the
        // outermost Process is outside every call, whatever leaves it.
        struct Serving {
            Server& server;
            explicit Serving(Server& s) : server(s) { ++server.serving_; }
            ~Serving()
            {
                if (--server.serving_ == 0)
                    server.DeleteRetired();
            }
        } serving(*this);
        try {
            while (connection_->processPendingRequest()) {
            }
        } catch (const sdbus::Error&) {
            lost = true;
        }
    }
    if (lost) {
        // The bus is gone: nobody can reach the server any more.
        msgloop::RemoveWatch(watch_);
        watch_ = 0;
        if (lost_)
            lost_();
    }
}

void Server::Refresh()
{
    if (!connection_ || !watch_)
        return;
    Process();
    if (!watch_)
        return;
    const auto poll = connection_->getEventLoopPollData();
    msgloop::ModifyWatch(watch_, static_cast<std::uint32_t>(poll.events));
    const int timeout = poll.getPollTimeout();
    if (timeout == 0)
        msgloop::PostMessage(window_->handle(), kProcess, 0, 0);
    else if (timeout > 0)
        msgloop::SetTimer(window_->handle(), kTimeoutTimer, static_cast<std::uint32_t>(timeout));
    else
        msgloop::KillTimer(window_->handle(), kTimeoutTimer);
}

}  // namespace platform::automation
