/*
 * Runs the testbed as a child process, waits for its ready file and hands out the values found
 * there. The constructor forks and polls, ending with either ok_ set and values_ filled or a
 * reason in failure_. pid_ tells the destructor whether a child is left to stop and collect, which
 * is also so after a start that ran out of time. Value looks names up in values_, and Command uses
 * it to find the port it sends to.
 */
#include "Site.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testbed/client/ControlCommand.h"

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Site::Site(const std::string& run, const std::string& build, const std::string& folder,
           const std::vector<std::string>& flags)
{
    namespace fs = std::filesystem;
    const std::string ready = folder + "/ready";
    fs::create_directories(folder);
    const auto patience = std::chrono::duration_cast<std::chrono::seconds>(testbed::Patience);
    std::vector<std::string> command{run,   "--build", build, "--work", folder + "/testbed", "--ready", ready,
                                     "--patience", std::to_string(patience.count())};
    command.insert(command.end(), flags.begin(), flags.end());
    // These pointers reach into the strings of command, which must stay unchanged until execv; the
    // null at the end closes the list. All of it is built before the fork, so the child has just
    // system calls left to make.
    std::vector<char*> arguments;
    for (std::string& word : command)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const std::string output = folder + "/testbed.out";

    // Parent and child both call setpgid, so the group exists whichever of them runs first.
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
    const auto until = Clock::now() + StartPatience;
    while (!fs::exists(ready)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has collected the child, so its id may be reused: -1 keeps the destructor
            // from signalling it. A failed execv ends up here too, through the exit with 127.
            pid_ = -1;
            failure_ = "testbed/run ended before it was ready; see " + output;
            return;
        }
        if (Clock::now() > until) {
            // What the start was waiting for when it was given up here.
            std::string what;
            std::getline(std::ifstream(folder + "/testbed/waiting"), what);
            failure_ = "testbed/run was not ready in " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(StartPatience).count()) +
                       " s: it was waiting for " + (what.empty() ? std::string("its first double") : what) +
                       "; see " + output;
            // pid_ is kept, so the destructor still stops the unfinished start.
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream file(ready);
    std::string line;
    while (std::getline(file, line)) {
        // Splits at the first '=', as a value may hold more of them: "A=b=c" gives A the value
        // "b=c". A repeated name keeps its last value.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values_[line.substr(0, equals)] = line.substr(equals + 1);
    }
    ok_ = true;
}

Site::~Site()
{
    // Passing -1 to kill would signal every process the user may signal.
    if (pid_ <= 0)
        return;
    // testbed/run stops what it started on SIGTERM; a group that lingers
    // after that is killed.
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + StopGrace;
    int status = 0;
    // waitpid gives 0 while the child runs. SIGTERM went to the child alone, so that it can stop
    // its own processes; after the grace, the negative id sends SIGKILL to the whole group, and
    // the blocking waitpid collects the child.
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
    // atoi gives 0 for a missing or non-numeric value, which is refused here; the upper limit
    // keeps the cast to 16 bits from cutting the port.
    if (port <= 0 || port > 0xFFFF)
        return "error no " + portVariable + " in the ready file";
    return testbed::SendControlCommand(static_cast<std::uint16_t>(port), command);
}

}  // namespace soak
