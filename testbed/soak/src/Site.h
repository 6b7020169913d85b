#pragma once

// The world the soak runs in: testbed/run --two-users in a process group of
// its own, what it wrote to its ready file, and the doubles' control ports.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace soak {

class Site {
public:
    // Starts testbed/run with the build's doubles and engine and waits until
    // it is ready (its ready file written); Ok() tells whether it is.
    Site(const std::string& run, const std::string& build, const std::string& folder,
         const std::vector<std::string>& flags, std::chrono::seconds limit);
    // Stops testbed/run, which stops everything it started.
    ~Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Failure() const { return failure_; }
    pid_t Pid() const { return pid_; }
    // A value of the ready file ("USER1_BUS"); empty when it has none.
    std::string Value(const std::string& name) const;

    // Sends the command line to the control port of the double named by the
    // ready file's variable (QUEUE_CONTROL_PORT); its answer line, or what
    // went wrong ("error ..." in both cases when it failed).
    std::string Command(const std::string& portVariable, const std::string& command) const;

private:
    pid_t pid_ = -1;
    bool ok_ = false;
    std::string failure_;
    std::map<std::string, std::string> values_;
};

}  // namespace soak
