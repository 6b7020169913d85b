// The endpoint's media hooks: channel lines, media devices, received packets
// and the relay's sends.
#include "h323/H323Capability.h"
#include "h323/H323Codec.h"
#include "h323/H323EndPoint.h"
#include "h323/RTPChannel.h"
#include "h323/T120Channel.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// Builds the line from word stems: "Stopp" and "receiv" become "Stopped receiving", "Start" and
// "send" become "Started sending".
void ChannelLine(const char* change, const H323Channel& channel)
{
    // Stays in place when the channel is neither transmitter nor receiver, and then reads "using".
    const char* direction = "us";
    if (channel.GetDirection() == H323Channel::IsTransmitter)
        direction = "send";
    else if (channel.GetDirection() == H323Channel::IsReceiver)
        direction = "receiv";
    ctl::String text;
    text.Format("H323\tOnStartStopChannel - %sed %sing logical channel: %s\r\n", change, direction,
                channel.GetCapability().Describe().c_str());
    PostTrace({text});
}

}  // namespace

void H323EndPoint::OnLogicalChannelClosed(H323Connection&, H323Channel& channel)
{
    ChannelLine("Stopp", channel);
}

// Traces the opening and lets it go ahead; the connection is not consulted.
bool H323EndPoint::OnLogicalChannelOpened(H323Connection&, H323Channel& channel)
{
    ChannelLine("Start", channel);
    return true;
}

void H323EndPoint::OnLogicalChannelHook(H323Connection&, const rtp::RTP_Session&) {}

// Attaches a new raw channel for either direction, as the flag is ignored, and returns the codec's
// own answer.
bool H323EndPoint::AttachVideoDevice(H323Connection&, bool, H323VideoCodec& codec)
{
    return codec.AttachRawChannel(new H323RawMediaChannel, true);
}

// Works like the video hook; the extra number is ignored as well.
bool H323EndPoint::AttachAudioDevice(H323Connection&, bool, std::uint32_t, H323AudioCodec& codec)
{
    return codec.AttachRawChannel(new H323RawMediaChannel, true);
}

// Like the packet hooks that follow, it writes one trace line for each call and leaves the frame
// unchanged.
void H323EndPoint::OnVoicePacket(H323Connection&, H323Channel&, rtp::RTPFrame&)
{
    PostTrace({"H225\tH323EndPoint::OnVoicePacket - received voice packet\r\n"});
}

void H323EndPoint::OnVideoPacket(H323Connection&, H323Channel&, rtp::RTPFrame&)
{
    PostTrace({"H225\tH323EndPoint::OnVideoPacket - received video packet\r\n"});
}

void H323EndPoint::OnDataPacket(H323Connection&, H323Channel&, rtp::RTPFrame&)
{
    PostTrace({"H225\tH323EndPoint::OnDataPacket - received data packet\r\n"});
}

void H323EndPoint::OnUserInputPacket(H323Connection&, H323Channel&, rtp::RTPFrame&)
{
    PostTrace({"H225\tH323EndPoint::OnUserInputPacket - received user input packet\r\n"});
}

void H323EndPoint::OnUnknownPacket(H323Connection&, H323Channel&, rtp::RTPFrame&)
{
    PostTrace({"H225\tH323EndPoint::OnUnknownPacket - received unknown packet\r\n"});
}

void H323EndPoint::OnT120Packet(H323Connection&, H323Channel&, rtp::RTPFrame&)
{
    PostTrace({"H225\tH323EndPoint::OnT120Packet - received T.120 packet\r\n"});
}

void H323EndPoint::OnReceivePause(H323Connection&, H323Channel&) {}

bool H323EndPoint::SendVoicePacket(H323Channel& channel, rtp::RTPFrame& frame)
{
    // A pointer cast gives null for another kind of channel, so a wrong channel makes the send
    // return false instead of throwing. The other RTP sends below rely on the same test.
    auto* rtpChannel = dynamic_cast<RTPChannel*>(&channel);
    return rtpChannel && rtpChannel->SendVoicePacket(frame);
}

bool H323EndPoint::SendVideoPacket(H323Channel& channel, rtp::RTPFrame& frame)
{
    auto* rtpChannel = dynamic_cast<RTPChannel*>(&channel);
    return rtpChannel && rtpChannel->SendVideoPacket(frame);
}

// Hands over an array of frame pointers with its length in one call. Neither is checked here, so
// count must match the array.
bool H323EndPoint::SendVoicePackets(H323Channel& channel, rtp::RTPFrame* const* frames, std::size_t count)
{
    auto* rtpChannel = dynamic_cast<RTPChannel*>(&channel);
    return rtpChannel && rtpChannel->SendVoicePackets(frames, count);
}

// The video counterpart of the batch send, with the same demands on the array.
bool H323EndPoint::SendVideoPackets(H323Channel& channel, rtp::RTPFrame* const* frames, std::size_t count)
{
    auto* rtpChannel = dynamic_cast<RTPChannel*>(&channel);
    return rtpChannel && rtpChannel->SendVideoPackets(frames, count);
}

bool H323EndPoint::SendDataPacket(H323Channel& channel, rtp::RTPFrame& frame)
{
    auto* rtpChannel = dynamic_cast<RTPChannel*>(&channel);
    return rtpChannel && rtpChannel->SendDataPacket(frame);
}

// False means either a channel that is not an RTPChannel or a send that the channel itself
// reported as failed; the caller cannot tell them apart.
bool H323EndPoint::SendUserInputPacket(H323Channel& channel, rtp::RTPFrame& frame)
{
    auto* rtpChannel = dynamic_cast<RTPChannel*>(&channel);
    return rtpChannel && rtpChannel->SendUserInputPacket(frame);
}

// Takes plain bytes instead of an RTP frame and needs a T120Channel, so an RTP channel is refused
// here.
bool H323EndPoint::SendT120Packet(H323Channel& channel, const ctl::MemoryBuffer& bytes)
{
    auto* t120Channel = dynamic_cast<T120Channel*>(&channel);
    return t120Channel && t120Channel->Send(bytes);
}

}  // namespace h323
