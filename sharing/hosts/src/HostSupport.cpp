/*
 * Runs a host's descriptor handlers on one thread with poll, and provides line output and loopback
 * TCP sockets. Run waits on a wake pipe, standard input and the watched descriptors and calls the
 * handlers itself, so a slow handler holds up the others. Quit writes to the pipe, which lets
 * another thread end a waiting loop.
 */
#include "glimra/hosts/HostSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace glimra::hosts {

void Say(const std::string& line)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Hex(const void* data, unsigned long length, unsigned long limit)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    for (unsigned long i = 0; i < length && i < limit; ++i) {
        // The high half comes first, so 0xa5 gives "a5"; bytes past the limit are left out without
        // a mark.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

int RunReporting(int (*run)(int, char**), int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        Say(std::string("error: ") + error.what());
    } catch (...) {
        Say("error: unexpected exception");
    }
    return 1;
}

bool WriteAll(int fd, const void* data, unsigned long length)
{
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which would by
        // default end the process. send may take only part of the data; after a false return some
        // bytes may already be out.
        const ssize_t written = send(fd, bytes, length, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<unsigned long>(written);
    }
    return true;
}

namespace {

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void NoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

int ListenOnLoopback(std::uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    // Binding to port 0 lets the system choose; getsockname then puts the chosen port into
    // address. On failure the caller's port is unchanged.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int ConnectToLoopback(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    NoDelay(fd);
    return fd;
}

HostLoop::HostLoop()
{
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

HostLoop::~HostLoop()
{
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

void HostLoop::Quit()
{
    const char byte = 1;
    // The byte is never read, so a Quit made before Run or inside a handler still ends the loop.
    if (write(wake_[1], &byte, 1) < 0) quit_ = true;
}

void HostLoop::ReadCommands()
{
    char buffer[512];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        quit_ = true;
        return;
    }
    pending_.append(buffer, static_cast<size_t>(count));
    // A read may end inside a line: "clo", then "se" with a newline, gives one command "close".
    // The unfinished rest waits in pending_.
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (command_) command_(line);
    }
}

void HostLoop::Run()
{
    while (!quit_) {
        // Built anew each round because handlers may change the watched set; slots 0 and 1 are
        // fixed.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        for (const auto& [fd, handler] : watched_) fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        if (fds[1].revents != 0) ReadCommands();
        for (size_t i = 2; i < fds.size() && !quit_; ++i) {
            // A handler may unwatch descriptors, its own or others.
            auto found = watched_.find(fds[i].fd);
            // Any revents counts, not just POLLIN, so a hang-up or error also reaches the handler.
            if (fds[i].revents != 0 && found != watched_.end()) {
                // The copy keeps the function alive when the handler unwatches its own descriptor,
                // which erases the stored one.
                auto handler = found->second;
                handler();
            }
        }
    }
}

}  // namespace glimra::hosts
