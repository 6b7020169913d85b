#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "glimra/threads/BandwidthRule.h"

namespace glimra {

// The sender's shaping: the bytes waiting for each viewer handle, and the
// chunks cut from them within the budget of each period.
//
// Every handle has its own buffer, so a chunk carries the bytes of one handle
// only; handles with waiting bytes take turns, a chunk each. The budget is
// renewed by the time that has passed, whether or not new bytes keep coming.
class BandwidthShaper {
public:
    // Bytes a new handle buffer reserves.
    static constexpr std::uint32_t kBufferReserve = 262144;
    // Most bytes that may wait for one handle. A viewer whose bytes pile up
    // this far cannot be served at the allowed rate any more.
    static constexpr std::uint32_t kHandleLimit = 32U << 20;
    // Emptied buffers kept for the next handles with bytes, so that steady
    // traffic does not allocate a buffer per burst.
    static constexpr std::size_t kSpareBuffers = 8;

    using Transmit = std::function<void(unsigned long handle, const void* data, std::uint32_t length)>;

    explicit BandwidthShaper(Transmit transmit);

    // Queues bytes for a handle. False when they would pass the handle's
    // limit: then what waited for it is dropped, and every later byte for it
    // is dropped silently, since its stream cannot go on with a gap.
    bool Append(unsigned long handle, const void* data, std::uint32_t length);
    // New chunk, period and budget from the next chunk on; what the current
    // period has sent still counts against the new budget.
    void SetShaping(const Shaping& shaping);
    // Renews the budget when the current period is over, then sends chunks
    // while bytes wait and the budget allows.
    void Pump(std::uint64_t nowMs);
    // How long nothing can be sent: until the current period ends while bytes
    // wait, ctl::Infinite when no byte waits or none could be sent at all.
    std::uint32_t WaitTime(std::uint64_t nowMs) const;

    std::uint64_t Pending() const { return pending_; }
    const Shaping& Current() const { return shaping_; }
    std::uint32_t SentInPeriod() const { return sent_; }

private:
    struct HandleBuffer {
        ctl::MemoryBuffer bytes;
        // Bytes before the offset went out; dropped in one move once they make
        // up half the buffer.
        std::uint32_t offset = 0;
        std::uint32_t Size() const { return bytes.size - offset; }
    };

    void Renew(std::uint64_t nowMs);
    void Release(std::map<unsigned long, HandleBuffer>::iterator entry);
    void SendChunk(unsigned long handle, HandleBuffer& buffer, std::uint32_t length);

    Transmit transmit_;
    std::map<unsigned long, HandleBuffer> buffers_;
    // Handles with waiting bytes, in the order they take their turns.
    std::deque<unsigned long> turns_;
    std::set<unsigned long> overflowed_;
    std::vector<ctl::MemoryBuffer> spares_;
    std::uint64_t pending_ = 0;
    Shaping shaping_ = kInitialShaping;
    std::uint32_t sent_ = 0;
    std::uint64_t periodStart_ = 0;
    bool periodStarted_ = false;
};

}  // namespace glimra
