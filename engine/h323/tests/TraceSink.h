#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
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
    // On the heap: sinks live on test stacks, and a mutex in a stack frame that a
    // later test reuses for a lock of the code under test would look like the
    // same lock to the thread checker (std::mutex is never destroyed for it), so
    // the sink's lock order and the product's would seem to cross.
    std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
    mutable std::condition_variable arrived_;
    std::vector<std::string> traces_;
    std::vector<std::string> others_;
};

}  // namespace h323::testing
