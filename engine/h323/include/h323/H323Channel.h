#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ctl/Event.h"
#include "ctl/String.h"
#include "ctl/Thread.h"

namespace h245 {
class MiscellaneousCommand_type;
class MiscellaneousIndication_type;
class OpenLogicalChannel;
class OpenLogicalChannelAck;
}

namespace h323 {

class H323Capability;
class H323Codec;
class H323Connection;
class H323EndPoint;
class H323LogicalChannelThread;

// The number of a logical channel and whether the peer chose it.
class H323ChannelNumber {
public:
    H323ChannelNumber(std::uint32_t number = 0, bool fromRemote = false) : number_(number), fromRemote_(fromRemote)
    {
    }
    virtual ~H323ChannelNumber() = default;
    H323ChannelNumber(const H323ChannelNumber&) = default;
    H323ChannelNumber& operator=(const H323ChannelNumber&) = default;

    // (number mod 17) x 2, plus 1 for a number from the peer.
    virtual std::uint32_t Hash() const;
    // By number; of equal numbers the peer's sorts first.
    virtual int Compare(const H323ChannelNumber& other) const;
    // "R-3" for the peer's 3, "T-101" for this side's 101.
    virtual ctl::String Describe() const;

    void Increment() { ++number_; }
    std::uint32_t GetNumber() const { return number_; }
    bool IsFromRemote() const { return fromRemote_; }

private:
    std::uint32_t number_;
    bool fromRemote_;
};

// One direction of one media stream of a call. A started channel has one thread
// (the receive or the transmit loop); deleting the channel ends that thread and
// waits for it, so the thread never outlives what it reads.
class H323Channel {
public:
    enum Directions { IsBidirectional, IsTransmitter, IsReceiver };

    H323Channel(H323Connection& connection, H323Capability& capability);
    // Gives back the bandwidth held and frees the codec.
    virtual ~H323Channel();
    H323Channel(const H323Channel&) = delete;
    H323Channel& operator=(const H323Channel&) = delete;

    virtual Directions GetDirection() const = 0;
    virtual bool OnSendingPDU(h245::OpenLogicalChannel& open) = 0;
    virtual unsigned GetSessionID() const { return 0; }
    virtual bool Start() = 0;
    virtual bool Open() = 0;
    virtual void Receive() = 0;
    virtual void Transmit() = 0;
    // Closes the codec and tells the connection, once, for an opened channel.
    virtual void CleanUpOnTermination();
    virtual bool OnReceivedPDU(const h245::OpenLogicalChannel& open, unsigned& errorCode);
    virtual bool OnReceivedAckPDU(const h245::OpenLogicalChannelAck& ack);
    virtual void OnSendOpenAck(const h245::OpenLogicalChannel& open, h245::OpenLogicalChannelAck& ack);
    virtual void OnFlowControl(long bitRateRestriction);
    virtual void OnMiscellaneousCommand(const h245::MiscellaneousCommand_type& type);
    virtual void OnMiscellaneousIndication(const h245::MiscellaneousIndication_type& type);
    virtual void OnJitterIndication(std::uint32_t jitter, int skippedFrameCount, int additionalBuffer);
    // The codec's bandwidth; true when there is no codec.
    virtual bool ReserveInitialBandwidth();

    // The codec, made by the capability on first need.
    H323Codec* GetCodec();
    // Gives back what is held, then takes the amount (100 bit/s units); holds
    // nothing when the connection refuses.
    bool ReserveBandwidth(std::uint32_t amount);
    std::uint32_t GetBandwidthUsed() const { return bandwidthUsed_; }
    bool IsRunning() const { return receiveThread_ != nullptr || transmitThread_ != nullptr; }
    bool IsOpen() const { return opened_; }
    bool IsTerminating() const { return terminating_.load(); }
    // The call is held (H.450.4 hold notification); the media loops do not
    // look at it.
    bool IsPaused() const { return paused_.load(); }
    void SetPause(bool pause) { paused_ = pause; }

    const H323ChannelNumber& GetNumber() const { return number_; }
    void SetNumber(const H323ChannelNumber& number) { number_ = number; }
    const H323ChannelNumber& GetReverseChannel() const { return reverseChannel_; }
    void SetReverseChannel(const H323ChannelNumber& number) { reverseChannel_ = number; }
    H323Capability& GetCapability() const { return capability_; }
    H323Connection& GetConnection() const { return connection_; }
    // For the endpoint while it handles a received packet, on the receive
    // loop's thread: more packets that arrived together with this one follow
    // at once. An endpoint that holds its packets back while this is true is
    // told when the loop is about to wait (H323EndPoint::OnReceivePause).
    bool MorePacketsFollow() const { return morePackets_; }

protected:
    // Called by the channel's thread when its loop has returned.
    void ThreadEnded() { threadDone_.Set(); }
    // Marks the channel terminating and wakes its loop; then WaitForThread.
    void StopLoops();
    void WaitForThread() { threadDone_.Wait(); }
    // Starts the loop of the direction on a thread of its own.
    bool StartThread(bool receiver);

    H323EndPoint& endpoint_;
    H323Connection& connection_;
    H323Capability& capability_;
    H323LogicalChannelThread* receiveThread_ = nullptr;
    H323LogicalChannelThread* transmitThread_ = nullptr;
    H323ChannelNumber number_;
    H323ChannelNumber reverseChannel_;
    bool opened_ = false;
    std::atomic<bool> terminating_{false};
    std::atomic<bool> paused_{false};
    std::unique_ptr<H323Codec> codec_;
    std::uint32_t bandwidthUsed_ = 0;
    // Set by the receive loop before it hands a packet to the endpoint.
    bool morePackets_ = false;
    // Set once the channel's loop is to end: wakes the transmit loop's 30 ms
    // steps at once and ends the receive loop's pending read.
    ctl::Event stopEvent_{false, true};
    // Set while no thread of the channel runs.
    ctl::Event threadDone_{true, true};

    friend class H323LogicalChannelThread;
};

// A channel that carries media one way.
class H323UnidirectionalChannel : public H323Channel {
public:
    H323UnidirectionalChannel(H323Connection& connection, H323Capability& capability, Directions direction);

    Directions GetDirection() const override { return receiver_ ? IsReceiver : IsTransmitter; }
    // Open, then the loop's thread.
    bool Start() override;

protected:
    bool receiver_;
};

// Runs one channel's receive or transmit loop, then tells the channel.
class H323LogicalChannelThread : public ctl::Thread {
public:
    H323LogicalChannelThread(H323EndPoint& endpoint, H323Channel& channel, bool receiver);

protected:
    void Run() override;
    void OnStop() override;

private:
    H323Channel& channel_;
    bool receiver_;
};

}  // namespace h323
