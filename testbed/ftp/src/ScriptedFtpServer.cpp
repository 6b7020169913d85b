/*
 * Plays a scripted FTP dialogue on one background thread, with blocking sockets and no shared
 * locks. The constructor opens the listener and a stop pipe, then starts Serve, which hands one
 * accepted control connection at a time to Session. Session reads commands line by line, answers
 * them from the script and opens a second listener for each PASV, which the next transfer uses up.
 * Waits for input also watch the stop pipe, and a Stopped exception unwinds from any depth to end
 * a session or the whole server.
 */
#include "testbed/ftp/ScriptedFtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace testbed {

namespace {

// One listening loopback socket on a port the system picks.
int Listen(unsigned& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 from the zeroed address lets the system choose, and getsockname below reads the
    // choice back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first because close may overwrite errno.
        int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Also thrown when the client leaves or a socket call fails. It does not derive from
// std::exception, so Serve can end such sessions silently and print only real errors.
struct Stopped {};

// Waits until the descriptor is readable; throws Stopped once the server is
// being destroyed.
void WaitReadable(int fd, int stop)
{
    pollfd watch[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    while (::poll(watch, 2, -1) < 0)
        if (errno != EINTR)
            throw Stopped{};
    // Any event counts, since closing the pipe's write end shows up as a hangup and not as POLLIN.
    // Stop is tested before the caller touches its descriptor, so it wins when both are ready.
    if (watch[1].revents)
        throw Stopped{};
}

void Send(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default
        // SIGPIPE would kill the whole test process. A send may take only part of the text, hence
        // the loop.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            throw Stopped{};
        sent += static_cast<std::size_t>(n);
    }
}

void Reply(int fd, const std::string& line)
{
    Send(fd, line + "\r\n");
}

// One command line without its CR LF; throws Stopped when the client leaves.
std::string ReadLine(int fd, int stop)
{
    std::string line;
    for (;;) {
        WaitReadable(fd, stop);
        char c;
        // Reading single bytes leaves any following command in the socket for the next call, so no
        // buffer has to outlive this one.
        if (::recv(fd, &c, 1, 0) != 1)
            throw Stopped{};
        if (c == '\n')
            break;
        if (c != '\r')
            line += c;
    }
    return line;
}

}  // namespace

ScriptedFtpServer::ScriptedFtpServer(FtpScript script) : script_(std::move(script))
{
    listener_ = Listen(port_);
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Started last, because Serve uses the listener and the pipe at once. Clients may connect as
    // soon as the constructor returns: the socket already listens and queues them.
    thread_ = std::thread([this] { Serve(); });
}

// Closing the write end wakes the thread without writing a byte. The hangup is never consumed, so
// every later wait sees it too. The read end and the listener stay open until the join because the
// thread still polls them.
ScriptedFtpServer::~ScriptedFtpServer()
{
    ::close(stop_[1]);
    thread_.join();
    ::close(stop_[0]);
    ::close(listener_);
}

void ScriptedFtpServer::Serve()
{
    try {
        for (;;) {
            WaitReadable(listener_, stop_[0]);
            int control = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (control < 0)
                continue;
            // A Stopped from the session ends only that session here. If the server is being
            // destroyed, the next wait on the listener throws it again and leaves the loop.
            try {
                Session(control);
            } catch (const Stopped&) {
            } catch (const std::exception& e) {
                std::fprintf(stderr, "scripted FTP session: %s\n", e.what());
            }
            ::close(control);
        }
    } catch (const Stopped&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scripted FTP server: %s\n", e.what());
    }
}

void ScriptedFtpServer::Session(int control)
{
    if (script_.fault == FtpScript::StallAtGreeting) {
        ReadLine(control, stop_[0]);  // until the client gives up
        return;
    }
    Reply(control, script_.greeting);
    if (!script_.greeting.starts_with("220"))
        return;
    int passive = -1;
    unsigned passivePort = 0;
    bool loggedIn = false;
    std::string type = "I";
    // The data connection of a PASV, accepted when a transfer starts.
    auto acceptData = [&]() {
        WaitReadable(passive, stop_[0]);
        int data = ::accept4(passive, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(passive);
        // Cleared before the throw below, so the handler at the end of Session does not close the
        // descriptor a second time.
        passive = -1;
        if (data < 0)
            throw Stopped{};
        return data;
    };
    try {
        for (;;) {
            std::string line = ReadLine(control, stop_[0]);
            std::string verb = line.substr(0, line.find(' '));
            // The length check keeps substr in range for a bare verb: "QUIT" gives an empty
            // argument, while "RETR a b.txt" gives "a b.txt", spaces included.
            std::string argument = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : "";
            if (loggedIn && script_.fault == FtpScript::StallAfterLogin) {
                // The command just read stays unanswered; this waits for another line, a
                // disconnect or the stop.
                ReadLine(control, stop_[0]);
                return;
            }
            if (verb == "USER") {
                Reply(control, "331 Please specify the password.");
            } else if (verb == "PASS") {
                Reply(control, script_.passwordReply);
                if (!script_.passwordReply.starts_with("230"))
                    return;
                loggedIn = true;
            } else if (verb == "PWD") {
                Reply(control, "257 \"/\" is the current directory");
            } else if (verb == "CWD") {
                Reply(control, "250 Directory successfully changed.");
            } else if (verb == "TYPE") {
                type = argument;
                Reply(control, "200 Switching mode.");
            } else if (verb == "PASV") {
                if (passive >= 0)
                    ::close(passive);
                passive = Listen(passivePort);
                char reply[96];
                // The port travels as high and low byte: 50000 becomes 195,80, as 195 * 256 + 80 =
                // 50000.
                std::snprintf(reply, sizeof reply, "227 Entering Passive Mode (127,0,0,1,%u,%u).", passivePort >> 8,
                              passivePort & 255);
                Reply(control, script_.passiveReply.empty() ? reply : script_.passiveReply);
            } else if (verb == "SIZE") {
                auto file = script_.files.find(argument);
                Reply(control, file == script_.files.end() ? "550 Could not get file size."
                                                           : "213 " + std::to_string(file->second.size()));
            } else if (verb == "LIST" || verb == "NLST" || verb == "RETR") {
                std::string payload;
                if (verb == "RETR") {
                    auto file = script_.files.find(argument);
                    if (file == script_.files.end()) {
                        Reply(control, "550 Failed to open file.");
                        continue;
                    }
                    payload = file->second;
                } else {
                    for (const auto& [name, content] : script_.files) {
                        auto listed = script_.listedSizes.find(name);
                        // An override changes the listing only; SIZE still answers with the
                        // content's real length.
                        const std::size_t size = listed == script_.listedSizes.end() ? content.size() : listed->second;
                        payload += "-rw-r--r--    1 0        0        " + std::to_string(size) + " Dec 13 17:00 " +
                                   name + "\r\n";
                    }
                }
                if (passive < 0) {
                    Reply(control, "425 Use PASV first.");
                    continue;
                }
                // Sent before accepting, so a client that waits for this reply before it connects
                // is not left hanging.
                Reply(control, "150 Here comes the data.");
                int data = acceptData();
                bool drop = (verb == "RETR" && script_.fault == FtpScript::DropDuringFile) ||
                            (verb != "RETR" && script_.fault == FtpScript::DropDuringListing);
                // A drop also ends the session without a 226, whereas ShortFile cuts the data the
                // same way but still reports success.
                bool cut = drop || (verb == "RETR" && script_.fault == FtpScript::ShortFile);
                try {
                    // The halves join up for odd lengths too: 5 bytes go out as 2 and then 3. A
                    // cut transfer never calls midFile.
                    if (verb == "RETR" && !cut && script_.midFile) {
                        Send(data, payload.substr(0, payload.size() / 2));
                        script_.midFile();
                        Send(data, payload.substr(payload.size() / 2));
                    } else {
                        Send(data, cut ? payload.substr(0, payload.size() / 2) : payload);
                    }
                } catch (const Stopped&) {
                }
                ::close(data);
                if (drop)
                    return;
                Reply(control, "226 Transfer complete.");
            } else if (verb == "QUIT") {
                Reply(control, "221 Goodbye.");
                break;
            } else {
                Reply(control, "500 Unknown command.");
            }
        }
    } catch (...) {
        if (passive >= 0)
            ::close(passive);
        throw;
    }
    if (passive >= 0)
        ::close(passive);
}

}  // namespace testbed
