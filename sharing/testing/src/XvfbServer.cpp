#include "glimra/testing/XvfbServer.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <utility>

#include "testbed/common/Patience.h"

namespace glimra {

namespace {

constexpr const char* kProgram = "/usr/bin/Xvfb";

// The server has said that it serves; the connection is tried again while
// it runs, up to the deadline.
Display* Connect(const std::string& name, int pid, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (Display* display = XOpenDisplay(name.c_str())) return display;
        // Whether it ended, leaving it for Terminate to reap.
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0 ||
            std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        usleep(20000);
    }
}

}  // namespace

bool XvfbServer::Installed()
{
    return access(kProgram, X_OK) == 0;
}

XvfbServer::XvfbServer(int width, int height, int depth, const std::vector<std::string>& extra)
{
    if (!Installed()) return;
    std::vector<std::string> arguments{"-nolisten", "tcp", "-screen", "0",
                                       std::to_string(width) + "x" + std::to_string(height) + "x" +
                                           std::to_string(depth)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::mt19937 random(std::random_device{}());
    // Another number is tried when a server ended at once (its number was
    // taken); all the tries together take at most the patience, so that a
    // server that never answers costs one patience, not one a try.
    const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
    for (int attempt = 0; attempt < 5 && display_ == nullptr && std::chrono::steady_clock::now() < deadline;
         ++attempt) {
        const int number = std::uniform_int_distribution<int>(200, 30000)(random);
        if (Launch(number, arguments, deadline)) display_ = Connect(name_, pid_, deadline);
        if (display_ == nullptr) Terminate();
    }
}

XvfbServer::~XvfbServer()
{
    Stop();
}

void XvfbServer::Stop()
{
    if (display_ != nullptr) XCloseDisplay(std::exchange(display_, nullptr));
    Terminate();
}

// Starts the server and waits until it says, on a pipe, that it is ready, at
// most up to the deadline.
bool XvfbServer::Launch(int number, const std::vector<std::string>& arguments,
                        std::chrono::steady_clock::time_point deadline)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string display = ":" + std::to_string(number), fd = std::to_string(fds[1]);
    std::vector<const char*> argv{"Xvfb", display.c_str(), "-displayfd", fd.c_str()};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A server the test left behind (one ended by ctest's time-out) would
        // outlive it: it ends with the test's process.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        execv(kProgram, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    // The server writes the number and the newline in two writes, and ends
    // itself when the second finds the pipe closed: read up to the newline.
    // A server that ends first closes the pipe; one that never answers is
    // given up at the deadline.
    std::string answer;
    char byte = 0;
    pollfd ready{fds[0], POLLIN, 0};
    auto left = [&] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
    };
    while (pid_ > 0 && answer.size() < 16 && poll(&ready, 1, left()) == 1 && read(fds[0], &byte, 1) == 1 && byte != '\n')
        answer += byte;
    const bool up = byte == '\n' && !answer.empty();
    close(fds[0]);
    if (up) {
        name_ = display;
        setenv("DISPLAY", display.c_str(), 1);
    }
    return up;
}

void XvfbServer::Terminate()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace glimra
