#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "testbed/common/ControlPort.h"
#include "testbed/common/OptionParser.h"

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

// The double and its control port, which takes the double's Command lines;
// the port goes first, so that no command reaches a double being destroyed.
template <class Double>
struct ControlledDouble {
    std::shared_ptr<Double> served;
    std::unique_ptr<ControlPort> control;
    ~ControlledDouble() { control.reset(); }
};

// Opens the double's control port on the loopback port given (0: a free one)
// and prints "control N"; what the program keeps while it serves. Without a
// port, the double alone.
template <class Double>
std::shared_ptr<void> WithControlPort(std::shared_ptr<Double> served, std::optional<std::uint16_t> port)
{
    if (!port)
        return served;
    auto controlled = std::make_shared<ControlledDouble<Double>>();
    controlled->served = std::move(served);
    Double* target = controlled->served.get();
    controlled->control = std::make_unique<ControlPort>([target](const std::string& line) { return target->Command(line); });
    controlled->control->Start(*port);
    std::printf("control %u\n", static_cast<unsigned>(controlled->control->Port()));
    return controlled;
}

// HOST:PORT as the options give a server; false when the colon is missing.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port);

// A further user as the options give one: NAME:PASSWORD:ID:FIRST:LAST; false
// unless it has the five fields with a name and an id.
struct UserOption {
    std::string name, password, id, firstName, lastName;
};
bool ParseUserOption(const std::string& text, UserOption& user);
// The option --add-user NAME:PASSWORD:ID:FIRST:LAST, each user handed on.
void AddUserOption(OptionParser& options, std::function<void(const UserOption&)> add);

}  // namespace testbed
