#pragma once

// What the two sharing hosts have in common: a loop over file descriptors on
// the main thread, line commands on standard input, event lines on standard
// output, and loopback TCP sockets.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace glimra::hosts {

// Writes one line to standard output at once; callable from any thread.
void Say(const std::string& line);
// Hex of at most `limit` bytes.
std::string Hex(const void* data, unsigned long length, unsigned long limit = 4096);
// Runs a host's main function; an exception leaving it is reported as an
// "error: ..." line and gives exit code 1.
int RunReporting(int (*run)(int, char**), int argc, char** argv);
// Writes all bytes, waiting while the socket is full; false on failure.
bool WriteAll(int fd, const void* data, unsigned long length);
// A listening socket on 127.0.0.1 with a port of the system's choice.
int ListenOnLoopback(std::uint16_t& port);
int ConnectToLoopback(std::uint16_t port);

// Watches descriptors on the main thread until Quit; Quit may come from any
// thread. Standard input is read as lines, handed to the command handler;
// its end quits the loop.
class HostLoop {
public:
    HostLoop();
    ~HostLoop();
    void Watch(int fd, std::function<void()> readable) { watched_[fd] = std::move(readable); }
    void Unwatch(int fd) { watched_.erase(fd); }
    void OnCommand(std::function<void(const std::string&)> handler) { command_ = std::move(handler); }
    void Run();
    void Quit();

private:
    void ReadCommands();

    int wake_[2] = {-1, -1};
    bool quit_ = false;
    std::string pending_;
    std::map<int, std::function<void()>> watched_;
    std::function<void(const std::string&)> command_;
};

}  // namespace glimra::hosts
