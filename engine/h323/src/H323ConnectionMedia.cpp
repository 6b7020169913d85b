// The connection's share of the media: RTP sessions, channel and statistics
// notifications, media devices.
#include "h245/TransportAddress.h"
#include "h245/UnicastAddress.h"
#include "h323/H323Codec.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323RTPSession.h"
#include "h323/RTP_UDP.h"

namespace h323 {

namespace {

// Passes the connection's media requests on to the two objects that do the work. Sessions are
// looked up, added and released by ID in rtpSessions_, while channel events, statistics and device
// attachment go to endpoint_ together with this connection. Only UseSession builds anything here,
// and the pointer it returns stays owned by the table.
constexpr unsigned UnicastAddressAlternative = 0;
constexpr unsigned IPAddressAlternative = 0;

}  // namespace

rtp::RTP_Session* H323Connection::UseSession(std::uint32_t sessionID, const h245::TransportAddress& address)
{
    // Both choice levels are checked, and anything but a unicast IP address yields null before the
    // session table is touched.
    const h245::UnicastAddress* unicast =
        address.GetIndex() == UnicastAddressAlternative ? address.GetUnicastAddress() : nullptr;
    if (unicast == nullptr || unicast->GetIndex() != IPAddressAlternative ||
        unicast->GetUnicastAddress_iPAddress() == nullptr)
        return nullptr;
    // An existing session for the ID is shared, and the address then has no further effect.
    if (rtp::RTP_Session* session = rtpSessions_.UseSession(sessionID))
        return session;
    auto session = std::make_unique<rtp::RTP_UDP>(sessionID);
    // Taken before the move below empties the pointer.
    rtp::RTP_UDP& udp = *session;
    session->SetUserData(std::make_unique<RTP_UDP>(*this, udp));
    rtpSessions_.AddSession(std::move(session));
    return &udp;
}

void H323Connection::ReleaseSession(std::uint32_t sessionID)
{
    rtpSessions_.ReleaseSession(sessionID);
}

H323Transport* H323Connection::GetControlChannel() const
{
    // Falls back to signalling while no separate control channel exists, and is null with neither.
    return controlChannel_ ? controlChannel_.get() : signalChannel_.get();
}

bool H323Connection::OnStartLogicalChannel(H323Channel& channel)
{
    return endpoint_.OnLogicalChannelOpened(*this, channel);
}

void H323Connection::OnClosedLogicalChannel(H323Channel& channel)
{
    endpoint_.OnLogicalChannelClosed(*this, channel);
}

void H323Connection::OnRTPStatistics(const rtp::RTP_Session& session)
{
    endpoint_.OnLogicalChannelHook(*this, session);
}

bool H323Connection::OpenAudioChannel(bool isEncoding, std::uint32_t bufferSize, H323AudioCodec& codec)
{
    return endpoint_.AttachAudioDevice(*this, isEncoding, bufferSize, codec);
}

bool H323Connection::OpenVideoChannel(bool isEncoding, H323VideoCodec& codec)
{
    return endpoint_.AttachVideoDevice(*this, isEncoding, codec);
}

}  // namespace h323
