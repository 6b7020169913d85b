#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/ReportDevice.h"
#include "log/LogInfo.h"

namespace media_testing {

// Keeps the log lines that reach the report centre, and tells when one came.
class LogLines : public ctl::ReportDevice {
public:
    // Leaves the report centre before the lines go: a connection deleted on
    // its worker thread may still log while the test ends, and the base class
    // would unregister only after these members are destroyed.
    LogLines() { Attach(); }
    ~LogLines() override { Detach(); }

    void Write(const ctl::Report& report) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto* info = dynamic_cast<const corvex::LogInfo*>(&report))
            lines_.push_back(std::to_string(info->code) + " " + info->text.c_str());
        changed_.notify_all();
    }
    bool WaitFor(const std::string& line, std::size_t times = 1)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return Count(line) >= times; });
    }
    std::size_t CountOf(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return Count(line);
    }

private:
    std::size_t Count(const std::string& line)
    {
        std::size_t count = 0;
        for (const auto& kept : lines_)
            count += kept.rfind(line, 0) == 0 ? 1 : 0;
        return count;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace media_testing
