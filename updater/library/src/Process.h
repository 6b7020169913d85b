#pragma once

#include <string>
#include <vector>

namespace renewick {

// Starts the program with the arguments (argv[0] is the program's path) apart
// from this process, in a session of its own, and leaves it running: nobody
// waits for it and it leaves no zombie. True once the program runs; false when
// it could not be started (missing, not executable, no process).
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments);

// Runs the program and waits at most timeoutMs for it to end; true when it
// exited with status 0. A program still running then is killed.
bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs);

}  // namespace renewick
