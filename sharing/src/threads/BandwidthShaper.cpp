/*
 * Queues outgoing bytes by handle and passes them to the transmit callback in chunks, within a
 * byte budget for each period. Append fills a handle's buffer and gives the handle a place in
 * turns_; Pump serves the front handle and puts it back at the end while bytes remain, so the
 * handles share the budget in turn. WaitTime tells the caller how long to sleep before the next
 * Pump.
 */
#include "glimra/threads/BandwidthShaper.h"

#include <algorithm>
#include <utility>

#include "ctl/SynchronizationObject.h"
#include "glimra/interface/GrowBuffer.h"

namespace glimra {

BandwidthShaper::BandwidthShaper(Transmit transmit) : transmit_(std::move(transmit)) {}

bool BandwidthShaper::Append(unsigned long handle, const void* data, std::uint32_t length)
{
    // Data for a handle that has already overflowed is dropped but reported as true, so the caller
    // acts on the overflow once.
    if (length == 0 || overflowed_.contains(handle)) return true;
    auto [entry, added] = buffers_.try_emplace(handle);
    HandleBuffer& buffer = entry->second;
    // This check keeps Size() at or below kHandleLimit, so the subtraction cannot wrap, as a sum
    // with a large length could.
    if (length > kHandleLimit - buffer.Size()) {
        pending_ -= buffer.Size();
        Release(entry);
        // The handle must leave turns_ together with its buffer, as Pump uses the looked-up buffer
        // without testing that it exists.
        turns_.erase(std::remove(turns_.begin(), turns_.end(), handle), turns_.end());
        overflowed_.insert(handle);
        return false;
    }
    if (added && !spares_.empty()) {
        buffer.bytes = std::move(spares_.back());
        spares_.pop_back();
    } else if (added) {
        buffer.bytes.Reserve(kBufferReserve);
    }
    if (buffer.Size() == 0) turns_.push_back(handle);
    Grow(buffer.bytes, length);
    buffer.bytes.Append(data, length);
    pending_ += length;
    return true;
}

void BandwidthShaper::SetShaping(const Shaping& shaping)
{
    shaping_ = shaping;
}

void BandwidthShaper::Renew(std::uint64_t nowMs)
{
    if (!periodStarted_) {
        periodStarted_ = true;
        periodStart_ = nowMs;
        return;
    }
    const std::uint64_t elapsed = nowMs - periodStart_;
    // With a 100 ms period begun at 1000, a call at 1130 moves the start to 1100, a call at 1250
    // to 1250.
    if (elapsed < shaping_.periodMs) return;
    sent_ = 0;
    // Steady traffic keeps the beat of the periods; after a pause the next
    // period starts now, without a burst for the periods that went unused.
    periodStart_ = elapsed < 2ULL * shaping_.periodMs ? periodStart_ + shaping_.periodMs : nowMs;
}

void BandwidthShaper::Pump(std::uint64_t nowMs)
{
    Renew(nowMs);
    while (!turns_.empty() && sent_ < shaping_.budget && shaping_.chunk > 0) {
        const unsigned long handle = turns_.front();
        turns_.pop_front();
        auto entry = buffers_.find(handle);
        HandleBuffer& buffer = entry->second;
        // The loop condition keeps sent_ below the budget here, so the subtraction cannot wrap.
        const std::uint32_t length = std::min({shaping_.chunk, buffer.Size(), shaping_.budget - sent_});
        SendChunk(handle, buffer, length);
        if (buffer.Size() > 0)
            turns_.push_back(handle);
        else
            Release(entry);
    }
}

void BandwidthShaper::Release(std::map<unsigned long, HandleBuffer>::iterator entry)
{
    ctl::MemoryBuffer& bytes = entry->second.bytes;
    // Only buffers of the usual size are kept; one that grew for a backlog
    // gives its memory back.
    if (spares_.size() < kSpareBuffers && bytes.capacity <= kBufferReserve) {
        bytes.size = 0;
        spares_.push_back(std::move(bytes));
    }
    buffers_.erase(entry);
}

void BandwidthShaper::SendChunk(unsigned long handle, HandleBuffer& buffer, std::uint32_t length)
{
    sent_ += length;
    pending_ -= length;
    // The chunk goes out straight from the buffer; TransmitData lends it only
    // for the call.
    transmit_(handle, buffer.bytes.data + buffer.offset, length);
    buffer.offset += length;
    if (buffer.offset == buffer.bytes.size) {
        buffer.bytes.size = 0;
        buffer.offset = 0;
    } else if (buffer.offset >= buffer.bytes.size / 2) {
        // Sent bytes are cut off once they make up about half of the buffer, so that a long
        // backlog is not moved for every chunk.
        buffer.bytes.Erase(0, buffer.offset);
        buffer.offset = 0;
    }
}

std::uint32_t BandwidthShaper::WaitTime(std::uint64_t nowMs) const
{
    // No passing of time would let Pump send here, so there is no timeout to give.
    if (turns_.empty() || shaping_.budget == 0 || shaping_.chunk == 0) return ctl::Infinite;
    if (!periodStarted_) return 0;
    const std::uint64_t end = periodStart_ + shaping_.periodMs;
    return end > nowMs ? static_cast<std::uint32_t>(end - nowMs) : 0;
}

}  // namespace glimra
