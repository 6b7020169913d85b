#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/automation/HResult.h"
#include "platform/msgloop/MessageLoop.h"

namespace platform::automation {

class Object;

// The out-of-process server of one bus name, served from the message loop of
// the thread that connects it, so that every call, every signal and every
// object's end happen on that thread.
//
// Clients activate classes through the factory object, which the program puts
// at the root path, and then hold references to the objects they were given.
// The server remembers which client (unique bus name) holds what: a client can
// only release what it holds and only call objects it holds, and when a client
// leaves the bus everything it held is released for it.
//
// The lock count is the number of live objects plus the locks clients took
// through the factory; when it falls to zero the idle handler runs.
class Server {
public:
    // Makes a new object of a class for the calling client and returns it with
    // one reference (the client's).
    using Creator = std::function<Object*(Server& server)>;

    Server(std::string busName, std::string rootPath);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Connects to the session bus and starts serving it from the calling
    // thread's message loop; throws sdbus::Error when the bus cannot be reached.
    void Connect();
    // Connects through a given connection instead (tests with their own bus).
    void Connect(std::unique_ptr<sdbus::IConnection> connection);
    // Takes the bus name, once the class objects are in place so that an
    // activating client finds them; false when another process owns it.
    bool RequestName();
    // Gives the bus name back, so that the bus starts a new server for the
    // next client while this one ends.
    void ReleaseName();
    // The server holds the bus name (taken and not given back).
    bool OwnsName() const { return name_ == Name::Owned; }
    // Gives back what every client still holds, then leaves the bus.
    void Disconnect();
    sdbus::IConnection& Connection() { return *connection_; }
    bool IsConnected() const { return connection_ != nullptr; }

    const std::string& BusName() const { return busName_; }
    const std::string& RootPath() const { return rootPath_; }
    // The prefix of the bus errors of failed results: "<bus name>.Error.".
    std::string ErrorPrefix() const { return busName_ + ".Error."; }
    // Throws the bus error of a failed result; the call being served answers it.
    [[noreturn]] void Fail(std::uint32_t result, const std::string& message = {}) const;

    // Class objects: ProgIDs (matched without regard to case) and their makers.
    void RegisterClass(const std::string& progId, Creator creator);
    void RevokeClasses();
    // The factory's CreateInstance for the calling client.
    std::string CreateInstance(const std::string& progId, const std::string& client);
    // The client whose CreateInstance is making an object, while its class's
    // maker runs; empty otherwise.
    const std::string& Activator() const { return activator_; }
    // The factory's LockServer for the calling client.
    void LockServer(bool lock, const std::string& client);

    // The unique bus name of the client whose call is being served on the object.
    static std::string Caller(const sdbus::IObject& object);
    // Gives the client a reference to the object (a getter's result).
    void HandOut(Object& object, const std::string& client);
    // Gives back one of the client's references; fails with E_ACCESSDENIED when
    // the client holds none.
    void ReleaseFor(Object& object, const std::string& client);
    // Fails with E_ACCESSDENIED unless the client holds the object.
    void CheckHolder(const Object& object, const std::string& client) const;
    // Gives back every reference and lock of a client that left the bus.
    void DropClient(const std::string& client);
    std::size_t ClientCount() const { return clients_.size(); }

    // A new object path below the root: <root>/<kind>/<number>.
    std::string MakePath(std::string_view kind, std::uint64_t number) const;
    std::uint64_t NextSerial() { return ++serial_; }

    std::int32_t LockCount() const { return lockCount_.load(); }
    // Runs on the server's thread each time the lock count falls to zero.
    void SetIdleHandler(std::function<void()> handler) { idle_ = std::move(handler); }
    // Runs when the bus connection fails; nobody can reach the server then.
    void SetLostHandler(std::function<void()> handler) { lost_ = std::move(handler); }

    // Serves whatever the bus connection holds and re-arms its watch; the
    // program's loop calls it after every message it dispatched, since a
    // handler may have queued signals.
    void Refresh();

private:
    friend class Object;
    void Added(Object& object);
    void Removed(Object& object);
    void Retire(Object& object);
    void DeleteRetired();
    void Unlock();
    void Process();
    void OnNameOwnerChanged(sdbus::Message& message);
    // A call that keeps the server (an object made, a lock taken) after the
    // name was given back takes the name back before it answers, so that no
    // client sees the server without its name while it serves an object;
    // false when another server has the name now.
    bool KeepName();

    std::string busName_;
    enum class Name { None, Owned, GivenBack };
    Name name_ = Name::None;
    std::string rootPath_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::Slot> ownerWatch_;
    msgloop::WatchId watch_ = 0;
    std::unique_ptr<msgloop::Window> window_;
    std::map<std::string, Creator> classes_;
    // References by client: object -> count, and the factory locks.
    struct Holdings {
        std::map<Object*, std::int32_t> objects;
        std::int32_t locks = 0;
    };
    std::map<std::string, Holdings> clients_;
    std::set<Object*> objects_;
    std::string activator_;
    // Released objects waiting until no call is being served.
    std::vector<Object*> retired_;
    // How deep the server is in serving calls (Process within a handler's loop).
    int serving_ = 0;
    std::atomic<std::int32_t> lockCount_ = 0;
    std::uint64_t serial_ = 0;
    std::function<void()> idle_;
    std::function<void()> lost_;
};

}  // namespace platform::automation
