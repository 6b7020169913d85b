/*
 * Holds received RTP frames back and hands them out in timestamp order, so that uneven arrival is
 * smoothed for the reader. Insert copies a frame into a pooled buffer and sorts it into waiting_;
 * ReadData gives out the oldest one when it is due. Buffers move between free_ and waiting_ under
 * lock_, so the pool does not grow with traffic. The delay is in timestamp units, as it is
 * compared with timestamp differences.
 */
#include "h323/RTP_JitterBuffer.h"

#include <cstring>

#include "h323trace/Trace.h"

namespace rtp {

namespace {

constexpr std::uint32_t FramePayload = 2048;
constexpr std::uint32_t DelayPerFrame = 40;

// Timestamps compare modulo 2^32.
bool Before(std::uint32_t a, std::uint32_t b)
{
    // The difference wraps, so 0xFFFFFFF0 is before 0x10: it gives 0xFFFFFFE0, which is negative
    // when signed.
    return static_cast<std::int32_t>(a - b) < 0;
}

void CopyFrame(const RTPFrame& from, RTPFrame& to)
{
    to.SetMinSize(from.PacketSize());
    std::memcpy(to.bytes, from.bytes, from.PacketSize());
    to.payloadSize = from.payloadSize;
}

}  // namespace

RTP_JitterBuffer::RTP_JitterBuffer(std::uint32_t delay)
{
    delay_ = delay;
    // A delay of 400 gives 400 / 40 + 1 = 11 frames, and Grow then makes 12.
    bufferSize_ = delay / DelayPerFrame + 1;
    Grow();
    h323::Trace("RTP", "RTP_JitterBuffer::RTP_JitterBuffer", "jitter buffer created: size=%d, delay=%d",
                static_cast<int>(bufferSize_), static_cast<int>(delay_));
}

RTP_JitterBuffer::~RTP_JitterBuffer()
{
    h323::PostTrace({"RTP\tRTP_JitterBuffer::~RTP_JitterBuffer - removing jitter buffer\r\n"});
}

void RTP_JitterBuffer::Grow()
{
    // The pool holds the buffer's frames and a spare.
    while (pool_ < bufferSize_ + 1) {
        auto frame = std::make_unique<RTPFrame>();
        frame->Allocate(FramePayload);
        free_.push_back(std::move(frame));
        ++pool_;
    }
}

void RTP_JitterBuffer::SetDelay(std::uint32_t delay)
{
    std::lock_guard guard(lock_);
    delay_ = delay;
    // A shorter delay keeps the size and the frames already pooled.
    if (bufferSize_ < delay / DelayPerFrame + 1)
        bufferSize_ = delay / DelayPerFrame + 1;
    Grow();
}

void RTP_JitterBuffer::Discard(std::deque<Frame>::iterator at)
{
    h323::Trace("RTP", "RTP_JitterBuffer::ReadData", "jitter buffer oldest packet (%d) too late, throwing away",
                static_cast<int>((*at)->Timestamp()));
    free_.push_back(std::move(*at));
    waiting_.erase(at);
    ++packetsTooLate_;
}

bool RTP_JitterBuffer::Insert(const RTPFrame& frame)
{
    if (frame.capacity < 12 || frame.PacketSize() > frame.capacity)
        return false;
    std::lock_guard guard(lock_);
    const std::uint32_t timestamp = frame.Timestamp();
    // A frame at or before the last one handed out would take the reader back in time, so it is
    // counted and refused; a duplicate of that frame ends here too.
    if (handedOut_ && !Before(lastHandedOut_, timestamp)) {
        ++packetsTooLate_;
        return false;
    }
    if (free_.empty())
        Discard(waiting_.begin());  // the store is full: the oldest goes
    Frame node = std::move(free_.back());
    free_.pop_back();
    CopyFrame(frame, *node);
    // Most frames arrive in order: look for the place from the newest end.
    auto at = waiting_.end();
    while (at != waiting_.begin() && Before(timestamp, (*(at - 1))->Timestamp()))
        --at;
    waiting_.insert(at, std::move(node));
    return true;
}

bool RTP_JitterBuffer::ReadData(std::uint32_t time, RTPFrame& frame)
{
    std::lock_guard guard(lock_);
    // A true result with payload size 0 means that nothing is due.
    frame.payloadSize = 0;
    if (waiting_.empty()) {
        preBuffering_ = true;
        return true;
    }
    const std::uint32_t oldest = waiting_.front()->Timestamp();
    const std::uint32_t newest = waiting_.back()->Timestamp();
    if (preBuffering_) {
        // After running dry, reading resumes once the waiting frames span more than half the
        // delay.
        if (newest - oldest <= delay_ / 2)
            return true;
        preBuffering_ = false;
    }
    // Nothing is due while time lies before the oldest frame and less than delay_ behind the
    // newest.
    if (Before(time, oldest) && Before(newest - delay_, time))
        return true;
    Frame current = std::move(waiting_.front());
    waiting_.pop_front();
    while (!waiting_.empty() && newest - waiting_.front()->Timestamp() > delay_)
        Discard(waiting_.begin());
    CopyFrame(*current, frame);
    handedOut_ = true;
    lastHandedOut_ = current->Timestamp();
    free_.push_back(std::move(current));
    return true;
}

std::uint32_t RTP_JitterBuffer::GetPacketsTooLate() const
{
    std::lock_guard guard(lock_);
    return packetsTooLate_;
}

std::uint32_t RTP_JitterBuffer::GetBufferSize() const
{
    std::lock_guard guard(lock_);
    return bufferSize_;
}

std::uint32_t RTP_JitterBuffer::GetPoolSize() const
{
    std::lock_guard guard(lock_);
    return pool_;
}

std::uint32_t RTP_JitterBuffer::GetDelay() const
{
    std::lock_guard guard(lock_);
    return delay_;
}

bool RTP_JitterBuffer::IsPreBuffering() const
{
    std::lock_guard guard(lock_);
    return preBuffering_;
}

}  // namespace rtp
