/*
 * Runs a child program with its standard input and output on pipes and reads its output as lines.
 * The waiting methods share one way in: ReadMore adds complete lines to lines_, and WaitFor moves
 * next_ through them, so a line once passed is not offered again. The destructor closes the input,
 * waits a while, and kills a child that is still running.
 */
#include "glimra/e2e/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace glimra::hosts {

namespace {

int Remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never below zero, because poll takes a negative time as waiting for ever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

HostProcess::HostProcess(const std::vector<std::string>& argv, const std::string& display)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    std::vector<const char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A host the test left behind (one ended by ctest's time-out) would
        // outlive it: it ends with the test's process.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would come any more; the changed
        // parent id shows this.
        if (getppid() != parent) _exit(127);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        execvp(arguments[0], const_cast<char* const*>(arguments.data()));
        _exit(127);
    }
    // The parent must drop its copy of the output's write end, or the end of the output would
    // never be seen.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // A pidfd can be polled, which gives WaitExit its time limit.
    if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

HostProcess::~HostProcess()
{
    CloseInput();
    if (pid_ > 0 && WaitExit(kEndGrace) < 0 && !ended_) {
        kill(pid_, SIGKILL);
        // Collects the killed child, which would otherwise stay as a zombie.
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
    if (pidfd_ >= 0) close(pidfd_);
}

void HostProcess::Send(const std::string& line)
{
    const std::string text = line + "\n";
    // After a failed or short write the line is broken, so the input is closed and later calls do
    // nothing.
    if (input_ >= 0 && write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) CloseInput();
}

void HostProcess::CloseInput()
{
    if (input_ >= 0) close(input_);
    input_ = -1;
}

bool HostProcess::ReadMore(std::chrono::steady_clock::time_point deadline)
{
    if (output_ < 0) return false;
    pollfd ready{output_, POLLIN, 0};
    int polled;
    while ((polled = poll(&ready, 1, Remaining(deadline))) < 0 && errno == EINTR) {
    }
    if (polled <= 0) return false;
    char buffer[65536];
    const ssize_t count = read(output_, buffer, sizeof buffer);
    if (count <= 0) {
        close(output_);
        output_ = -1;
        return false;
    }
    pending_.append(buffer, static_cast<size_t>(count));
    // One read may hold several lines or a part of one: "A 1\nB" gives the line "A 1" and leaves
    // "B" pending.
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

std::optional<std::string> HostProcess::WaitFor(const std::function<bool(const std::string&)>& accept,
                                                std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        for (; next_ < lines_.size(); ++next_) {
            if (accept(lines_[next_])) return lines_[next_++];
        }
        if (!ReadMore(deadline)) return std::nullopt;
    }
}

std::optional<std::string> HostProcess::WaitForWord(const std::string& word, std::chrono::milliseconds patience)
{
    const std::string prefix = word + " ";
    auto line = WaitFor([&](const std::string& text) { return text.rfind(prefix, 0) == 0 || text == word; }, patience);
    if (!line) return std::nullopt;
    // For the word "SIZE", "SIZE 10 20" gives "10 20". A bare "SIZE" is shorter than the prefix,
    // where substr would throw, and gives an empty text.
    return line->size() > prefix.size() ? line->substr(prefix.size()) : std::string();
}

int HostProcess::WaitExit(std::chrono::milliseconds patience)
{
    // A child can be collected only once, so later calls return the stored status.
    if (ended_) return status_;
    if (pid_ <= 0) return -1;
    pollfd ended{pidfd_, POLLIN, 0};
    if (pidfd_ >= 0 && poll(&ended, 1, static_cast<int>(patience.count())) <= 0) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    ended_ = true;
    // A death by signal is reported as 128 plus its number: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

}  // namespace glimra::hosts
