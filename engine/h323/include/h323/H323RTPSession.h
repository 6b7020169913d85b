#pragma once

#include <cstdint>

#include "h323/RTP_Session.h"

namespace h245 {
class H2250LogicalChannelAckParameters;
class H2250LogicalChannelParameters;
class TransportAddress;
}

namespace rtp {
class RTP_UDP;
}

namespace h323 {

class H323Connection;
class RTPChannel;

// The H.245 side of a call's RTP session, installed as the session's user data:
// it passes statistics on to the connection and writes and reads the H.2250
// parameters of the logical-channel messages.
class RTP_Session : public rtp::RTP_UserData {
public:
    explicit RTP_Session(H323Connection& connection) : connection_(connection) {}

    void OnTxStatistics(const rtp::RTP_Session& session) override;
    void OnRxStatistics(const rtp::RTP_Session& session) override;
    virtual bool OnSendingPDU(RTPChannel& channel, h245::H2250LogicalChannelParameters& parameters) = 0;
    virtual void OnSendingAckPDU(RTPChannel& channel, h245::H2250LogicalChannelAckParameters& parameters) = 0;
    // cause: the OpenLogicalChannelReject cause of a refusal.
    virtual bool OnReceivedPDU(RTPChannel& channel, const h245::H2250LogicalChannelParameters& parameters,
                               unsigned& cause) = 0;
    virtual bool OnReceivedAckPDU(RTPChannel& channel, const h245::H2250LogicalChannelAckParameters& parameters) = 0;

protected:
    H323Connection& connection_;
};

// The H.245 side of an RTP session over UDP. Made with its session, it binds
// the session's sockets on the local address of the call's control connection.
class RTP_UDP : public RTP_Session {
public:
    // OpenLogicalChannelReject causes.
    static constexpr unsigned Unspecified = 0;
    static constexpr unsigned MulticastChannelNotAllowed = 6;
    static constexpr unsigned InvalidSessionID = 9;

    RTP_UDP(H323Connection& connection, rtp::RTP_UDP& session);

    bool OnSendingPDU(RTPChannel& channel, h245::H2250LogicalChannelParameters& parameters) override;
    void OnSendingAckPDU(RTPChannel& channel, h245::H2250LogicalChannelAckParameters& parameters) override;
    bool OnReceivedPDU(RTPChannel& channel, const h245::H2250LogicalChannelParameters& parameters,
                       unsigned& cause) override;
    bool OnReceivedAckPDU(RTPChannel& channel, const h245::H2250LogicalChannelAckParameters& parameters) override;

    // Hands a unicast IPv4 address to the session; false (with the cause) for
    // any other kind.
    static bool ExtractTransport(const h245::TransportAddress& address, rtp::RTP_UDP& session, bool isDataPort,
                                 unsigned& cause);

private:
    // The payload type the channel's codec format gives, when dynamic; -1 otherwise.
    static int DynamicPayloadType(RTPChannel& channel);

    rtp::RTP_UDP& session_;
};

}  // namespace h323
