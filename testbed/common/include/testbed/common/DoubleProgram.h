#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace testbed {

// The frame of a service double's program. It blocks SIGINT and SIGTERM before
// any thread starts, opens the security codec, and has `serve` make and start
// the double and print its "port N" lines; then it waits for one of the
// signals while what `serve` returned keeps the double alive. Failures go to
// standard error under the program's name. Returns the exit status.
//
// With `onSignal`, SIGUSR1 and SIGUSR2 go to it (on the thread that waits for
// the signals, while the double serves), and standard output is flushed after
// it: a test asks a running double what it saw, or tells it to act.
int ServeUntilStopped(const char* program, const std::function<std::shared_ptr<void>()>& serve,
                      const std::function<void(int signal)>& onSignal = {});

// HOST:PORT as the options give a server; false when the colon is missing.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port);

// A further user as the options give one: NAME:PASSWORD:ID:FIRST:LAST; false
// unless it has the five fields with a name and an id.
struct UserOption {
    std::string name, password, id, firstName, lastName;
};
bool ParseUserOption(const std::string& text, UserOption& user);

}  // namespace testbed
