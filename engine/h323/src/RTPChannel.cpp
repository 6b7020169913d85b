/*
 * Carries one direction of a media stream over an RTP session, from the H.245 open exchange to the
 * delivery of packets. The open and ack handlers pick the H.225.0 parameters out of each message
 * and hand them to the session's user data object, whose answer decides the result in most of
 * them. Open then readies the codec and tells the connection. Receive reads packets until it is
 * stopped and passes them to the endpoint by media type, while Transmit only waits, because
 * outgoing packets enter through the Send methods. The loops, the senders and the clean-up all
 * depend on terminating_.
 */
#include "h323/RTPChannel.h"

#include "h245/DataType.h"
#include "h245/H2250LogicalChannelAckParameters.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannelAck_forwardMultiplexAckParameters.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters_multiplexParameters.h"
#include "h245/OpenLogicalChannel_reverseLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_reverseLogicalChannelParameters_multiplexParameters.h"
#include "h323/H323Capability.h"
#include "h323/H323Codec.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323MediaFormat.h"
#include "h323/H323RTPSession.h"
#include "h323/RTPFrame.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

constexpr auto kTagClass = x691::DefaultTagClass;

// Presence numbers and alternatives of the open messages.
constexpr unsigned ReverseParametersField = 0;
constexpr unsigned ReverseMultiplexField = 0;
constexpr unsigned ForwardMultiplexAckField = 2;
constexpr unsigned AckSessionIDField = 1;
// The same H.225.0 parameters sit at alternative 2 in the reverse choice but at 3 in the forward
// one, so the constants can't be swapped.
constexpr unsigned ReverseH2250Alternative = 2;
constexpr unsigned ForwardH2250Alternative = 3;
constexpr unsigned AckH2250Alternative = 0;

// Codes of OpenLogicalChannelReject's cause.
constexpr unsigned UnsuitableReverseParameters = 1;
// Reported when the capability refuses the data type; the code above it stands for an open without
// usable H.225.0 parameters.
constexpr unsigned DataTypeNotSupported = 2;

// Room for the largest payload a packet brings.
constexpr std::uint32_t ReceivePayload = 2048;
// Upper limit of one wait, so the transmit loop looks at terminating_ again after about 30 ms even
// if nobody sets the event.
constexpr std::uint32_t TransmitStepMs = 30;

}  // namespace

// The cast gives null when the session's user data is absent or of another type, so each use of
// rtpCallbacks_ tests it first.
RTPChannel::RTPChannel(H323Connection& connection, H323Capability& capability, Directions direction,
                       rtp::RTP_Session& session)
    : H323UnidirectionalChannel(connection, capability, direction),
      rtpCallbacks_(dynamic_cast<RTP_Session*>(session.GetUserData())),
      rtpSession_(session)
{
    Trace("H323RTP", "RTPChannel::RTPChannel", "%s created using session %d",
          receiver_ ? "receiver" : "transmitter", static_cast<int>(session.GetSessionID()));
}

RTPChannel::~RTPChannel()
{
    // The loop reads the session and the codec: it ends before either goes.
    // Its stop event ends a blocked read, whether or not the channel was
    // cleaned up before.
    StopLoops();
    WaitForThread();
    // The ID is read from the session itself, so this needs the session still alive.
    connection_.ReleaseSession(rtpSession_.GetSessionID());
}

unsigned RTPChannel::GetSessionID() const
{
    return rtpSession_.GetSessionID();
}

// Gives an empty string when there is no codec or no format, so the loops can trace a name without
// checking.
ctl::String RTPChannel::FormatName()
{
    const H323Codec* codec = GetCodec();
    return codec && codec->GetMediaFormat() ? codec->GetMediaFormat()->GetName() : ctl::String();
}

// Runs its checks in order and sets opened_ only after the last one. A failed open can therefore
// be tried again from the start, while a call after success returns true without opening the codec
// or telling the connection twice.
bool RTPChannel::Open()
{
    if (opened_)
        return true;
    H323Codec* codec = GetCodec();
    const H323MediaFormat* format = codec ? codec->GetMediaFormat() : nullptr;
    // Payload types up to 126 pass; 127 and above count as no valid format.
    if (format == nullptr || format->GetPayloadType() >= 127) {
        Trace("LogChan", "RTPChannel::Open", "%s thread aborted (invalid media format)", LoopName());
        return false;
    }
    if (!codec->Open(connection_)) {
        Trace("LogChan", "RTPChannel::Open", "%s thread aborted (open fail)", LoopName());
        return false;
    }
    // The connection hears of the channel only once its codec is open, and it can still refuse the
    // start.
    if (!connection_.OnStartLogicalChannel(*this)) {
        Trace("LogChan", "RTPChannel::Open", "%s thread aborted (OnStartLogicalChannel fail)", LoopName());
        return false;
    }
    opened_ = true;
    return true;
}

