/*
 * Ties an RTP session over UDP to the H.245 messages that open its logical channels. The
 * constructor opens the local sockets; the sending methods then write their ports into an open
 * request or its acknowledgement, and the receiving ones take the peer's addresses from such a
 * message and set them on the session. Both directions also carry a dynamic payload type where one
 * applies. Statistics of the session go straight to the connection.
 */
#include "h323/H323RTPSession.h"

#include "h245/H2250LogicalChannelAckParameters.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/TransportAddress.h"
#include "h245/UnicastAddress.h"
#include "h245/UnicastAddress_iPAddress.h"
#include "h323/H323Codec.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323MediaFormat.h"
#include "h323/H323Transport.h"
#include "h323/RTPChannel.h"
#include "h323/RTP_UDP.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// Presence numbers of H2250LogicalChannelParameters.
constexpr unsigned MediaChannelField = 2;
constexpr unsigned MediaGuaranteedDeliveryField = 3;
constexpr unsigned MediaControlChannelField = 4;
constexpr unsigned SilenceSuppressionField = 6;
constexpr unsigned DynamicPayloadTypeField = 8;
// Presence numbers of H2250LogicalChannelAckParameters.
constexpr unsigned AckSessionIDField = 1;
// The acknowledgement numbers its fields differently from the request: the media control channel
// is 3 instead of 4 and the dynamic payload type 4 instead of 8. The two sets must not be mixed.
constexpr unsigned AckMediaChannelField = 2;
constexpr unsigned AckMediaControlChannelField = 3;
constexpr unsigned AckDynamicPayloadTypeField = 4;

constexpr unsigned UnicastAddressAlternative = 0;
constexpr unsigned IPAddressAlternative = 0;

// The transport of the control channel writes the address, and only the port comes from the
// session. Without a control channel the address is left as it was.
void FillMediaAddress(H323Connection& connection, h245::TransportAddress& address, std::uint32_t port)
{
    if (H323Transport* control = connection.GetControlChannel())
        control->FillMediaAddress(address, port);
}

}  // namespace

void RTP_Session::OnTxStatistics(const rtp::RTP_Session& session)
{
    connection_.OnRTPStatistics(session);
}

// Reports through the same connection callback as the transmit side, so the receiver of the call
// has to read the direction from the session.
void RTP_Session::OnRxStatistics(const rtp::RTP_Session& session)
{
    connection_.OnRTPStatistics(session);
}

// Binds the media sockets to the local address of the control channel, so that media uses the same
// interface, with ports from the endpoint's configured range.
RTP_UDP::RTP_UDP(H323Connection& connection, rtp::RTP_UDP& session) : RTP_Session(connection), session_(session)
{
    ctl::MemoryBuffer ip;
    std::uint32_t port = 0;
    if (H323Transport* control = connection.GetControlChannel())
        control->LocalAddress().GetIpAndPort(ip, port, "tcp");
    // Catches a missing control channel as well as an address that is not four octets long. The
    // size is reset first so that Append starts at the front, and four zero octets stand for any
    // local interface.
    if (ip.size != 4) {
        ip.size = 0;
        const std::uint8_t any[4] = {0, 0, 0, 0};
        ip.Append(any, 4);
    }
    const H323EndPoint& endpoint = connection.GetEndPoint();
    // A session whose sockets could not be bound is used all the same; its
    // writes fail and its reader sees no packet.
    session_.Open(ip, endpoint.rtpPortBase, endpoint.rtpPortMaximum, endpoint.rtpTypeOfService);
}

// Returns the payload type when it lies in the dynamic range, which starts at 96, and otherwise
// -1. H.263 with its fixed type 34 gives -1, as does a channel without a codec or format, and the
// callers then leave the field out.
int RTP_UDP::DynamicPayloadType(RTPChannel& channel)
{
    const H323Codec* codec = channel.GetCodec();
    const H323MediaFormat* format = codec ? codec->GetMediaFormat() : nullptr;
    if (format && format->GetPayloadType() >= H323MediaFormat::DynamicPayloadType)
        return format->GetPayloadType();
    return -1;
}

