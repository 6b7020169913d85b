#pragma once

// The test's side of a host program (or of the Python peer): a child process
// on an X display of the test's choice, its commands written to its standard
// input, its event lines read from its standard output as they come.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testbed/common/Patience.h"

namespace glimra::hosts {

class HostProcess {
public:
    // How long a wait lasts: the tests' one bound, far above what a loaded
    // machine needs, so that only a hang runs it out.
    static constexpr std::chrono::milliseconds kPatience = testbed::Patience;
    // How long a host is given to end once the test lets go of it: its end
    // is not what the test checks (WaitExit is, with the patience), and a
    // host that hangs after a failure must not hold the case for a whole
    // patience.
    static constexpr std::chrono::milliseconds kEndGrace = testbed::Patience / 6;

    // Starts argv[0] with the arguments; `display` becomes its DISPLAY.
    HostProcess(const std::vector<std::string>& argv, const std::string& display);
    // Closes the input, which ends a host; one that does not end within
    // kEndGrace is killed.
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Send(const std::string& line);
    void CloseInput();
    // The next line not yet taken that the predicate accepts (lines passed
    // over are kept in Lines()); none when the output ends or the patience
    // runs out first.
    std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& accept,
                                       std::chrono::milliseconds patience = kPatience);
    // The rest of the next line that starts with the prefix and a blank.
    std::optional<std::string> WaitForWord(const std::string& word, std::chrono::milliseconds patience = kPatience);
    // The exit code, or -1 when the process has not ended within the patience.
    int WaitExit(std::chrono::milliseconds patience = kPatience);
    // Every line read so far.
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    int pid_ = -1;
    int pidfd_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = -1;
    bool ended_ = false;
    std::string pending_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

}  // namespace glimra::hosts