void RTPChannel::Receive()
{
    // Termination can come before the new thread gets to run; the session is then left unread.
    if (terminating_) {
        PostTrace({"H323RTP\tRTPChannel::Receive - receive thread terminated on start up\r\n"});
        return;
    }
    // Taken once, so the closing trace shows the same format even if codec_ is replaced while the
    // loop runs.
    const ctl::String name = FormatName();
    Trace("H323RTP", "RTPChannel::Receive", "receive %s thread started", name.c_str());
    // One frame serves every read. The endpoint gets it by reference, so whatever it wants to keep
    // must be copied before its handler returns.
    rtp::RTPFrame frame;
    frame.Allocate(ReceivePayload);
    // Packets that arrived together reach the endpoint with MorePacketsFollow
    // set on all but the last; once the session has used them up (the rest may
    // have been dropped) the endpoint is told, so that nothing it held back for
    // them waits for the next packet.
    struct Pause : rtp::RTP_ReadPause {
        RTPChannel& channel;
        // True from the first packet delivered with more waiting until the endpoint has been told
        // of the pause.
        bool held = false;
        explicit Pause(RTPChannel& owner) : channel(owner) {}
        void OnReadPause() override
        {
            // A packet that came alone left nothing held back, so the endpoint isn't called.
            if (!held)
                return;
            held = false;
            channel.endpoint_.OnReceivePause(channel.connection_, channel);
        }
    } pause{*this};
    while (!terminating_) {
        // A false result ends the thread for whatever reason; stopEvent_ is what breaks a read
        // that is waiting.
        if (!rtpSession_.ReadDataUntil(frame, stopEvent_, &pause))
            break;
        // Set before the dispatch below, since the handlers may ask the channel whether more
        // packets follow.
        morePackets_ = rtpSession_.MoreDataWaiting();
        // Stays set once it is true. With three packets waiting together, morePackets_ goes true,
        // true, false, yet held is still true after the third, so the next pause reaches the
        // endpoint once for the whole group.
        pause.held = pause.held || morePackets_;
        switch (capability_.GetMainType()) {
        case H323Capability::e_Audio: endpoint_.OnVoicePacket(connection_, *this, frame); break;
        case H323Capability::e_Video: endpoint_.OnVideoPacket(connection_, *this, frame); break;
        case H323Capability::e_Data: endpoint_.OnDataPacket(connection_, *this, frame); break;
        case H323Capability::e_UserInput: endpoint_.OnUserInputPacket(connection_, *this, frame); break;
        default: endpoint_.OnUnknownPacket(connection_, *this, frame); break;
        }
    }
    // Cleared before the final pause, so the endpoint releases what it held without expecting
    // another packet.
    morePackets_ = false;
    pause.OnReadPause();
    Trace("H323RTP", "RTPChannel::Receive", "%s thread ended", name.c_str());
}

void RTPChannel::Transmit()
{
    if (terminating_) {
        PostTrace({"H323RTP\tRTPChannel::Transmit - transmit thread terminated on start up\r\n"});
        return;
    }
    const ctl::String name = FormatName();
    Trace("H323RTP", "RTPChannel::Transmit", "%s thread started", name.c_str());
    // The relay sends on its own threads; this loop only waits for the end.
    while (!terminating_)
        stopEvent_.Wait(TransmitStepMs);
    Trace("H323RTP", "RTPChannel::Transmit", "%s thread ended", name.c_str());
}

void RTPChannel::CleanUpOnTermination()
{
    // Makes repeated calls harmless: the base clean-up below isn't run again once termination has
    // begun.
    if (terminating_)
        return;
    Trace("H323RTP", "RTPChannel::CleanUpOnTermination", "cleaning up RTP %s", number_.Describe().c_str());
    // The session may be shared with the channel that reopens on it, so only
    // this channel's own loop is stopped (its stop event ends a pending read)
    // and only its own sends are refused; the session's reading and writing
    // sides stay open for the next channel.
    if ((receiver_ ? receiveThread_ : transmitThread_) != nullptr)
        stopEvent_.Set();
    H323Channel::CleanUpOnTermination();
}

