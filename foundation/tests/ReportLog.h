#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/ReportDevice.h"
#include "testbed/common/Patience.h"
#include "testsupport/Mutex.h"

// A report device for the tests: it keeps the text and numbers of every report
// that reaches it while it exists, from any thread.
class ReportLog : public ctl::ReportDevice {
public:
    ReportLog() { Attach(); }
    ~ReportLog() override { Detach(); }
    struct Entry {
        std::string text;
        std::int32_t type;
        std::int32_t number;
        std::int32_t systemNumber;
    };

    void Write(const ctl::Report& report) override
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            entries_.push_back({report.MessageText(), report.Type, report.MessageNumber, report.SystemMessageNumber});
        }
        changed_.notify_all();
    }

    // The reports whose text holds `part`.
    std::vector<Entry> Matching(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(lock_);
        std::vector<Entry> found;
        for (const auto& entry : entries_)
            if (entry.text.find(part) != std::string::npos)
                found.push_back(entry);
        return found;
    }
    // Waits (the tests' patience at most) until `count` reports hold `part`.
    bool WaitFor(const std::string& part, std::size_t count = 1)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, testbed::Patience, [&] {
            std::size_t seen = 0;
            for (const auto& entry : entries_)
                seen += entry.text.find(part) != std::string::npos ? 1 : 0;
            return seen >= count;
        });
    }

private:
    testsupport::Mutex lock_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};
