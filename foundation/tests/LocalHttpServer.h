#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP server on a free loopback port for the tests of the HTTP client.
// Each path is given a canned answer; unknown paths get a 404. Connections are
// served on threads of their own, so a stalled answer blocks no other request.
class LocalHttpServer {
public:
    struct Answer {
        std::string bytes;   // written as they stand after the request head is read
        bool stall = false;  // keep the connection open, silent, until the server stops
    };

    // An answer with a status line, a Content-Length (unless told otherwise) and a body.
    static Answer Page(int status, const std::string& body, bool withLength = true);

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string Url(const std::string& path) const;
    void Route(const std::string& path, Answer answer);
    // The head of the last request received, as it came.
    std::string LastRequest();

private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitReadable(int fd);

    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::mutex lock_;
    std::map<std::string, Answer> routes_;
    std::string lastRequest_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};