// Describes this side's end of the channel in an open request. The control port is given for both
// directions, while the data port and silence suppression depend on who sends.
bool RTP_UDP::OnSendingPDU(RTPChannel& channel, h245::H2250LogicalChannelParameters& parameters)
{
    PostTrace({"RTP\tRTP_UDP::OnSendingPDU - sending PDU\r\n"});
    parameters.sessionID.SetValue(static_cast<int>(session_.GetSessionID()));
    parameters.IncludeOptionalField(MediaGuaranteedDeliveryField);
    parameters.mediaGuaranteedDelivery.SetValue(false);
    const bool receiver = channel.GetDirection() == H323Channel::IsReceiver;
    if (!receiver) {
        parameters.IncludeOptionalField(SilenceSuppressionField);
        parameters.silenceSuppression.SetValue(true);
    }
    parameters.IncludeOptionalField(MediaControlChannelField);
    FillMediaAddress(connection_, parameters.mediaControlChannel, session_.GetLocalControlPort());
    // Only the receiving side knows where the media should arrive. A transmitter learns the peer's
    // data port from the acknowledgement.
    if (receiver) {
        parameters.IncludeOptionalField(MediaChannelField);
        FillMediaAddress(connection_, parameters.mediaChannel, session_.GetLocalDataPort());
    }
    const int dynamic = DynamicPayloadType(channel);
    if (dynamic >= 0) {
        parameters.IncludeOptionalField(DynamicPayloadTypeField);
        parameters.dynamicRTPPayloadType.SetValue(dynamic);
    }
    return true;
}

// The side that acknowledges tells the peer where to send, so both the control and the data port
// are given whatever the channel's direction.
void RTP_UDP::OnSendingAckPDU(RTPChannel& channel, h245::H2250LogicalChannelAckParameters& parameters)
{
    PostTrace({"RTP\tRTP_UDP::OnSendingAckPDU\r\n"});
    parameters.IncludeOptionalField(AckMediaControlChannelField);
    FillMediaAddress(connection_, parameters.mediaControlChannel, session_.GetLocalControlPort());
    parameters.IncludeOptionalField(AckMediaChannelField);
    FillMediaAddress(connection_, parameters.mediaChannel, session_.GetLocalDataPort());
    const int dynamic = DynamicPayloadType(channel);
    if (dynamic >= 0) {
        parameters.IncludeOptionalField(AckDynamicPayloadTypeField);
        parameters.dynamicRTPPayloadType.SetValue(dynamic);
    }
}

// Takes the IP address and port from an H.245 address and sets them as the session's remote data
// or control end, as isDataPort says. Anything but a unicast IP address returns false with a cause
// for the rejection.
bool RTP_UDP::ExtractTransport(const h245::TransportAddress& address, rtp::RTP_UDP& session, bool isDataPort,
                               unsigned& cause)
{
    // The index is tested before the getter is used, so the address is read only as the
    // alternative it holds. The IP step below does the same.
    const h245::UnicastAddress* unicast =
        address.GetIndex() == UnicastAddressAlternative ? address.GetUnicastAddress() : nullptr;
    if (unicast == nullptr) {
        Trace("RTP_UDP", "ExtractTransport", "only unicast supported at this time");
        cause = MulticastChannelNotAllowed;
        return false;
    }
    const h245::UnicastAddress_iPAddress* ip =
        unicast->GetIndex() == IPAddressAlternative ? unicast->GetUnicastAddress_iPAddress() : nullptr;
    if (ip == nullptr) {
        Trace("RTP_UDP", "ExtractTransport", "logic error, UDP must be IP unicast");
        cause = Unspecified;
        return false;
    }
    return session.SetRemoteSocketInfo(ip->network.GetValue(), ip->tsapIdentifier.GetUnsignedValue(), isDataPort);
}

