/*
 * Serves canned HTTP answers over loopback. One thread accepts connections and starts another for
 * each, which reads a request head, looks up its path and sends the stored bytes. Those threads
 * and the test share the route table and the last request under one mutex. Shutdown rests on a
 * pipe to which nothing is written: closing its write end makes the read end report a hang-up, and
 * that ends the waits.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

LocalHttpServer::Answer LocalHttpServer::Page(int status, const std::string& body, bool withLength)
{
    std::string head = "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Failed") + "\r\n";
    head += "Content-Type: text/xml\r\n";
    if (withLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // With no stall the connection is closed after the last byte, which is how a client finds the
    // end of a body sent without a length.
    return Answer{head + "\r\n" + body, false};
}

LocalHttpServer::LocalHttpServer()
{
    if (::pipe(stopPipe_) != 0)
        throw std::runtime_error("pipe");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, so bind picks a free one, and getsockname writes the
    // chosen port back into the same structure.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    ::close(stopPipe_[1]);  // wakes every waiting thread
    // The accepting thread is the one that adds to connections_, so it has to end before the list
    // is walked without a lock.
    acceptor_.join();
    for (auto& connection : connections_)
        connection.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
}

std::string LocalHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::Route(const std::string& path, Answer answer)
{
    std::lock_guard<std::mutex> lock(lock_);
    routes_[path] = std::move(answer);
}

std::string LocalHttpServer::LastRequest()
{
    std::lock_guard<std::mutex> lock(lock_);
    return lastRequest_;
}

// Waits until the socket is readable; false once the server is stopping.
bool LocalHttpServer::WaitReadable(int fd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    // The stop pipe wins even when the socket is readable too.
    return fds[1].revents == 0;
}

void LocalHttpServer::AcceptLoop()
{
    while (WaitReadable(listener_)) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void LocalHttpServer::Serve(int fd)
{
    std::string head;
    char piece[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && WaitReadable(fd)) {
        const ssize_t got = ::recv(fd, piece, sizeof piece, 0);
        if (got <= 0)
            break;
        head.append(piece, static_cast<std::size_t>(got));
    }
    Answer answer = Page(404, "<VMXML></VMXML>");
    {
        std::lock_guard<std::mutex> lock(lock_);
        lastRequest_ = head;
        // For "GET /a HTTP/1.0" start is 3 and end is 6, so the two characters from offset 4 give
        // "/a". A head without two spaces keeps the 404.
        const std::size_t start = head.find(' ');
        const std::size_t end = head.find(' ', start + 1);
        if (start != std::string::npos && end != std::string::npos) {
            const auto route = routes_.find(head.substr(start + 1, end - start - 1));
            if (route != routes_.end())
                answer = route->second;
        }
    }
    // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has left
    // into an error return instead of a signal that would end the test process.
    for (std::size_t sent = 0; sent < answer.bytes.size();) {
        const ssize_t put = ::send(fd, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            break;
        sent += static_cast<std::size_t>(put);
    }
    if (answer.stall) {
        // Hold the connection silently until the server stops (or the client leaves).
        while (WaitReadable(fd) && ::recv(fd, piece, sizeof piece, 0) > 0) {
        }
    }
    ::close(fd);
}
