#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/conferencing/ConferencingScenario.h"
#include "testbed/h323peer/H323Peer.h"

namespace testbed {

// One RTP packet the conferencing double sent or received.
struct RtpRecordEntry {
    bool sent = false;
    int medium = 0;  // ConferencingDouble::Voice or Video
    std::uint16_t sequence = 0;
    std::uint32_t ssrc = 0;
    std::uint32_t timestamp = 0;
    bool marker = false;
    std::uint32_t payloadType = 0;
    std::uint32_t payloadLength = 0;
    std::uint32_t payloadCrc = 0;  // CRC-32 of the payload
    std::int64_t timeUs = 0;       // sent or arrived, CLOCK_MONOTONIC
    // What the payload carries when it is long enough: the sender's packet
    // number and its send time (CLOCK_MONOTONIC ns).
    bool numbered = false;
    std::uint32_t number = 0;
    std::int64_t sendTimeNs = 0;
    // The sending double's origin when the payload is one a double made,
    // filler included; 0 otherwise.
    std::uint32_t origin = 0;
};

// A user's conferencing application as the engine meets it on the answering
// path: the H.323 peer double answering the engine's call, sending numbered
// RTP on each channel it transmits and recording what it receives.
//
// A voice or video payload starts with the packet number (4 bytes) and the
// send time (8 bytes, CLOCK_MONOTONIC ns), then, when it has room, the
// double's origin (4 bytes, a random number of each double), all big-endian;
// the rest is filler that depends on the number. The origin tells a packet of
// another double on the same host (another run's, come to a port it freed)
// from one changed on the way. Each transmit channel numbers its packets from
// 0; the channel's RTP session gives them its own sequence numbers and source.
//
// What happens is told through `output`, one line at a time, from the
// stack's threads: "call established", "channel open <voice|video>
// <transmit|receive>", "call cleared <reason>", "received <voice|video> N"
// when N packets of the medium have come (1, 10, 100 and on by powers of
// ten), and "bad packet ..." for received packets the double cannot read.
class ConferencingDouble : public H323Peer {
public:
    static constexpr int Voice = 0;
    static constexpr int Video = 1;
    using Output = std::function<void(const std::string& line)>;

    ConferencingDouble(const ConferencingScenario& scenario, Output output);
    ~ConferencingDouble() override;
    ConferencingDouble(const ConferencingDouble&) = delete;
    ConferencingDouble& operator=(const ConferencingDouble&) = delete;

    // Stops sending, ends the call and stops listening; the record stays.
    // Stopping twice is harmless.
    void Stop();

    // Starts the timed packets held by the scenario's waitToSend: each
    // transmit channel sends from now on (its packet limit counted from now).
    void StartSending();

    // Sends one numbered packet of the medium on the current call's transmit
    // channel now; false when there is none or the write fails.
    bool Send(int medium);

    std::vector<RtpRecordEntry> Record() const;
    std::size_t SentCount(int medium) const;
    std::size_t ReceivedCount(int medium) const;
    // Returns once this many packets of the medium have arrived, or false
    // after the time.
    bool WaitForReceived(int medium, std::size_t n, std::chrono::milliseconds limit);
    // "summary voice sent=N received=M", then the same for video.
    std::vector<std::string> SummaryLines() const;
    // One line a packet, in the order sent and received; false (with the
    // reason in `error`) when the file cannot be written.
    bool WriteRecord(const std::string& path, std::string& error) const;
    // "<sent|recv>\t<voice|video>\t<seq>\t<ssrc>\t<timestamp>\t<marker>\t<payload
    // type>\t<payload length>\t<crc32 hex>\t<time us>\t<origin hex>".
    static std::string RecordLine(const RtpRecordEntry& entry);
    // The origin this double writes into its payloads; never 0.
    std::uint32_t Origin() const { return origin_; }

    void OnCallEstablished(h323::H323Connection& connection, const ctl::String& token) override;
    void OnCallFinished(h323::H323Connection& connection, const ctl::String& token) override;
    bool OnLogicalChannelOpened(h323::H323Connection& connection, h323::H323Channel& channel) override;
    void OnLogicalChannelClosed(h323::H323Connection& connection, h323::H323Channel& channel) override;
    void OnVoicePacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;
    void OnVideoPacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;

private:
    class TraceWatch;
    using Clock = std::chrono::steady_clock;

    void Say(const std::string& line);
    void Arrived(int medium, const rtp::RTPFrame& frame);
    void AddToRecord(const RtpRecordEntry& entry);
    // The sender thread: each transmit channel's packets at their interval,
    // and the hang-up when it is due.
    void SendLoop();

    ConferencingScenario scenario_;
    const std::uint32_t origin_;
    Output output_;
    std::mutex sayLock_;

    // Guards the state below; never held while the stack is called.
    mutable std::mutex stateLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The call whose transmit channel of the medium is open, empty for none.
    // A call's end is told on the stack's cleaner thread and can come after
    // the next call's channels opened: it stops only its own call's media.
    ctl::String transmitCall_[2];
    // A transmit channel opened: its numbers start again from 0.
    bool restart_[2] = {false, false};
    Clock::time_point due_[2];
    // Packets the timer sent on the transmit channel open now.
    std::uint32_t timed_[2] = {0, 0};
    bool held_ = false;
    bool hangUpDue_ = false;
    Clock::time_point hangUpAt_;
    ctl::String token_;

    // One sender of a medium at a time, so that numbers follow the order of
    // sending; taken before stateLock_, and never by the stack's hooks (the
    // stack may hold its own locks there while a send waits for them).
    std::mutex sendLock_[2];
    std::uint32_t nextNumber_[2] = {0, 0};

    mutable std::mutex recordLock_;
    std::condition_variable recorded_;
    // A deque: a long call's record grows without moving what it holds, so the
    // receiving thread never stops to copy it (its socket would overflow).
    std::deque<RtpRecordEntry> record_;
    std::size_t sent_[2] = {0, 0};
    std::size_t received_[2] = {0, 0};

    bool stopped_ = false;
    std::thread sender_;
    std::unique_ptr<TraceWatch> watch_;
};

}  // namespace testbed
