#pragma once

// The engine's side of the sharing interface for the tests: capture and
// display devices that record what the library hands them, a fake clock for
// the sender, and a sharing server stand-in that records its orders.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "glimra/interface/CaptureInterface.h"
#include "glimra/interface/DisplayInterface.h"
#include "glimra/threads/SenderClock.h"
#include "glimra/threads/SharerWork.h"
#include "glimra/threads/ViewerWork.h"

namespace glimra {

// One call of TransmitData.
struct Transmission {
    unsigned long handle;
    std::uint64_t timeMs;
    std::vector<std::uint8_t> bytes;
};

// Events of the engine's side in the order they came, as short texts
// ("started", "registered 1", "closed", "approved 256000" ...).
class EventLog {
public:
    void Add(const std::string& event);
    std::vector<std::string> Events();
    // Waits (at most 10 s) until the predicate holds over the events.
    bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& done);
    bool WaitFor(const std::string& event);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A clock that moves only when the sender waits with a time-out and no job
// comes: the wait then passes at once and the clock moves by the time-out.
class FakeSenderClock : public SenderClock {
public:
    std::uint64_t NowMs() override { return now_; }
    bool WaitFor(ctl::Event& event, std::uint32_t timeoutMs) override;

private:
    std::atomic<std::uint64_t> now_{1000};
};

class TestCapture : public CaptureInterface {
public:
    // Transmissions are stamped with the time of `clock` when one is given.
    explicit TestCapture(SenderClock* clock = nullptr) : clock_(clock) {}

    long TransmitData(unsigned long handle, const void* data, unsigned long length) override;
    void OnBandwidthApproved(unsigned long bitsPerSecond) override;
    void OnInterfaceClosed() override;
    void OnCaptureStarted() override;

    std::vector<Transmission> Transmissions();
    // Waits (at most 10 s) until this many bytes went out.
    bool WaitForBytes(std::size_t total);
    // Waits until the sender thread runs, so that it takes jobs.
    static bool WaitForSender();

    EventLog events;
    std::atomic<int> closedCount{0};
    std::atomic<bool> transmittedAfterClose{false};

private:
    SenderClock* clock_;
    std::mutex lock_;
    std::condition_variable transmitted_;
    std::vector<Transmission> transmissions_;
    std::size_t total_ = 0;
};

class TestDisplay : public DisplayInterface {
public:
    long TransmitData(unsigned long handle, const void* data, unsigned long length) override;
    void OnInterfaceClosed() override;

    std::vector<std::size_t> pieces;
    EventLog events;
};

// Stands in for the sharing server: records its orders in `log`.
class RecordingSharerWork : public SharerWork {
public:
    explicit RecordingSharerWork(EventLog& log) : log_(log) {}
    bool AddConnection(unsigned long handle) override;
    bool ProcessConnection(unsigned long handle, bool close) override;

    // Runs on the sharer thread before each order is recorded.
    static inline std::function<void(const std::string&)> onOrder;

private:
    EventLog& log_;
};

// Installs RecordingSharerWork (and a recording viewer) for one test and the
// fake clock when one is given; restores the library's own on destruction.
class SharingFixture {
public:
    explicit SharingFixture(SenderClock* clock = nullptr);
    ~SharingFixture();

    EventLog orders;
};

}  // namespace glimra