// Fills in one set of H.225.0 parameters: the reverse one if the message has reverse parameters,
// otherwise the forward one. Fails if the choice yields no parameters, the session has no
// callbacks, or the callbacks refuse.
bool RTPChannel::OnSendingPDU(h245::OpenLogicalChannel& open)
{
    PostTrace({"H323RTP\tRTPChannel::OnSendingPDU\r\n"});
    open.forwardLogicalChannelNumber.SetValue(static_cast<int>(number_.GetNumber()));
    h245::H2250LogicalChannelParameters* parameters = nullptr;
    if (open.HasOptionalField(ReverseParametersField)) {
        open.reverseLogicalChannelParameters.IncludeOptionalField(ReverseMultiplexField);
        auto& multiplex = open.reverseLogicalChannelParameters.multiplexParameters;
        // The alternative must be selected before its parameters can be fetched and filled.
        multiplex.SetTag(ReverseH2250Alternative, kTagClass);
        parameters = multiplex.GetH2250LogicalChannelParameters();
    } else {
        auto& multiplex = open.forwardLogicalChannelParameters.multiplexParameters;
        multiplex.SetTag(ForwardH2250Alternative, kTagClass);
        parameters = multiplex.GetH2250LogicalChannelParameters();
    }
    return parameters && rtpCallbacks_ && rtpCallbacks_->OnSendingPDU(*this, *parameters);
}

void RTPChannel::OnSendOpenAck(const h245::OpenLogicalChannel& open, h245::OpenLogicalChannelAck& ack)
{
    PostTrace({"H323RTP\tRTPChannel::OnSendOpenAck\r\n"});
    ack.IncludeOptionalField(ForwardMultiplexAckField);
    ack.forwardMultiplexAckParameters.SetTag(AckH2250Alternative, kTagClass);
    h245::H2250LogicalChannelAckParameters* parameters =
        ack.forwardMultiplexAckParameters.GetH2250LogicalChannelAckParameters();
    if (parameters == nullptr)
        return;
    parameters->IncludeOptionalField(AckSessionIDField);
    const auto& forward = open.forwardLogicalChannelParameters.multiplexParameters;
    const h245::H2250LogicalChannelParameters* request =
        forward.GetIndex() == ForwardH2250Alternative ? forward.GetH2250LogicalChannelParameters() : nullptr;
    // The ack repeats the session ID of the open's forward parameters, or 0 if those are not
    // H.225.0.
    const int sessionID = request ? request->sessionID.GetValue() : 0;
    parameters->sessionID.SetValue(sessionID);
    // Runs after the ID is set, so the callbacks work on an ack that already names its session.
    if (rtpCallbacks_)
        rtpCallbacks_->OnSendingAckPDU(*this, *parameters);
    Trace("H323RTP", "RTPChannel::OnSendOpenAck", "sending open logical channel ACK:  sessionID = %d", sessionID);
}

bool RTPChannel::OnReceivedPDU(const h245::OpenLogicalChannel& open, unsigned& errorCode)
{
    // A receiver takes the number chosen by the sending side; a transmitter keeps the one it put
    // in its own open.
    if (receiver_)
        number_ = H323ChannelNumber(open.forwardLogicalChannelNumber.GetUnsignedValue(), true);
    Trace("H323RTP", "RTPChannel::OnReceivedPDU", "received PDU for channel %s", number_.Describe().c_str());
    const bool reverse = open.HasOptionalField(ReverseParametersField);
    const h245::DataType& dataType =
        reverse ? open.reverseLogicalChannelParameters.dataType : open.forwardLogicalChannelParameters.dataType;
    // Remembered before the capability sees the data type, because that call may change the counts
    // and the codec check below needs the old ones.
    const unsigned txFrames = capability_.GetTxFrames();
    const unsigned rxFrames = capability_.GetRxFrames();
    if (!capability_.OnReceivedPDU(dataType, receiver_)) {
        PostTrace({"H323RTP\tRTPChannel::OnReceivedPDU - only H.225.0 multiplex supported (1)\r\n"});
        errorCode = DataTypeNotSupported;
        return false;
    }
    // The next GetCodec makes a codec for the new frame counts.
    if (codec_ && (capability_.GetTxFrames() != txFrames || capability_.GetRxFrames() != rxFrames))
        codec_.reset();
    const h245::H2250LogicalChannelParameters* parameters = nullptr;
    if (reverse) {
        const auto& multiplex = open.reverseLogicalChannelParameters.multiplexParameters;
        // The reverse multiplex part is optional, so its presence is tested as well as its
        // alternative; the forward branch tests only the alternative.
        if (open.reverseLogicalChannelParameters.HasOptionalField(ReverseMultiplexField) &&
            multiplex.GetIndex() == ReverseH2250Alternative)
            parameters = multiplex.GetH2250LogicalChannelParameters();
    } else {
        const auto& multiplex = open.forwardLogicalChannelParameters.multiplexParameters;
        if (multiplex.GetIndex() == ForwardH2250Alternative)
            parameters = multiplex.GetH2250LogicalChannelParameters();
    }
    // From here the callbacks decide both the result and the error code.
    if (parameters && rtpCallbacks_)
        return rtpCallbacks_->OnReceivedPDU(*this, *parameters, errorCode);
    PostTrace({"H323RTP\tRTPChannel::OnReceivedPDU - only H.225.0 multiplex supported (2)\r\n"});
    // Reached when the multiplex is of another kind, and also when the session has no callbacks.
    errorCode = UnsuitableReverseParameters;
    return false;
}

