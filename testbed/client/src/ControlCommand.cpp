/*
 * Talks to a control port over a TCP connection that lives for one command: connect, send the
 * line, gather bytes until a newline, close. Socket failures come back as text beginning with
 * "error", the same form in which the double reports its own.
 */
#include "testbed/client/ControlCommand.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testbed {

namespace {

// One descriptor, closed when it goes.
struct Descriptor {
    int fd;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

}  // namespace

std::string SendControlCommand(std::uint16_t port, const std::string& command, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket.fd < 0 || ::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::string("error connect: ") + std::strerror(errno);
    const std::string line = command + "\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // could end the process.
    if (::send(socket.fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return std::string("error send: ") + std::strerror(errno);
    // The answer is one line; the double answers it at once, a stall
    // included.
    std::string answer;
    const auto until = Clock::now() + limit;
    for (;;) {
        const auto newline = answer.find('\n');
        if (newline != std::string::npos)
            return answer.substr(0, newline);
        // Worked out anew on each pass, so the limit bounds the whole wait: with 5000 ms given and
        // 4000 spent, poll gets 1000.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd watch{socket.fd, POLLIN, 0};
        if (left <= 0 || ::poll(&watch, 1, static_cast<int>(left)) <= 0)
            return "error no answer to " + command;
        char buffer[256];
        const ssize_t got = ::recv(socket.fd, buffer, sizeof buffer, 0);
        // Zero means the peer closed; a partial line gathered so far is dropped.
        if (got <= 0)
            return "error the control connection closed before the answer";
        answer.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace testbed
