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
    return Answer{head + "\r\n" + body, false};
}

LocalHttpServer::LocalHttpServer()
{
    if (::pipe(m_stopPipe) != 0)
        throw std::runtime_error("pipe");
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    ::close(m_stopPipe[1]);  // wakes every waiting thread
    m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
    ::close(m_listener);
    ::close(m_stopPipe[0]);
}

std::string LocalHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LocalHttpServer::Route(const std::string& path, Answer answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_routes[path] = std::move(answer);
}

std::string LocalHttpServer::LastRequest()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastRequest;
}

// Waits until the socket is readable; false once the server is stopping.
bool LocalHttpServer::WaitReadable(int fd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    return fds[1].revents == 0;
}

void LocalHttpServer::AcceptLoop()
{
    while (WaitReadable(m_listener)) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_connections.emplace_back([this, fd] { Serve(fd); });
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
        std::lock_guard<std::mutex> lock(m_lock);
        m_lastRequest = head;
        const std::size_t start = head.find(' ');
        const std::size_t end = head.find(' ', start + 1);
        if (start != std::string::npos && end != std::string::npos) {
            const auto route = m_routes.find(head.substr(start + 1, end - start - 1));
            if (route != m_routes.end())
                answer = route->second;
        }
    }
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
