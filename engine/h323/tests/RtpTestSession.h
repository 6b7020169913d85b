#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "h323/RTP_Session.h"
#include "h323/StackClock.h"
#include "h323/StackRandom.h"

namespace h323::testing {

using Bytes = std::vector<std::uint8_t>;

// A session over a fake transport that keeps what it writes, on a computer
// named "HOST".
class RtpTestSession : public rtp::RTP_Session {
public:
    explicit RtpTestSession(std::uint32_t sessionID = 1) : rtp::RTP_Session(sessionID) {}

    bool ReadData(rtp::RTPFrame&) override { return false; }
    void Close(bool) override {}
    bool WriteData(rtp::RTPFrame& frame) override
    {
        const rtp::PacketStatus status = SendReceiveStatus(frame);
        if (status == rtp::PacketIgnore)
            return true;
        if (status == rtp::PacketAbort)
            return false;
        data.emplace_back(frame.bytes, frame.bytes + frame.PacketSize());
        return true;
    }
    bool WriteControl(rtp::RTCPFrame& frame) override
    {
        if (failControl)
            return false;
        control.emplace_back(frame.bytes, frame.bytes + frame.PacketSize());
        return true;
    }

    std::vector<Bytes> data;
    std::vector<Bytes> control;
    bool failControl = false;

protected:
    ctl::String LocalHostName() const override { return "HOST"; }
};

// A millisecond clock that moves only when the test moves it.
class ManualClock : public StackClock {
public:
    std::uint32_t Milliseconds() override { return now; }
    std::uint64_t FileTime() override { return fileTime; }
    std::uint32_t Wait(ctl::Event&, std::uint32_t, std::uint32_t) override { return 0; }

    std::uint32_t now = 5000;
    std::uint64_t fileTime = 133000000000000000ULL;
};

// Hands out the numbers given, then 0.
class ScriptedRandom : public StackRandom {
public:
    explicit ScriptedRandom(std::deque<std::uint32_t> numbers) : numbers_(std::move(numbers)) {}
    void Seed(std::uint32_t) override {}
    std::uint32_t Next() override
    {
        if (numbers_.empty())
            return 0;
        const std::uint32_t next = numbers_.front();
        numbers_.pop_front();
        return next;
    }

private:
    std::deque<std::uint32_t> numbers_;
};

// Puts the clock and random numbers in place for a test's lifetime.
class RtpTestEnvironment {
public:
    explicit RtpTestEnvironment(std::deque<std::uint32_t> numbers) : random(std::move(numbers))
    {
        previousClock_ = SetStackClock(&clock);
        previousRandom_ = SetStackRandom(&random);
    }
    ~RtpTestEnvironment()
    {
        SetStackClock(previousClock_);
        SetStackRandom(previousRandom_);
    }

    ManualClock clock;
    ScriptedRandom random;

private:
    StackClock* previousClock_;
    StackRandom* previousRandom_;
};

// A data frame with the header fields given.
inline Bytes RtpPacket(std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc, bool marker = false,
                       std::uint32_t payload = 4, std::uint8_t first = 0x80)
{
    Bytes packet = {first,
                    static_cast<std::uint8_t>((marker ? 0x80 : 0) | 4),
                    static_cast<std::uint8_t>(sequence >> 8),
                    static_cast<std::uint8_t>(sequence),
                    static_cast<std::uint8_t>(timestamp >> 24),
                    static_cast<std::uint8_t>(timestamp >> 16),
                    static_cast<std::uint8_t>(timestamp >> 8),
                    static_cast<std::uint8_t>(timestamp),
                    static_cast<std::uint8_t>(ssrc >> 24),
                    static_cast<std::uint8_t>(ssrc >> 16),
                    static_cast<std::uint8_t>(ssrc >> 8),
                    static_cast<std::uint8_t>(ssrc)};
    packet.resize(12 + payload, 0xAA);
    return packet;
}

// Loads the packet into the frame as the UDP layer would.
inline void Load(rtp::RTPFrame& frame, const Bytes& packet)
{
    frame.SetSize(static_cast<std::uint32_t>(packet.size()));
    std::copy(packet.begin(), packet.end(), frame.bytes);
    frame.payloadSize = static_cast<std::uint32_t>(packet.size()) - frame.HeaderSize();
}

// Feeds a receive-only session a stream that misses every tenth frame and
// arrives exactly at its timestamps' pace (20 ms, 160 units a frame) until the
// session sends its first report; the last sequence number received.
inline std::uint16_t ReceiveStreamMissingEveryTenth(RtpTestSession& session, ManualClock& clock)
{
    std::uint16_t last = 0;
    for (std::uint16_t sequence = 0; session.control.empty() && sequence < 500; ++sequence) {
        clock.now += 20;
        if (sequence % 10 == 9)
            continue;
        rtp::RTPFrame frame;
        Load(frame, RtpPacket(sequence, 160u * sequence, 0x4242));
        session.OnReceiveData(frame);
        last = sequence;
    }
    return last;
}

}  // namespace h323::testing
