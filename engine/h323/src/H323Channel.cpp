/*
 * Runs the life of a logical channel: its thread, its codec and its share of the connection's
 * bandwidth. For a unidirectional channel, Start opens it and launches an
 * H323LogicalChannelThread, whose Run enters Receive or Transmit and whose OnStop reports the end
 * through ThreadEnded. Ending works by signal: terminating_ and stopEvent_ are set, the loop
 * leaves by itself, and the destructor waits for it before giving back bandwidth and codec. The
 * codec is created on first need, through GetCodec, and control messages are passed on to it.
 */
#include "h323/H323Channel.h"

#include "h245/MiscellaneousCommand_type.h"
#include "h245/MiscellaneousIndication_type.h"
#include "h323/H323Capability.h"
#include "h323/H323Codec.h"
#include "h323/H323Connection.h"
#include "h323/H323MediaFormat.h"
#include "h323trace/Trace.h"

namespace h323 {

std::uint32_t H323ChannelNumber::Hash() const
{
    // The lowest bit holds the side, so the same number opened from both ends never shares a hash:
    // number 20 gives 3 * 2 = 6 locally and 7 from the remote.
    return (number_ % 17) * 2 + (fromRemote_ ? 1 : 0);
}

int H323ChannelNumber::Compare(const H323ChannelNumber& other) const
{
    if (number_ != other.number_)
        return number_ < other.number_ ? -1 : 1;
    if (fromRemote_ == other.fromRemote_)
        return 0;
    // With equal numbers the remote channel sorts before the local one.
    return fromRemote_ ? -1 : 1;
}

ctl::String H323ChannelNumber::Describe() const
{
    ctl::String text;
    text.Format("%s-%d", fromRemote_ ? "R" : "T", static_cast<int>(number_));
    return text;
}

H323Channel::H323Channel(H323Connection& connection, H323Capability& capability)
    : endpoint_(connection.GetEndPoint()), connection_(connection), capability_(capability)
{
}

H323Channel::~H323Channel()
{
    // A subclass whose loop reads its own members has ended the thread already.
    StopLoops();
    // The wait comes before the rest because the loop may still be using the codec that is
    // released below.
    WaitForThread();
    if (bandwidthUsed_ != 0)
        connection_.UseBandwidth(bandwidthUsed_, true);
    codec_.reset();
}

void H323Channel::StopLoops()
{
    // The flag is set before the event, so that a loop woken by the event already finds it true.
    terminating_ = true;
    stopEvent_.Set();
}

bool H323Channel::StartThread(bool receiver)
{
    // Reset before the thread can run; done after Start, it could wipe out the end reported by a
    // loop that finished at once.
    threadDone_.Reset();
    auto* thread = new H323LogicalChannelThread(endpoint_, *this, receiver);
    (receiver ? receiveThread_ : transmitThread_) = thread;
    // Zero means the thread did not start. The object is then deleted here, and threadDone_ is set
    // again so that nobody waits for a thread that never ran.
    if (thread->Start() == 0) {
        delete thread;
        (receiver ? receiveThread_ : transmitThread_) = nullptr;
        threadDone_.Set();
        return false;
    }
    return true;
}

void H323Channel::CleanUpOnTermination()
{
    // Covers a channel that never opened as well as a repeated call, so the connection is not told
    // twice about the same closing.
    if (!opened_ || terminating_)
        return;
    Trace("LogCh", "H323Channel::CleanUpOnTermination", "cleaning up %s", number_.Describe().c_str());
    terminating_ = true;
    stopEvent_.Set();
    // The codec is closed but not released, since the loop may still hold a pointer to it; the
    // destructor releases it after the wait.
    if (codec_)
        codec_->Close();
    // The threads end by themselves; the destructor waits for them.
    receiveThread_ = nullptr;
    transmitThread_ = nullptr;
    connection_.OnClosedLogicalChannel(*this);
    Trace("LogCh", "H323Channel::CleanUpOnTermination", "cleaned up");
}

bool H323Channel::OnReceivedPDU(const h245::OpenLogicalChannel&, unsigned&)
{
    return true;
}

bool H323Channel::OnReceivedAckPDU(const h245::OpenLogicalChannelAck&)
{
    return true;
}

void H323Channel::OnSendOpenAck(const h245::OpenLogicalChannel&, h245::OpenLogicalChannelAck&) {}

void H323Channel::OnFlowControl(long bitRateRestriction)
{
    if (H323Codec* codec = GetCodec())
        codec->OnFlowControl(bitRateRestriction);
    else
        Trace("LogCh", "H323Channel::OnFlowControl", "bitRateRestriction=%d", static_cast<int>(bitRateRestriction));
}

void H323Channel::OnMiscellaneousCommand(const h245::MiscellaneousCommand_type& type)
{
    if (H323Codec* codec = GetCodec())
        codec->OnMiscellaneousCommand(type);
    else
        Trace("LogCh", "H323Channel::OnMiscellaneousCommand", "chan=%s, type=%s", number_.Describe().c_str(),
              type.GetTagName().c_str());
}

void H323Channel::OnMiscellaneousIndication(const h245::MiscellaneousIndication_type& type)
{
    if (H323Codec* codec = GetCodec())
        codec->OnMiscellaneousIndication(type);
    else
        Trace("LogCh", "H323Channel::tOnMiscellaneousIndication", "chan=%s, type=%s", number_.Describe().c_str(),
              type.GetTagName().c_str());
}

void H323Channel::OnJitterIndication(std::uint32_t jitter, int skippedFrameCount, int additionalBuffer)
{
    Trace("LogCh", "H323Channel::OnJitterIndication", "jitter=%d skippedFrameCount=%d additionalBuffer=%d",
          static_cast<int>(jitter), skippedFrameCount, additionalBuffer);
}

H323Codec* H323Channel::GetCodec()
{
    // A receiving channel decodes and a sending one encodes. If the capability yields no codec,
    // codec_ stays empty and the next call tries again.
    if (!codec_)
        codec_ = capability_.CreateCodec(GetDirection() == IsReceiver ? H323Codec::Decoder : H323Codec::Encoder);
    return codec_.get();
}

bool H323Channel::ReserveBandwidth(std::uint32_t amount)
{
    // The old share goes back first, so that it counts towards the new request: holding 640 with
    // 100 left, a request for 700 is met from 740 and leaves 40. If the request is refused, the
    // old share is gone too and bandwidthUsed_ stays 0.
    if (bandwidthUsed_ != 0)
        connection_.UseBandwidth(bandwidthUsed_, true);
    bandwidthUsed_ = 0;
    if (!connection_.UseBandwidth(amount, false))
        return false;
    bandwidthUsed_ = amount;
    return true;
}

bool H323Channel::ReserveInitialBandwidth()
{
    const H323Codec* codec = GetCodec();
    // Without a codec or a known format there is no figure to reserve, and the channel may go on
    // without a reservation.
    if (codec == nullptr || codec->GetMediaFormat() == nullptr)
        return true;
    // UseBandwidth counts in tenths of a kb/s: a format value of 64000 becomes 640, which it
    // traces as 64.0 kb/s.
    return ReserveBandwidth(codec->GetMediaFormat()->GetBandwidth() / 100);
}

H323UnidirectionalChannel::H323UnidirectionalChannel(H323Connection& connection, H323Capability& capability,
                                                     Directions direction)
    : H323Channel(connection, capability), receiver_(direction == IsReceiver)
{
}

bool H323UnidirectionalChannel::Start()
{
    // No thread is created unless Open succeeds, so the loop never begins on a channel that failed
    // to open.
    if (!Open())
        return false;
    return StartThread(receiver_);
}

H323LogicalChannelThread::H323LogicalChannelThread(H323EndPoint& /*endpoint*/, H323Channel& channel, bool receiver)
    : channel_(channel), receiver_(receiver)
{
}

void H323LogicalChannelThread::Run()
{
    PostTrace({"H323\tH323LogicalChannelThread::Run - started logical channel thread\r\n"});
    // A std::exception thrown by the loop is traced and goes no further, so Run still returns
    // normally.
    try {
        if (receiver_)
            channel_.Receive();
        else
            channel_.Transmit();
    } catch (const std::exception& failure) {
        Trace("H323", "H323LogicalChannelThread::Run", "channel loop failed: %s", failure.what());
    }
    PostTrace({"H323\tH323LogicalChannelThread::Run - exiting logical channel thread\r\n"});
}

void H323LogicalChannelThread::OnStop()
{
    // The last touch of the channel: its destructor may go on from here.
    channel_.ThreadEnded();
}

}  // namespace h323
