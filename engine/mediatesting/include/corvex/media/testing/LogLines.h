#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/ReportDevice.h"
#include "corvex/log/LogInfo.h"
#include "testbed/common/Patience.h"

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
            lines_.push_back({std::to_string(info->code) + " " + info->text.c_str(), info->data});
        changed_.notify_all();
    }
    bool WaitFor(const std::string& line, std::size_t times = 1)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, testbed::Patience, [&] { return Count(line) >= times; });
    }
    std::size_t CountOf(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return Count(line);
    }

    // The lines about one object: the first object whose line starts with
    // `first` (its creation line) since these lines began. An object of an
    // earlier case that still ends meanwhile is not counted.
    bool WaitForObject(const std::string& first, const std::string& line, std::size_t times = 1)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, testbed::Patience,
                                 [&] { return CountObject(first, line) >= times; });
    }
    std::size_t CountOfObject(const std::string& first, const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return CountObject(first, line);
    }

    // Every line so far, one a line, for a failure's message.
    std::string All()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::string all;
        for (const auto& kept : lines_)
            all += kept.text + "\n";
        return all;
    }

private:
    struct Line {
        std::string text;
        std::uintptr_t data;  // the object the line is about
    };
    static bool Starts(const Line& kept, const std::string& line) { return kept.text.rfind(line, 0) == 0; }
    std::size_t Count(const std::string& line)
    {
        std::size_t count = 0;
        for (const auto& kept : lines_)
            count += Starts(kept, line) ? 1 : 0;
        return count;
    }
    std::size_t CountObject(const std::string& first, const std::string& line)
    {
        auto at = lines_.begin();
        while (at != lines_.end() && !Starts(*at, first))
            ++at;
        std::size_t count = 0;
        for (auto kept = at; kept != lines_.end(); ++kept)
            count += kept->data == at->data && Starts(*kept, line) ? 1 : 0;
        return count;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
};

}  // namespace media_testing