bool RTPChannel::OnReceivedAckPDU(const h245::OpenLogicalChannelAck& ack)
{
    PostTrace({"H323RTP\tRTPChannel::OnReceivedAckPDU\r\n"});
    // Without this part the ack has no H.225.0 parameters to give the session, so it is refused
    // before the choice is examined.
    if (!ack.HasOptionalField(ForwardMultiplexAckField)) {
        PostTrace({"H323RTP\tRTPChannel::OnReceivedAckPDU - no forwardMultiplexAckParameters\r\n"});
        return false;
    }
    const h245::H2250LogicalChannelAckParameters* parameters =
        ack.forwardMultiplexAckParameters.GetIndex() == AckH2250Alternative
            ? ack.forwardMultiplexAckParameters.GetH2250LogicalChannelAckParameters()
            : nullptr;
    if (parameters == nullptr) {
        PostTrace({"H323RTP\tRTPChannel::OnReceivedAckPDU - only H.225.0 multiplex supported\r\n"});
        return false;
    }
    return rtpCallbacks_ && rtpCallbacks_->OnReceivedAckPDU(*this, *parameters);
}

// A type of -1 asks for no change and succeeds. Otherwise both the new and the current type must
// be in the dynamic range: going from 96 to 101 works, but from 0 to 101 is refused and leaves 0
// in place.
bool RTPChannel::SetDynamicRTPPayloadType(int type)
{
    Trace("H323RTP", "RTPChannel::SetDynamicRTPPayloadType", "setting dynamic RTP payload type: %d", type);
    if (type == -1)
        return true;
    if (type < 96 || type > 127 || rtpPayloadType_ < 96)
        return false;
    rtpPayloadType_ = type;
    Trace("H323RTP", "RTPChannel::SetDynamicRTPPayloadType", "dynamic payload type set to %d", type);
    return true;
}

// Sends only on a transmitter that isn't terminating and whose capability has the caller's media
// type. The where text only names the caller in the trace.
bool RTPChannel::SendMediaPacket(rtp::RTPFrame& frame, int mainType, const char* where)
{
    if (capability_.GetMainType() == mainType && !receiver_ && !terminating_)
        return rtpSession_.WriteData(frame);
    PostTrace({"H323RTP\tRTPChannel::", where, " - failed\r\n"});
    return false;
}

// The conditions are tested once for the whole batch, so a termination that starts during the
// write isn't noticed here.
bool RTPChannel::SendMediaPackets(rtp::RTPFrame* const* frames, std::size_t count, int mainType, const char* where)
{
    if (capability_.GetMainType() == mainType && !receiver_ && !terminating_)
        return rtpSession_.WriteDataBatch(frames, count);
    PostTrace({"H323RTP\tRTPChannel::", where, " - failed\r\n"});
    return false;
}

// A refused batch is traced under the single-packet name.
bool RTPChannel::SendVoicePackets(rtp::RTPFrame* const* frames, std::size_t count)
{
    return SendMediaPackets(frames, count, H323Capability::e_Audio, "SendVoicePacket");
}

bool RTPChannel::SendVideoPackets(rtp::RTPFrame* const* frames, std::size_t count)
{
    return SendMediaPackets(frames, count, H323Capability::e_Video, "SendVideoPacket");
}

bool RTPChannel::SendVoicePacket(rtp::RTPFrame& frame)
{
    return SendMediaPacket(frame, H323Capability::e_Audio, "SendVoicePacket");
}

bool RTPChannel::SendVideoPacket(rtp::RTPFrame& frame)
{
    return SendMediaPacket(frame, H323Capability::e_Video, "SendVideoPacket");
}

bool RTPChannel::SendDataPacket(rtp::RTPFrame&)
{
    PostTrace({"H323RTP\tRTPChannel::SendDataPacket - not implemented yet\r\n"});
    return false;
}

bool RTPChannel::SendUserInputPacket(rtp::RTPFrame&)
{
    PostTrace({"H323RTP\tRTPChannel::SendUserInputPacket - not implemented yet\r\n"});
    return false;
}

}  // namespace h323
