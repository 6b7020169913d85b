/*
 * Runs a small HTTP server on the loopback address that answers directory queries from a
 * DirectoryWorld and can misbehave on request. Start opens the listener and a thread running
 * AcceptLoop, which gives each client a thread of its own in Serve: it reads one request, records
 * it, applies any pending fault, answers by the current mode and closes. The world, mode, records
 * and connection list are shared under lock_, and changed_ wakes those who wait for requests or
 * idleness. Stop writes to the eventfd wake_, which nobody reads back, so it stays readable and
 * ends the waits of all threads at once.
 */
#include "testbed/directory/DirectoryDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "testbed/common/Records.h"

namespace testbed {

namespace {

// The longest request head the double reads; a longer one is refused.
constexpr std::size_t MaxHeadLength = 16384;
// How long a connection may stay silent before the double drops it: the
// tests' patience, so that a client on a loaded machine is never dropped for
// being slow.
constexpr int IdleMs = PatienceMsInt;

// Waits until the socket has the events asked or the double stops; false on
// the stop, a time-out or an error.
bool WaitFor(int socket, short events, int wake)
{
    // The second descriptor is the stop signal, so a thread waiting for a silent client still ends
    // promptly.
    pollfd fds[2] = {{socket, events, 0}, {wake, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, IdleMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // The stop wins even when the socket is ready too.
        if (ready <= 0 || (fds[1].revents & POLLIN))
            return false;
        // A hang-up or error counts as ready, so the caller's next recv or send meets it and
        // reports the failure.
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// Sends in as many pieces as the socket takes: of 5000 bytes with 2000 accepted, the view shrinks
// to the last 3000. False means the peer is gone, the wait timed out or the double stops, and part
// of the bytes may be out already.
bool SendAll(int socket, std::string_view bytes, int wake)
{
    while (!bytes.empty()) {
        // Accepted sockets are blocking, so MSG_DONTWAIT moves the waiting into WaitFor, where the
        // stop is seen. MSG_NOSIGNAL turns a departed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!WaitFor(socket, POLLOUT, wake))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads the request head; the request line, or empty when none came whole.
std::string ReadRequestLine(int socket, int wake)
{
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
        // The size is tested before a read of at most 2048 bytes, so the head cannot grow beyond
        // 16384 + 2048 = 18432.
        if (head.size() > MaxHeadLength || !WaitFor(socket, POLLIN, wake))
            return {};
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        // The peer closed before the blank line, so the request counts as not made.
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return {};
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // The cut is at '\n' and a '\r' before it goes too, so both line endings give the same request
    // line.
    std::string line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

const char* Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Error";
    }
}

// With withLength false the client is told no size and can take only the closing of the connection
// as the end of the body; the Slow mode relies on that.
std::string Head(int status, std::size_t length, bool withLength = true)
{
    std::string head = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) +
                       "\r\nContent-Type: text/xml\r\nConnection: close\r\n";
    if (withLength)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    return head + "\r\n";
}

}  // namespace

// One accepted connection and the thread that serves it.
struct DirectoryDouble::Connection {
    // Must be joined before the Connection is destroyed, as destroying a joinable std::thread ends
    // the process; Stop and ReapFinished do so.
    std::thread thread;
    // Set under the double's lock as the thread's last act, so whoever sees it true under that
    // lock can join almost without waiting.
    std::atomic<bool> finished = false;
    // The connection's socket while it is open, under the double's lock.
    int socket = -1;
};

DirectoryDouble::DirectoryDouble(DirectoryWorld world) : world_(std::move(world))
{
    // The callback holds this, so the fault switch must not call it once the double is gone; the
    // destructor stops the switch first.
    faults_.OnDrop([this] { return DropConnections(); });
}

DirectoryDouble::~DirectoryDouble()
{
    faults_.Stop();
    Stop();
}

// True at once when there are no connections. Clients not yet accepted are not counted, and one
// may arrive right after the wait.
bool DirectoryDouble::WaitUntilIdle(std::chrono::milliseconds limit)
{
    {
        std::unique_lock guard(lock_);
        const bool idle = changed_.wait_for(guard, limit, [&] {
            return std::all_of(connections_.begin(), connections_.end(),
                               [](const auto& connection) { return connection->finished.load(); });
        });
        if (!idle)
            return false;
    }
    // Called after the guard's block has ended, since ReapFinished takes the lock itself.
    ReapFinished();
    return true;
}

// The new limit takes effect when the next request or posted message is recorded; the lists are
// not trimmed here.
void DirectoryDouble::SetRecordLimit(std::size_t limit)
{
    std::lock_guard guard(lock_);
    recordLimit_ = limit;
}

std::string DirectoryDouble::Command(const std::string& line)
{
    if (auto reply = faults_.Command(line))
        return *reply;
    return "error unknown command";
}

std::size_t DirectoryDouble::DropConnections()
{
    std::lock_guard guard(lock_);
    std::size_t count = 0;
    for (auto& connection : connections_) {
        // A negative value marks a connection whose thread has finished serving. The thread clears
        // the field under the lock before it closes, so the number cannot belong to another
        // descriptor here.
        if (connection->socket >= 0) {
            // Shut down, not closed: the connection's thread closes it.
            ::shutdown(connection->socket, SHUT_RDWR);
            ++count;
        }
    }
    return count;
}

// Asks for the end of the stall again after each slice of at most a second, so a change made
// meanwhile counts: 2500 ms left are waited as 1000, 1000 and 500. False when the double stops.
bool DirectoryDouble::WaitOutStall()
{
    for (;;) {
        const auto left = faults_.StalledUntil() - FaultSwitch::Clock::now();
        if (left <= FaultSwitch::Clock::duration::zero())
            return true;
        // Rounded up, since a remainder below one millisecond would become a time-out of 0 and
        // make the loop spin.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd wake{wake_, POLLIN, 0};
        if (::poll(&wake, 1, static_cast<int>(std::min<long long>(ms, 1000))) > 0)
            return false;
    }
}

// With port 0 the system picks a free port, which getsockname reads back for BaseUrl. Throws when
// the double runs already or cannot listen.
void DirectoryDouble::Start(std::uint16_t port)
{
    if (listener_ >= 0)
        throw std::runtime_error("the directory double runs already");
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Non-blocking, so accept4 cannot hang when a client vanishes between poll and accept.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // SO_REUSEADDR lets a fixed port be bound again while connections of an earlier run linger in
    // TIME_WAIT.
    const int yes = 1;
    if (wake_ < 0 || listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The text is taken before Stop, whose system calls may change errno.
        const std::string error = std::strerror(errno);
        // Stop copes with a half-made start: it closes what was opened and finds no threads to
        // join.
        Stop();
        throw std::runtime_error("the directory double cannot listen: " + error);
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the loop reads listener_ and wake_ without a lock.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The order matters: signal, join the acceptor so that no connection can be added, join the
// connections, then close the descriptors. A second call finds nothing to do, and Start may
// follow.
void DirectoryDouble::Stop()
{
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }
    if (acceptor_.joinable())
        acceptor_.join();
    // The list is moved out and joined without the lock, because each thread needs the lock to
    // finish; joining under it would deadlock.
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard guard(lock_);
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        connection->thread.join();
    // Closed only now, as the joined threads polled these descriptors until their end.
    if (listener_ >= 0)
        ::close(listener_);
    if (wake_ >= 0)
        ::close(wake_);
    listener_ = -1;
    wake_ = -1;
}

std::string DirectoryDouble::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Serve reads the mode once, when it records the request, so requests already past that point keep
// the former one.
void DirectoryDouble::SetMode(DirectoryMode mode)
{
    std::lock_guard guard(lock_);
    mode_ = mode;
}

// The change runs under the lock, so no page is built from a half-changed world; it should be
// short and touch only the world it is given.
void DirectoryDouble::Update(const std::function<void(DirectoryWorld&)>& change)
{
    std::lock_guard guard(lock_);
    change(world_);
}

// Returns a copy, which later posts and updates leave as it is.
DirectoryWorld DirectoryDouble::World()
{
    std::lock_guard guard(lock_);
    return world_;
}

std::vector<std::string> DirectoryDouble::RequestLines()
{
    std::lock_guard guard(lock_);
    return requests_;
}

void DirectoryDouble::ClearRequests()
{
    std::lock_guard guard(lock_);
    requests_.clear();
}

// Counts the lines held now, not those since the start, so ClearRequests begins the count afresh.
bool DirectoryDouble::WaitForRequests(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
}

std::vector<DirectoryDouble::PostedMessage> DirectoryDouble::PostedMessages()
{
    std::lock_guard guard(lock_);
    return posted_;
}

// The observer runs on the connections' threads, possibly several at once. A request that copied
// the former one before the change still calls it.
void DirectoryDouble::SetRequestObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

void DirectoryDouble::ReapFinished()
{
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard guard(lock_);
        // Closes the gaps in place and keeps the order: of A, B and C with B finished, C moves
        // into B's slot and the last slot is erased.
        auto keep = connections_.begin();
        for (auto& connection : connections_) {
            if (connection->finished)
                finished.push_back(std::move(connection));
            else
                *keep++ = std::move(connection);
        }
        connections_.erase(keep, connections_.end());
    }
    for (auto& connection : finished)
        connection->thread.join();
}

void DirectoryDouble::AcceptLoop()
{
    try {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            }
            // Tested before accepting, so a stop is not delayed by clients in the queue.
            if (fds[1].revents & POLLIN)
                return;
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                continue;
            // Joining the ended threads at each new client keeps them from piling up. It takes the
            // lock itself, so it comes before the guard below.
            ReapFinished();
            auto connection = std::make_unique<Connection>();
            Connection* self = connection.get();
            // Held until the connection is in the list: the new thread's first locking waits for
            // that, so it cannot clear its socket field before it is filled in.
            std::lock_guard guard(lock_);
            connection->socket = socket;
            connection->thread = std::thread([this, self, socket] {
                Serve(socket);
                {
                    // The field is cleared before the close; otherwise DropConnections could shut
                    // down a number the system has since given to another socket.
                    std::lock_guard closing(lock_);
                    self->socket = -1;
                }
                ::close(socket);
                // Set and notified under the lock, so WaitUntilIdle cannot miss the change between
                // its test and its sleep.
                std::lock_guard ended(lock_);
                self->finished = true;
                changed_.notify_all();
            });
            connections_.push_back(std::move(connection));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "directory double: %s\n", error.what());
    }
}

// Handles one request and leaves closing the socket to the caller. The steps have a fixed order:
// record, observe, wait out a stall, refuse, garble, and only then the mode, so a fault overrides
// the mode. Exceptions end here, as one leaving the thread would end the process.
void DirectoryDouble::Serve(int socket)
{
    try {
        const std::string line = ReadRequestLine(socket, wake_);
        if (!line.empty()) {
            DirectoryMode mode;
            std::function<void(const std::string&)> observer;
            {
                std::lock_guard guard(lock_);
                requests_.push_back(line);
                KeepLast(requests_, recordLimit_);
                // Mode and observer are copied so that the rest runs without the lock; Answer
                // takes it again, and the observer may call the double.
                mode = mode_;
                observer = observer_;
            }
            changed_.notify_all();
            if (observer)
                observer(line);
            // "GET target HTTP/1.x"
            const std::size_t first = line.find(' ');
            // Without a blank, first is npos and first + 1 wraps to 0; the search fails again and
            // the request gets 400.
            const std::size_t second = line.find(' ', first + 1);
            const bool get = line.compare(0, first, "GET") == 0 && second != std::string::npos;
            // For "GET /a.asp HTTP/1.0" the blanks are at 3 and 10, so the target is the 6
            // characters from 4, "/a.asp".
            const std::string target = get ? line.substr(first + 1, second - first - 1) : std::string();
            int status = get ? 200 : 400;
            std::string body;
            // A stall answers late; a peer that left meanwhile gets nothing.
            if (!WaitOutStall())
                return;
            if (faults_.TakeRefusal()) {
                body = "<html><body>500 Internal Server Error</body></html>";
                SendAll(socket, Head(500, body.size()) + body, wake_);
                return;
            }
            if (faults_.TakeGarble()) {
                // The page is still built, so a posted message is stored although its sender gets
                // garbage; the garbage is as long as the real body, but at least 64 bytes.
                if (get)
                    Answer(target, status, body);
                body = FaultSwitch::Garbage(std::max<std::size_t>(body.size(), 64));
                SendAll(socket, Head(200, body.size()) + body, wake_);
                return;
            }
            switch (mode) {
            case DirectoryMode::Serve:
                if (get)
                    Answer(target, status, body);
                SendAll(socket, Head(status, body.size()) + body, wake_);
                break;
            case DirectoryMode::NotFound:
                body = "<html><body>404 Not Found</body></html>";
                SendAll(socket, Head(404, body.size()) + body, wake_);
                break;
            // Sends nothing: the client sees the connection close without a status line.
            case DirectoryMode::Fail:
                break;
            case DirectoryMode::Garbage:
                body = "<html><head><title>Server Error</title></head><body>Runtime error</body></html>";
                SendAll(socket, Head(200, body.size()) + body, wake_);
                break;
            case DirectoryMode::NoMarkup:
                body = "Service temporarily unavailable.";
                SendAll(socket, Head(200, body.size()) + body, wake_);
                break;
            case DirectoryMode::Empty:
                SendAll(socket, Head(200, 0), wake_);
                break;
            case DirectoryMode::Slow: {
                if (get)
                    Answer(target, status, body);
                // The head and a first piece, then nothing until the client gives up.
                if (SendAll(socket, Head(status, 0, false) + body.substr(0, body.size() / 2), wake_)) {
                    // Reads and discards whatever comes, until the client closes, falls silent for
                    // IdleMs or the double stops.
                    char sink[256];
                    while (WaitFor(socket, POLLIN, wake_) && ::recv(socket, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                    }
                }
                break;
            }
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "directory double: %s\n", error.what());
    }
}

}  // namespace testbed