// Checks a peer's open request and takes over its addresses. On false, the cause set for a wrong
// session, an unsupported address or missing addresses can go into the rejection.
bool RTP_UDP::OnReceivedPDU(RTPChannel& channel, const h245::H2250LogicalChannelParameters& parameters,
                            unsigned& cause)
{
    // Tested before anything is stored, so a request for another session cannot redirect this one.
    if (parameters.sessionID.GetUnsignedValue() != session_.GetSessionID()) {
        Trace("RTP_UDP", "RTP_UDP::OnReceivedPDU", "open for invalid session: %d", parameters.sessionID.GetValue());
        cause = InvalidSessionID;
        return false;
    }
    const bool hasControl = parameters.HasOptionalField(MediaControlChannelField);
    // Control is taken before data. If the data address then fails, the control address already
    // set on the session stays.
    if (hasControl && !ExtractTransport(parameters.mediaControlChannel, session_, false, cause)) {
        Trace("RTP_UDP", "RTP_UDP::OnReceivedPDU", "failed to extract mediaControl transport (1)");
        return false;
    }
    const bool hasData = parameters.HasOptionalField(MediaChannelField);
    if (hasData && !ExtractTransport(parameters.mediaChannel, session_, true, cause)) {
        Trace("RTP_UDP", "RTP_UDP::OnReceivedPDU", "failed to extract mediaControl transport (2)");
        return false;
    }
    if (parameters.HasOptionalField(DynamicPayloadTypeField))
        channel.SetDynamicRTPPayloadType(parameters.dynamicRTPPayloadType.GetValue());
    // Either address alone is enough, because a transmitter's request names only its control
    // channel.
    if (!hasControl && !hasData) {
        Trace("RTP_UDP", "RTP_UDP::OnReceivedPDU", "no mediaChannel or mediaControlChannel specified");
        cause = Unspecified;
        return false;
    }
    return true;
}

// Stricter on addresses than the open request, since sending needs both the control and the data
// end. A missing or different session number is only traced and does not stop the channel.
bool RTP_UDP::OnReceivedAckPDU(RTPChannel& channel, const h245::H2250LogicalChannelAckParameters& parameters)
{
    const bool hasSession = parameters.HasOptionalField(AckSessionIDField);
    if (!hasSession)
        Trace("RTP_UDP", "RTP_UDP::OnReceivedAckPDU", "no session specified");
    // A missing number counts as 0, so on a session with any other number both trace lines appear.
    const unsigned sessionID = hasSession ? parameters.sessionID.GetUnsignedValue() : 0;
    if (sessionID != session_.GetSessionID())
        Trace("RTP_UDP", "RTP_UDP::OnReceivedAckPDU", "ACK for invalid session: %u", sessionID);
    // Needed by ExtractTransport but not passed on, as this method reports only success or
    // failure.
    unsigned cause = Unspecified;
    if (!parameters.HasOptionalField(AckMediaControlChannelField)) {
        Trace("RTP_UDP", "RTP_UDP::OnReceivedAckPDU", "no mediaControlChannel specified");
        return false;
    }
    if (!ExtractTransport(parameters.mediaControlChannel, session_, false, cause))
        return false;
    if (!parameters.HasOptionalField(AckMediaChannelField)) {
        Trace("RTP_UDP", "RTP_UDP::OnReceivedAckPDU", "no mediaChannel specified");
        return false;
    }
    if (!ExtractTransport(parameters.mediaChannel, session_, true, cause))
        return false;
    // Reached only after both addresses were accepted, so a failed acknowledgement leaves the
    // channel's payload type unchanged.
    if (parameters.HasOptionalField(AckDynamicPayloadTypeField))
        channel.SetDynamicRTPPayloadType(parameters.dynamicRTPPayloadType.GetValue());
    return true;
}

}  // namespace h323
