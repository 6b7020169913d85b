#pragma once

// The world the soak runs in: testbed/run --two-users in a process group of
// its own, what it wrote to its ready file, and the doubles' control ports.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "testbed/common/Patience.h"

namespace soak {

class Site {
public:
    // Starts testbed/run with the build's doubles and engine and waits until
    // it is ready (its ready file written); Ok() tells whether it is. Each
    // step of its start waits the tests' patience at most, after which it
    // gives up by itself; its start as a whole is given StartPatience.
    Site(const std::string& run, const std::string& build, const std::string& folder,
         const std::vector<std::string>& flags);
    // Stops testbed/run, which stops everything it started; a group that
    // lingers StopGrace after that is killed.
    ~Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // The whole start (four doubles, and for each user a display, a
    // conferencing double, the engine's registration and a bus, the users'
    // steps beside the site's) is given three times the patience.
    static constexpr std::chrono::milliseconds StartPatience = 3 * testbed::Patience;
    // The stop is not what the soak checks; a hung one must not hold it.
    static constexpr std::chrono::milliseconds StopGrace = testbed::Patience / 4;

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
