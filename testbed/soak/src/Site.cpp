#include "Site.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

// One descriptor, closed when it goes.
struct Descriptor {
    int fd;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

}  // namespace

Site::Site(const std::string& run, const std::string& build, const std::string& folder,
           const std::vector<std::string>& flags, std::chrono::seconds limit)
{
    namespace fs = std::filesystem;
    const std::string ready = folder + "/ready";
    fs::create_directories(folder);
    std::vector<std::string> command{run, "--build", build, "--work", folder + "/testbed", "--ready", ready};
    command.insert(command.end(), flags.begin(), flags.end());
    std::vector<char*> arguments;
    for (std::string& word : command)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const std::string output = folder + "/testbed.out";

    pid_ = ::fork();
    if (pid_ == 0) {
        // A group of its own, so that a stop reaches every process it runs.
        ::setpgid(0, 0);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        failure_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    ::setpgid(pid_, pid_);

    // testbed/run writes its ready file (by a rename) once every double and
    // both users' buses serve; its end before that is a failure.
    const auto until = Clock::now() + limit;
    while (!fs::exists(ready)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            failure_ = "testbed/run ended before it was ready; see " + output;
            return;
        }
        if (Clock::now() > until) {
            failure_ = "testbed/run was not ready in " + std::to_string(limit.count()) + " s; see " + output;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream file(ready);
    std::string line;
    while (std::getline(file, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values_[line.substr(0, equals)] = line.substr(equals + 1);
    }
    ok_ = true;
}

Site::~Site()
{
    if (pid_ <= 0)
        return;
    // testbed/run stops what it started on SIGTERM; a group that lingers
    // after that is killed.
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string Site::Value(const std::string& name) const
{
    const auto found = values_.find(name);
    return found == values_.end() ? std::string() : found->second;
}

std::string Site::Command(const std::string& portVariable, const std::string& command) const
{
    const int port = std::atoi(Value(portVariable).c_str());
    if (port <= 0)
        return "error no " + portVariable + " in the ready file";
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket.fd < 0 || ::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::string("error connect: ") + std::strerror(errno);
    const std::string line = command + "\n";
    if (::send(socket.fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return std::string("error send: ") + std::strerror(errno);
    // The answer is one line; the double answers it at once, a stall
    // included.
    std::string answer;
    const auto until = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto newline = answer.find('\n');
        if (newline != std::string::npos)
            return answer.substr(0, newline);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd watch{socket.fd, POLLIN, 0};
        if (left <= 0 || ::poll(&watch, 1, static_cast<int>(left)) <= 0)
            return "error no answer to " + command;
        char buffer[256];
        const ssize_t got = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return "error the control connection closed before the answer";
        answer.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace soak
