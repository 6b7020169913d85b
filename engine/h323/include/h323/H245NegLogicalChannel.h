#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ctl/CriticalSection.h"
#include "h323/H245Negotiator.h"
#include "h323/H323Channel.h"

namespace h245 {
class CloseLogicalChannel;
class CloseLogicalChannelAck;
class OpenLogicalChannel;
class OpenLogicalChannelAck;
class OpenLogicalChannelConfirm;
class OpenLogicalChannelReject;
class RequestChannelClose;
class RequestChannelCloseAck;
class RequestChannelCloseReject;
class RequestChannelCloseRelease;
}

namespace h323 {

class H323Capability;

// The H.245 signalling of one logical channel. The negotiator owns the channel
// while it is being opened, is open or is being closed.
//
// The connection is never called with the negotiator's lock held: the
// connection's own decisions look channels up in the table, whose lock is
// always taken before a negotiator's.
class H245NegLogicalChannel : public H245Negotiator {
public:
    enum States : std::uint32_t {
        e_Released,
        e_AwaitingEstablishment,
        e_Established,
        e_AwaitingRelease,
        e_AwaitingConfirmation,
        e_AwaitingResponse,
        e_NumStates
    };

    // A negotiator without a channel, in state Released.
    H245NegLogicalChannel(H323EndPoint& endpoint, H323Connection& connection, const H323ChannelNumber& number);
    // A negotiator for a channel that is open already (fast start); it takes the
    // channel's number.
    H245NegLogicalChannel(H323EndPoint& endpoint, H323Connection& connection, std::unique_ptr<H323Channel> channel);
    ~H245NegLogicalChannel();

    bool Open(const H323Capability& capability, unsigned sessionID);
    bool Close();
    // Called with the negotiator's lock held; leaves it before the answer goes out.
    bool HandleOpen(const h245::OpenLogicalChannel& pdu);
    bool HandleOpenAck(const h245::OpenLogicalChannelAck& pdu);
    bool HandleOpenConfirm(const h245::OpenLogicalChannelConfirm& pdu);
    bool HandleReject(const h245::OpenLogicalChannelReject& pdu);
    bool HandleClose(const h245::CloseLogicalChannel& pdu);
    bool HandleCloseAck(const h245::CloseLogicalChannelAck& pdu);
    bool HandleRequestClose(const h245::RequestChannelClose& pdu);
    bool HandleRequestCloseAck(const h245::RequestChannelCloseAck& pdu);
    bool HandleRequestCloseReject(const h245::RequestChannelCloseReject& pdu);
    bool HandleRequestCloseRelease(const h245::RequestChannelCloseRelease& pdu);
    void HandleTimeout() override;
    // The end of the call: stops the timer and cleans the channel up; a
    // time-out that was already due does nothing afterwards.
    void CleanUp();

    H323Channel* GetChannel() const { return channel_.get(); }
    const H323ChannelNumber& GetChannelNumber() const { return channelNumber_; }
    States GetState();
    ctl::CriticalSection& GetLock() { return lock_; }

    static const char* StateName(std::uint32_t state);

protected:
    bool OpenWhileLocked(const H323Capability& capability, unsigned sessionID);
    bool CloseWhileLocked();
    void Release();

private:
    void TraceState(const char* where, const char* what);

    States state_ = e_Released;
    std::unique_ptr<H323Channel> channel_;
    H323ChannelNumber channelNumber_;
    bool cleanedUp_ = false;
};

// The logical channels of one call. The table owns its negotiators for the
// whole call: CleanUpAll only takes them out of the list, so that a handler
// still running on one of them finds it alive; they are destroyed with the
// table, each waiting for its running time-out handler.
class H245NegLogicalChannels : public H245Negotiator {
public:
    H245NegLogicalChannels(H323EndPoint& endpoint, H323Connection& connection);
    ~H245NegLogicalChannels();

    bool Open(const H323Capability& capability, unsigned sessionID);
    H323ChannelNumber AllocateChannelNumber();
    void AddEstablished(std::unique_ptr<H323Channel> channel);
    bool Close(std::uint32_t number, bool fromRemote);

    bool HandleOpen(const h245::OpenLogicalChannel& pdu);
    bool HandleOpenAck(const h245::OpenLogicalChannelAck& pdu);
    bool HandleOpenConfirm(const h245::OpenLogicalChannelConfirm& pdu);
    bool HandleReject(const h245::OpenLogicalChannelReject& pdu);
    bool HandleClose(const h245::CloseLogicalChannel& pdu);
    bool HandleCloseAck(const h245::CloseLogicalChannelAck& pdu);
    bool HandleRequestClose(const h245::RequestChannelClose& pdu);
    bool HandleRequestCloseAck(const h245::RequestChannelCloseAck& pdu);
    bool HandleRequestCloseReject(const h245::RequestChannelCloseReject& pdu);
    bool HandleRequestCloseRelease(const h245::RequestChannelCloseRelease& pdu);

    // With keepLocked and a negotiator found, returns with the table lock held.
    H245NegLogicalChannel* FindNegotiator(const H323ChannelNumber& number, bool keepLocked = false);
    H323Channel* FindChannel(std::uint32_t number, bool fromRemote);
    // The receive (fromRemote) or transmit channel of the session.
    H323Channel* FindChannelForSession(unsigned sessionID, bool fromRemote);
    H245NegLogicalChannel& NegotiatorAt(std::size_t index);
    H323Channel* ChannelAt(std::size_t index);
    std::size_t GetSize();
    void CleanUpAll();
    // Stops the timers of the table and of every negotiator in it for good,
    // waiting for a running time-out; called without the table's lock.
    void ReleaseTimers();

private:
    // Finds the negotiator of the message's number and runs the handler on it;
    // reports the text when there is none.
    template <typename Message, typename Handler>
    bool Forward(const Message& pdu, bool fromRemote, const char* unknown, Handler handler);

    H323ChannelNumber lastChannelNumber_{100, false};
    // The call's negotiators in order of creation.
    std::vector<std::unique_ptr<H245NegLogicalChannel>> negotiators_;
    // Those that CleanUpAll took out of the call, kept until the table goes.
    std::vector<std::unique_ptr<H245NegLogicalChannel>> retired_;
};

}  // namespace h323
