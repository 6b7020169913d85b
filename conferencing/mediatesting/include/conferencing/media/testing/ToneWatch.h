#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "conferencing/media/Status.h"

namespace conferencing::media::testsupport {

// Listens on a capture device (a speaker's or microphone's monitor of the
// sound server) on a thread of its own and notes on the steady clock when a
// tone first sounds there: the time the first sample of the first 30 ms
// window holding it reached the device. Two watches on one clock give a
// delay, such as mouth to ear.
class ToneWatch {
public:
    using Clock = std::chrono::steady_clock;

    ToneWatch() = default;
    ~ToneWatch();  // stops the thread
    ToneWatch(const ToneWatch&) = delete;
    ToneWatch& operator=(const ToneWatch&) = delete;

    // Opens the device and starts listening for `frequency`; what sounded
    // before this call does not count.
    Status Start(const std::string& device, double frequency);
    // Waits up to `timeout` for the onset; none when it did not come or the
    // device failed (then Error() says why).
    std::optional<Clock::time_point> Wait(std::chrono::milliseconds timeout);
    Status Error();
    void Stop();

private:
    void Listen(double frequency);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> onset_;
    Status error_;
    bool stopping_ = false;
    bool done_ = false;
    std::thread thread_;
    struct Device;
    std::shared_ptr<Device> device_;
};

}  // namespace conferencing::media::testsupport
