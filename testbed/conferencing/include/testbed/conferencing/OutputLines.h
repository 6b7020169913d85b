#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "testbed/common/Patience.h"
#include "testbed/conferencing/ConferencingDouble.h"

namespace testbed {

// Keeps the lines a conferencing double tells, from any of its threads, for
// a test or a benchmark that waits on them.
class OutputLines {
public:
    ConferencingDouble::Output Sink()
    {
        return [this](const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
            changed_.notify_all();
        };
    }
    // Waits for a line that starts with the text; false after the time (the
    // tests' patience unless given).
    bool WaitFor(const std::string& start, std::chrono::milliseconds limit = Patience)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] {
            for (const std::string& line : lines_)
                if (line.rfind(start, 0) == 0)
                    return true;
            return false;
        });
    }
    void Clear()
    {
        std::lock_guard guard(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace testbed
