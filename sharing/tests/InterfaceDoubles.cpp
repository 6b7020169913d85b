/*
 * Records what the sharing library does to its surroundings, so that tests can wait for it and
 * compare it. Callbacks and orders arrive as short texts in an EventLog, whose lock and condition
 * variable let a test thread wait for what another thread adds. SharingFixture puts the recording
 * sharer and viewer in place through the factories, with both writing to its one log.
 * FakeSenderClock turns the sender's timed waits into jumps of the clock, and TestCapture stamps
 * its transmissions with that time.
 */
#include "InterfaceDoubles.h"

#include <thread>

#include "glimra/threads/JobQueue.h"
#include "testbed/common/Patience.h"

namespace glimra {

namespace {
// Far above what a loaded machine needs: only a hang runs a wait out.
constexpr auto kPatience = testbed::Patience;
}

void EventLog::Add(const std::string& event)
{
    std::lock_guard guard(lock_);
    events_.push_back(event);
    changed_.notify_all();
}

std::vector<std::string> EventLog::Events()
{
    std::lock_guard guard(lock_);
    // A copy made under the lock, so the caller can read it while other threads go on adding.
    return events_;
}

bool EventLog::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& done)
{
    std::unique_lock guard(lock_);
    // The predicate is tried before any sleep, so events already recorded count. It runs with the
    // lock held and must not call back into this log, whose mutex is not recursive.
    return changed_.wait_for(guard, kPatience, [&] { return done(events_); });
}

bool EventLog::WaitFor(const std::string& event)
{
    return WaitUntil([&](const std::vector<std::string>& events) {
        for (const auto& e : events)
            if (e == event) return true;
        return false;
    });
}

bool FakeSenderClock::WaitFor(ctl::Event& event, std::uint32_t timeoutMs)
{
    // A signalled event is taken without moving the clock. Otherwise a wait of 250 at time 1000
    // returns false at once and leaves 1250, while an infinite wait really blocks and leaves the
    // time alone.
    if (event.Wait(0) == ctl::WaitObject0) return true;
    if (timeoutMs == ctl::Infinite) return event.Wait() == ctl::WaitObject0;
    now_ += timeoutMs;
    return false;
}

long TestCapture::TransmitData(unsigned long handle, const void* data, unsigned long length)
{
    if (closedCount > 0) transmittedAfterClose = true;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::lock_guard guard(lock_);
    // The bytes are copied, so the record does not depend on the caller's buffer. Without a clock
    // the time is 0.
    transmissions_.push_back({handle, clock_ != nullptr ? clock_->NowMs() : 0, {bytes, bytes + length}});
    total_ += length;
    transmitted_.notify_all();
    // Reports the whole length as sent.
    return static_cast<long>(length);
}

void TestCapture::OnBandwidthApproved(unsigned long bitsPerSecond)
{
    events.Add("approved " + std::to_string(bitsPerSecond));
}

void TestCapture::OnInterfaceClosed()
{
    ++closedCount;
    events.Add("closed");
}

void TestCapture::OnCaptureStarted()
{
    events.Add("started");
}

std::vector<Transmission> TestCapture::Transmissions()
{
    std::lock_guard guard(lock_);
    return transmissions_;
}

bool TestCapture::WaitForBytes(std::size_t total)
{
    std::unique_lock guard(lock_);
    return transmitted_.wait_for(guard, kPatience, [&] { return total_ >= total; });
}

bool TestCapture::WaitForSender()
{
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!JobQueue::Instance().IsRunning()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

long TestDisplay::TransmitData(unsigned long, const void*, unsigned long length)
{
    pieces.push_back(length);
    return static_cast<long>(length);
}

void TestDisplay::OnInterfaceClosed()
{
    events.Add("closed");
}

bool RecordingSharerWork::AddConnection(unsigned long handle)
{
    std::string order = "add " + std::to_string(handle);
    // Called before the order is logged: once a test sees the order, the callback has finished.
    if (onOrder) onOrder(order);
    log_.Add(order);
    return true;
}

bool RecordingSharerWork::ProcessConnection(unsigned long handle, bool close)
{
    std::string order = (close ? "close " : "data ") + std::to_string(handle);
    if (onOrder) onOrder(order);
    log_.Add(order);
    // False tells the caller of a close that the connection is done with.
    return !close;
}

namespace {

class RecordingViewerWork : public ViewerWork {
public:
    explicit RecordingViewerWork(EventLog& log) : log_(log) {}
    void OnConnectionData(const platform::msgloop::Message& message) override
    {
        log_.Add("viewer data " + std::to_string(message.lParam));
    }

private:
    EventLog& log_;
};

}  // namespace

SharingFixture::SharingFixture(SenderClock* clock)
{
    // Both factories capture this fixture, so it must outlive their use; the destructor takes them
    // out again.
    SharerWork::SetFactoryForTesting([this](CaptureInterface&, const std::string& name) {
        orders.Add("server " + name);
        return std::make_unique<RecordingSharerWork>(orders);
    });
    ViewerWork::SetFactoryForTesting([this](DisplayInterface&, unsigned long handle) {
        orders.Add("viewer " + std::to_string(handle));
        return std::make_unique<RecordingViewerWork>(orders);
    });
    SenderClock::SetForTesting(clock);
}

SharingFixture::~SharingFixture()
{
    SharerWork::SetFactoryForTesting({});
    ViewerWork::SetFactoryForTesting({});
    SenderClock::SetForTesting(nullptr);
    // The callback is static and would otherwise carry over into the next test.
    RecordingSharerWork::onOrder = nullptr;
}

}  // namespace glimra
