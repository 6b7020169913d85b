#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/ReportDevice.h"

namespace h323::testing {

// A report device that keeps what reaches the report centre while it exists:
// the texts of trace reports (without the NUL that ends them) and the messages of
// every other report.
class TraceSink : public ctl::ReportDevice {
public:
    TraceSink() { Attach(); }
    ~TraceSink() override { Detach(); }
    void Write(const ctl::Report& report) override;

    std::vector<std::string> Traces() const;
    std::vector<std::string> Others() const;
    std::size_t Count(const std::string& trace) const;
    // Returns once the trace has arrived the given number of times.
    void WaitFor(const std::string& trace, std::size_t times) const;
    // The same, false when the time passed first.
    bool WaitFor(const std::string& trace, std::size_t times, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> traces_;
    std::vector<std::string> others_;
};

}  // namespace h323::testing
