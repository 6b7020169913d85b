/*
 * Sorts arriving reports into trace texts and other messages and wakes the threads waiting for a
 * text. One mutex guards both lists, since reports arrive on the posting threads while a test
 * reads or waits on its own. Readers get copies, which later reports do not change.
 */
#include "TraceSink.h"

#include <algorithm>

#include "h323trace/TraceRecorderReport.h"

namespace h323::testing {

void TraceSink::Write(const ctl::Report& report)
{
    std::lock_guard guard(*lock_);
    if (dynamic_cast<const TraceRecorderReport*>(&report)) {
        // A trace message is its text and one NUL; a message without that end
        // is kept whole, so that it shows in the comparisons.
        std::string text(reinterpret_cast<const char*>(report.Message.data), report.Message.size);
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        traces_.push_back(text);
    }
    else
        others_.emplace_back(report.MessageText());
    // Wakes all waiters, as they may wait for different texts and a single wake-up could go to the
    // wrong one.
    arrived_.notify_all();
}

std::vector<std::string> TraceSink::Traces() const
{
    std::lock_guard guard(*lock_);
    return traces_;
}

std::vector<std::string> TraceSink::Others() const
{
    std::lock_guard guard(*lock_);
    return others_;
}

std::size_t TraceSink::Count(const std::string& trace) const
{
    std::lock_guard guard(*lock_);
    return static_cast<std::size_t>(std::count(traces_.begin(), traces_.end(), trace));
}

void TraceSink::WaitFor(const std::string& trace, std::size_t times) const
{
    std::unique_lock guard(*lock_);
    // The wait gives up the lock while it sleeps, so Write can get in. Traces that arrived before
    // the call count too.
    arrived_.wait(guard, [&] {
        return static_cast<std::size_t>(std::count(traces_.begin(), traces_.end(), trace)) >= times;
    });
}

bool TraceSink::WaitFor(const std::string& trace, std::size_t times, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(*lock_);
    // On a timeout the condition is checked once more, and that result is returned.
    return arrived_.wait_for(guard, timeout, [&] {
        return static_cast<std::size_t>(std::count(traces_.begin(), traces_.end(), trace)) >= times;
    });
}

}  // namespace h323::testing
