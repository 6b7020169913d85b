#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "h323/RTPFrame.h"

namespace rtp {

// A time-ordered store of received data frames: the receiver inserts frames as
// they arrive and the reader takes them out when their timestamp is due, oldest
// first. The store holds delay / 40 + 1 frames besides a spare; frames more than
// the delay behind the newest, or behind one already handed out, are thrown
// away as too late. It has no thread: both calls run on their callers'.
class RTP_JitterBuffer {
public:
    // delay: in timestamp units.
    explicit RTP_JitterBuffer(std::uint32_t delay);
    ~RTP_JitterBuffer();
    RTP_JitterBuffer(const RTP_JitterBuffer&) = delete;
    RTP_JitterBuffer& operator=(const RTP_JitterBuffer&) = delete;

    // Stores the delay and grows the pool to suit it; never shrinks.
    void SetDelay(std::uint32_t delay);
    // Takes a copy of the received frame. False when it came too late.
    bool Insert(const RTPFrame& frame);
    // The oldest frame that is due at the time (a timestamp) into the frame, or
    // the frame empty (payload size 0) when none is; true.
    bool ReadData(std::uint32_t time, RTPFrame& frame);

    std::uint32_t GetPacketsTooLate() const;
    std::uint32_t GetBufferSize() const;
    std::uint32_t GetPoolSize() const;
    std::uint32_t GetDelay() const;
    bool IsPreBuffering() const;

private:
    using Frame = std::unique_ptr<RTPFrame>;

    void Grow();
    void Discard(std::deque<Frame>::iterator at);

    mutable std::mutex lock_;
    std::uint32_t packetsTooLate_ = 0;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t delay_ = 0;
    // Waiting frames, oldest timestamp first.
    std::deque<Frame> waiting_;
    std::vector<Frame> free_;
    std::uint32_t pool_ = 0;
    bool preBuffering_ = true;
    bool handedOut_ = false;
    std::uint32_t lastHandedOut_ = 0;
};

}  // namespace rtp
