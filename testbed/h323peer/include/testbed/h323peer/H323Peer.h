#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "h323/H323CallListener.h"
#include "h323/H323EndPoint.h"
#include "testbed/h323peer/H323PeerScenario.h"

namespace testbed {

// The answering side of H.323 calls: an endpoint of the engine's call stack
// with a call listener on a loopback address and port (0 picks a free one). It
// records the Q.931 message types it receives and the calls it saw end.
class H323Peer : public h323::H323EndPoint {
public:
    explicit H323Peer(const H323PeerScenario& scenario, std::uint32_t port = 0, std::string address = "127.0.0.1");
    ~H323Peer() override;

    // Ends every call, stops listening and shuts the endpoint down, waiting
    // for the calls' threads. A class derived from the peer calls it first in
    // its destructor, so that no call reaches its hooks while its members go.
    // Closing twice is harmless.
    void Close();

    // 0 once closed.
    std::uint32_t Port() const { return listener_ ? listener_->GetPort() : 0; }
    // "ip$<address>:<port>".
    std::string Address() const;

    // Answers the ringing call with the response (RingThenAnswer).
    bool Answer(h323::AnswerCallResponse response = h323::eAnswerCallNow);
    // Returns once a call rings (the answer was asked), or false after the time.
    bool WaitForRinging(std::uint32_t timeoutMs);
    // Returns once this many calls have finished and their connections are
    // gone, or false after the time.
    bool WaitForFinished(std::size_t calls, std::uint32_t timeoutMs);

    std::vector<int> Received() const;
    // Returns once a message of the type has arrived, or false after the time.
    bool WaitForReceived(int messageType, std::uint32_t timeoutMs);
    std::vector<std::uint32_t> FinishedReasons() const;
    // The h4501SupplementaryService elements of every received signalling
    // message, in order of arrival; returns once n have arrived, or what there
    // is after the time.
    std::vector<std::vector<std::uint8_t>> WaitForServiceApdus(std::size_t n, std::uint32_t timeoutMs);

    // Media of the current call. Every RTP packet that a receive channel of
    // the session (1 audio, 2 video) hands the peer is kept as it arrived;
    // returns once n have arrived, or what there is after the time.
    std::vector<std::vector<std::uint8_t>> WaitForMedia(unsigned sessionID, std::size_t n, std::uint32_t timeoutMs);
    // Writes the packet on the call's transmit channel of the session; false
    // when there is none.
    bool SendMedia(unsigned sessionID, const std::vector<std::uint8_t>& packet);
    // Writes the frame (its payload size set) on the transmit channel of the
    // session; the frame keeps the sequence number and source the channel's
    // RTP session gave it.
    bool SendMedia(unsigned sessionID, rtp::RTPFrame& frame);
    // The current call's connection, or null; for reading its state while the
    // call runs.
    h323::H323Connection* CurrentConnection();

    h323::H323Connection* CreateConnection(std::uint32_t callReference, void* userData,
                                           h323::H323Transport* transport, h323::H323SignalPDU* setup) override;
    h323::AnswerCallResponse OnAnswerCall(h323::H323Connection& connection, const ctl::String& callerName,
                                          const h323::H323SignalPDU& setup, h323::H323SignalPDU& connect) override;
    void OnCallFinished(h323::H323Connection& connection, const ctl::String& token) override;
    void OnVoicePacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;
    void OnVideoPacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;

private:
    class Connection;
    void Record(const h323::H323SignalPDU& pdu);
    void RecordMedia(unsigned sessionID, const rtp::RTPFrame& frame);

    H323PeerScenario scenario_;
    std::string address_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> received_;
    std::vector<std::uint32_t> finished_;
    std::vector<std::vector<std::uint8_t>> serviceApdus_;
    std::size_t calls_ = 0;
    std::size_t deleted_ = 0;
    ctl::String ringing_;
    Connection* current_ = nullptr;
    std::vector<std::vector<std::uint8_t>> media_[3];
    std::unique_ptr<h323::H323CallListener> listener_;
};

}  // namespace testbed
