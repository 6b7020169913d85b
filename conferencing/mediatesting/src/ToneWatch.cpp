/*
 * Listens to a capture device on a background thread until a tone is heard, and hands the time of
 * its onset to a waiting caller. Start opens the device and launches Listen, which runs ToneOnset
 * over the latest frames; Wait sleeps until Listen reports that it is done. The mutex guards the
 * result, the error and the two flags, while the device is handed over by the order of thread
 * start and join.
 */
#include "conferencing/media/testing/ToneWatch.h"

#include <vector>

#include "conferencing/media/Audio.h"
#include "conferencing/media/testing/Tone.h"

namespace conferencing::media::testsupport {

struct ToneWatch::Device {
    AudioCapture capture;
};

ToneWatch::~ToneWatch() { Stop(); }

Status ToneWatch::Start(const std::string& device, double frequency)
{
    // Joins any earlier thread first, so it cannot write into the state reset below.
    Stop();
    auto opened = std::make_shared<Device>();
    if (Status status = opened->capture.Open(device); !status)
        return status;
    {
        std::lock_guard lock(mutex_);
        onset_.reset();
        error_ = {};
        stopping_ = false;
        done_ = false;
    }
    // Must precede the thread start, since Listen uses the device without the lock.
    device_ = std::move(opened);
    thread_ = std::thread([this, frequency] { Listen(frequency); });
    return {};
}

void ToneWatch::Listen(double frequency)
{
    Status failure;
    try {
        // Two frames at a time, so that an onset inside a frame is not split
        // across two windows that each hold too little of it.
        std::vector<std::int16_t> recent;
        // Holds one entry per frame in recent, so the front entry dates sample 0.
        std::vector<Clock::time_point> times;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    break;
            }
            AudioFrame frame;
            Status status = device_->capture.Read(frame, 1000);
            const auto now = Clock::now();
            // Tested before the general failure check, so a quiet device only leads back to the
            // stopping check.
            if (status.error() == MediaError::Timeout)
                continue;
            if (!status) {
                failure = status;
                break;
            }
            // The frame's first sample reached the device one frame ago.
            times.push_back(now - std::chrono::milliseconds(kFrameMilliseconds));
            recent.insert(recent.end(), frame.begin(), frame.end());
            if (recent.size() > 2 * kFrameSamples) {
                recent.erase(recent.begin(), recent.begin() + kFrameSamples);
                times.erase(times.begin());
            }
            const long at = ToneOnset(recent, frequency, kFrameSamples);
            if (at >= 0) {
                // Turns the sample offset into time: at 8000 samples a second, offset 40 would add
                // 5 ms.
                const auto when = times.front() + std::chrono::microseconds(at * 1000000L / kSampleRate);
                std::lock_guard lock(mutex_);
                onset_ = when;
                break;
            }
        }
    } catch (const std::exception& error) {
        // An exception leaving the thread function would terminate the process, so it becomes an
        // error status.
        failure = {MediaError::DeviceFailed, std::string("the tone watch failed: ") + error.what()};
    }
    // Onset, failure and stop all end here, so a waiter is woken in each case.
    std::lock_guard lock(mutex_);
    if (!failure.ok())
        error_ = failure;
    done_ = true;
    changed_.notify_all();
}

// Empty after a timeout, a failure or a stop; Error tells a failure apart.
std::optional<ToneWatch::Clock::time_point> ToneWatch::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return done_; });
    return onset_;
}

Status ToneWatch::Error()
{
    std::lock_guard lock(mutex_);
    return error_;
}

void ToneWatch::Stop()
{
    {
        // Released before the join, because Listen needs this mutex to finish.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable())
        thread_.join();
    device_.reset();
}

}  // namespace conferencing::media::testsupport
