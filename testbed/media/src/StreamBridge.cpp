/*
 * Joins one loopback TCP connection to a set of callbacks and a Write call. Listen or Connect
 * starts the single thread, which passes what it reads to received_; Attach publishes the socket
 * in fd_ and first sends what Write had held. lock_ covers fd_, held_ and the writes, so the bytes
 * keep their order.
 */
#include "StreamBridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "glimra/hosts/HostSupport.h"

namespace testbed {

using glimra::hosts::ConnectToLoopback;
using glimra::hosts::ListenOnLoopback;
using glimra::hosts::WriteAll;

StreamBridge::StreamBridge(std::size_t holdLimit, std::function<void(Bytes)> received, std::function<void()> ended,
                           std::function<void(const std::string&)> report)
    : holdLimit_(holdLimit), received_(std::move(received)), ended_(std::move(ended)), report_(std::move(report))
{
    if (pipe2(wake_, O_CLOEXEC) != 0)
        wake_[0] = wake_[1] = -1;
}

StreamBridge::~StreamBridge()
{
    // Set before the wake-up, so the woken thread sees it. The byte in the pipe ends Serve's poll
    // and the shutdown ends a blocked read; the socket is closed only after the join, when the
    // thread no longer uses it.
    stopping_ = true;
    if (wake_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
    }
    {
        std::lock_guard guard(lock_);
        if (fd_ >= 0)
            shutdown(fd_, SHUT_RDWR);
    }
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        close(fd_);
    for (int fd : wake_)
        if (fd >= 0)
            close(fd);
}

std::uint16_t StreamBridge::Listen()
{
    std::lock_guard guard(lock_);
    if (started_)
        return 0;
    std::uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    if (listener < 0)
        return 0;
    // Set only once there is a listener, so a failed Listen can be tried again; Connect sets it
    // first, so a failed Connect cannot.
    started_ = true;
    thread_ = std::thread([this, listener] { Serve(listener); });
    return port;
}

bool StreamBridge::Connect(std::uint16_t port)
{
    {
        std::lock_guard guard(lock_);
        if (started_)
            return false;
        started_ = true;
    }
    const int fd = ConnectToLoopback(port);
    if (fd < 0) {
        report_("bridge: cannot connect to port " + std::to_string(port));
        return false;
    }
    Attach(fd);
    thread_ = std::thread([this, fd] { ReadFrom(fd); });
    return true;
}

void StreamBridge::Write(const std::uint8_t* bytes, std::size_t length)
{
    std::lock_guard guard(lock_);
    if (overflowed_)
        return;
    if (fd_ >= 0) {
        // A failed write shuts the socket down, which ends the read in ReadFrom and so leads to
        // ended_.
        if (!WriteAll(fd_, bytes, length))
            shutdown(fd_, SHUT_RDWR);
        return;
    }
    // With a limit of 1000 and 900 held, 100 more fit and 101 do not. Going over drops everything
    // for good, as overflowed_ is never reset. report_ is called with lock_ held, so it must not
    // call Write.
    if (held_.size() + length > holdLimit_) {
        overflowed_ = true;
        held_.clear();
        report_("bridge: more than " + std::to_string(holdLimit_) +
                " bytes held for a host not connected yet; dropped them, the host gets nothing more");
        return;
    }
    held_.insert(held_.end(), bytes, bytes + length);
}

// The host's connection takes what was held for it first.
void StreamBridge::Attach(int fd)
{
    std::lock_guard guard(lock_);
    fd_ = fd;
    if (!held_.empty() && !WriteAll(fd_, held_.data(), held_.size()))
        shutdown(fd_, SHUT_RDWR);
    held_.clear();
}

void StreamBridge::Serve(int listener)
{
    try {
        pollfd ready[2] = {{listener, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int fd = -1;
        while (!stopping_ && fd < 0) {
            if (poll(ready, 2, -1) < 0 && errno != EINTR)
                break;
            if (ready[1].revents != 0)
                break;
            if (ready[0].revents != 0)
                fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        close(listener);
        if (fd < 0)
            return;
        if (stopping_) {
            close(fd);
            return;
        }
        Attach(fd);
        ReadFrom(fd);
    } catch (const std::exception& error) {
        report_(std::string("bridge: ") + error.what());
    }
}

void StreamBridge::ReadFrom(int fd)
{
    try {
        std::uint8_t buffer[8192];
        for (;;) {
            const ssize_t count = read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || stopping_)
                break;
            received_(Bytes(buffer, buffer + count));
        }
        if (!stopping_)
            ended_();
    } catch (const std::exception& error) {
        // An exception leaving a thread's function would end the program, so it stops here. If
        // received_ threw, ended_ is not called.
        report_(std::string("bridge: ") + error.what());
    }
}

}  // namespace testbed
