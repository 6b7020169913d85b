#include "ctl/SocketReadiness.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "ctl/SocketError.h"

namespace ctl {

namespace {

// The pending error of the socket, which reading also clears.
std::int32_t PendingSocketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return SocketErrorFromErrno(error);
}

constexpr short BrokenMask = POLLERR | POLLHUP | POLLNVAL;

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SocketReadiness::Start(Mode mode)
{
    Arm(mode);
    acceptResumeMs_ = 0;
    keptCloseError_ = 0;
}

void SocketReadiness::Arm(Mode mode)
{
    static constexpr struct {
        Mode mode;
        std::uint32_t armed;
    } ArmedByMode[] = {
        {Mode::Idle, 0},
        {Mode::Connecting, Connect},
        {Mode::Connected, Read | Write | Close},
        {Mode::Listening, Accept | Close},
        {Mode::Datagram, Read | Write},
    };
    for (const auto& entry : ArmedByMode) {
        if (entry.mode == mode) {
            mode_ = mode;
            armed_ = readDirect_.load() ? entry.armed & ~static_cast<std::uint32_t>(Read) : entry.armed;
        }
    }
}

void SocketReadiness::KeepCloseError(std::int32_t error)
{
    keptCloseError_ = error;
}

std::int32_t SocketReadiness::TakeError(int fd)
{
    const std::int32_t pending = PendingSocketError(fd);
    const std::int32_t kept = keptCloseError_.exchange(0);
    return pending != 0 ? pending : kept;
}

void SocketReadiness::DeferAccept(std::uint32_t milliseconds)
{
    armed_.fetch_and(~static_cast<std::uint32_t>(Accept));
    // Never 0, which means nothing is deferred.
    const std::int64_t resume = NowMs() + milliseconds;
    acceptResumeMs_ = resume != 0 ? resume : 1;
}

int SocketReadiness::ResumeDeferred()
{
    const std::int64_t resume = acceptResumeMs_.load();
    if (resume == 0)
        return -1;
    const std::int64_t left = resume - NowMs();
    if (left > 0)
        return static_cast<int>(left);
    std::int64_t expected = resume;
    if (acceptResumeMs_.compare_exchange_strong(expected, 0))
        RearmAccept();
    return -1;
}

void SocketReadiness::FailConnect(std::int32_t error)
{
    Start(Mode::Idle);
    pendingConnectError_ = error != 0 ? error : WSAECONNREFUSED;
}

short SocketReadiness::PollEvents() const
{
    const std::uint32_t armed = armed_.load();
    short events = 0;
    switch (mode_.load()) {
    case Mode::Connecting:
        events = (armed & Connect) ? POLLOUT : 0;
        break;
    case Mode::Connected:
        // A peer's close is only looked for while reading is armed, so that the
        // bytes before it are reported and taken first.
        if (armed & Read)
            events |= POLLIN | POLLRDHUP;
        if (armed & Write)
            events |= POLLOUT;
        break;
    case Mode::Listening:
        events = (armed & Accept) ? POLLIN : 0;
        break;
    case Mode::Datagram:
        if (armed & Read)
            events |= POLLIN;
        if (armed & Write)
            events |= POLLOUT;
        break;
    case Mode::Idle:
        break;
    }
    return events;
}

SocketReadiness::Events SocketReadiness::Take(int fd, short revents)
{
    Events events;
    if (const std::int32_t failed = pendingConnectError_.exchange(0)) {
        events.occurred = Connect;
        events.connectError = failed;
        return events;
    }
    const std::uint32_t armed = armed_.load();
    switch (mode_.load()) {
    case Mode::Connecting:
        if ((armed & Connect) && (revents & (POLLOUT | BrokenMask))) {
            events.occurred = Connect;
            events.connectError = TakeError(fd);
            if (events.connectError == WSAECONNRESET || events.connectError == WSAECONNABORTED) {
                // Connected, and already dropped by the peer before anyone looked.
                events.occurred |= Close;
                events.closeError = events.connectError;
                events.connectError = 0;
                Start(Mode::Idle);
                break;
            }
            if (events.connectError != 0) {
                Start(Mode::Idle);
                break;
            }
            // A receive may meet the peer's reset and keep its error between
            // the look above and this: the close that follows reports it.
            Arm(datagram_ ? Mode::Datagram : Mode::Connected);
            if (revents & POLLOUT) {
                // Connected and writable: the first write event comes with it.
                events.occurred |= Write;
                armed_.fetch_and(~static_cast<std::uint32_t>(Write));
            }
        }
        break;
    case Mode::Connected:
        if ((armed & Read) && (revents & (POLLIN | POLLRDHUP | BrokenMask))) {
            // Plain POLLIN on a stream means bytes to read; only an end or an
            // error needs asking whether bytes are left before it.
            int waiting = 0;
            if (!(revents & (POLLRDHUP | BrokenMask)) ||
                (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)) {
                events.occurred |= Read;
                armed_.fetch_and(~static_cast<std::uint32_t>(Read));
            } else {
                // Nothing left to read: the stream has ended, cleanly or not.
                events.occurred |= Close;
                events.closeError = TakeError(fd);
                Start(Mode::Idle);
                return events;
            }
        }
        if ((armed & Write) && (revents & POLLOUT)) {
            events.occurred |= Write;
            armed_.fetch_and(~static_cast<std::uint32_t>(Write));
        }
        if ((revents & BrokenMask) && !(events.occurred & Write)) {
            // Writing is over; stop polling until a receive takes the data still
            // waiting and lets the close be seen.
            armed_.fetch_and(~static_cast<std::uint32_t>(Write));
        }
        break;
    case Mode::Listening:
        if ((armed & Accept) && (revents & POLLIN)) {
            events.occurred |= Accept;
            armed_.fetch_and(~static_cast<std::uint32_t>(Accept));
        } else if (revents & BrokenMask) {
            events.occurred |= Close;
            events.closeError = PendingSocketError(fd);
            Start(Mode::Idle);
        }
        break;
    case Mode::Datagram:
        if (revents & POLLERR) {
            // An ICMP error for an earlier datagram: reading the error clears it.
            const std::int32_t error = PendingSocketError(fd);
            if (armed & Read) {
                events.occurred |= Read;
                events.readError = error;
                armed_.fetch_and(~static_cast<std::uint32_t>(Read));
            }
        } else if ((armed & Read) && (revents & POLLIN)) {
            events.occurred |= Read;
            armed_.fetch_and(~static_cast<std::uint32_t>(Read));
        }
        if ((armed & Write) && (revents & POLLOUT)) {
            events.occurred |= Write;
            armed_.fetch_and(~static_cast<std::uint32_t>(Write));
        }
        break;
    case Mode::Idle:
        break;
    }
    return events;
}

}  // namespace ctl
