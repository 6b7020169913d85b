#pragma once

#include <cstddef>
#include <cstdint>

#include "h323/H323Channel.h"

namespace rtp {
class RTPFrame;
class RTP_Session;
}

namespace h323 {

class RTP_Session;

// A logical channel on an RTP session. A receive channel hands every packet
// read from its session to the endpoint; a transmit channel writes the packets
// the relay gives it into the session; nothing is decoded or copied.
class RTPChannel : public H323UnidirectionalChannel {
public:
    // The session is one use of the connection's session of its id; the
    // channel gives it back when it is deleted.
    RTPChannel(H323Connection& connection, H323Capability& capability, Directions direction,
               rtp::RTP_Session& session);
    // Ends the loop's thread and waits for it, then releases the session.
    ~RTPChannel() override;

    bool OnSendingPDU(h245::OpenLogicalChannel& open) override;
    unsigned GetSessionID() const override;
    bool Open() override;
    void Receive() override;
    void Transmit() override;
    void CleanUpOnTermination() override;
    bool OnReceivedPDU(const h245::OpenLogicalChannel& open, unsigned& errorCode) override;
    bool OnReceivedAckPDU(const h245::OpenLogicalChannelAck& ack) override;
    void OnSendOpenAck(const h245::OpenLogicalChannel& open, h245::OpenLogicalChannelAck& ack) override;

    // A type the peer asked for: -1 keeps the current one; 96 to 127 replace a
    // dynamic one.
    bool SetDynamicRTPPayloadType(int type);
    int GetDynamicRTPPayloadType() const { return rtpPayloadType_; }

    // The relay's frames, written into the session as they are; false on a
    // channel of the other media or direction.
    bool SendVoicePacket(rtp::RTPFrame& frame);
    bool SendVideoPacket(rtp::RTPFrame& frame);
    // Several frames of the relay at once, in order.
    bool SendVoicePackets(rtp::RTPFrame* const* frames, std::size_t count);
    bool SendVideoPackets(rtp::RTPFrame* const* frames, std::size_t count);
    bool SendDataPacket(rtp::RTPFrame& frame);
    bool SendUserInputPacket(rtp::RTPFrame& frame);

    rtp::RTP_Session& GetSession() const { return rtpSession_; }

private:
    bool SendMediaPacket(rtp::RTPFrame& frame, int mainType, const char* where);
    bool SendMediaPackets(rtp::RTPFrame* const* frames, std::size_t count, int mainType, const char* where);
    const char* LoopName() const { return receiver_ ? "receive" : "transmit"; }
    ctl::String FormatName();

    RTP_Session* rtpCallbacks_;
    rtp::RTP_Session& rtpSession_;
    int rtpPayloadType_ = 127;
};

}  // namespace h323
