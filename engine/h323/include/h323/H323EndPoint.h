#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/MemoryBuffer.h"
#include <mutex>
#include "ctl/String.h"
#include "ctl/Vector.h"
#include "h323/H323Capabilities.h"
#include "h323/H323Connection.h"

namespace h225 {
class EndpointType;
class H221NonStandard;
class VendorIdentifier;
}

namespace rtp {
class RTPFrame;
class RTP_Session;
}

namespace h323 {

class H323AudioCodec;
class H323Channel;
class H323ConnectionsCleaner;
class H323VideoCodec;
class H323SignalPDU;
class H323T120Protocol;
class H323Transport;

// The root object of the call stack: its settings, the local capability table,
// the active connections and the queue of cleared ones; it places and clears
// calls, and its virtual hooks hear what happens on every call.
class H323EndPoint {
public:
    // Starts the socket library and the connections cleaner.
    H323EndPoint();
    // Releases every call, stops the cleaner and cleans up what is left.
    virtual ~H323EndPoint();
    H323EndPoint(const H323EndPoint&) = delete;
    H323EndPoint& operator=(const H323EndPoint&) = delete;

    // Places a call to "[alias@]address" (an address without "ip$" gets it, one
    // without a port is called on 1720); the token receives the call token. Null
    // when the address makes no transport or no connection was created.
    H323Connection* MakeCall(const ctl::String& remoteParty, ctl::String& token, void* userData = nullptr);
    static void SplitRemoteParty(const ctl::String& remoteParty, ctl::String& alias, ctl::String& address);
    // "ip$localhost/<ref>", or the transport's remote address for the host part
    // with useRemote.
    static ctl::String MakeCallToken(const H323Transport* transport, std::uint32_t callReference, bool useRemote);
    // Without locking: by token, then call identifier, then conference identifier.
    H323Connection* LookupConnection(const ctl::String& token) const;
    // Under the endpoint lock, refusing a connection queued for clean-up; the
    // connection comes back locked (the caller unlocks it). A call cleared
    // meanwhile is not deleted before the lookup has tried its lock.
    H323Connection* LookupAndLockConnection(const ctl::String& token);
    // One cleanup pass: cleans up, notifies and deletes every queued connection,
    // each after its threads have left it.
    void RemoveClearedConnections();
    // Makes an answered call for a Setup that arrived on the transport (which the
    // connection takes over) and runs its signalling on the calling thread with
    // that Setup first. Returns when the call's signal channel has closed.
    void HandleIncomingCall(std::unique_ptr<H323Transport> transport, H323SignalPDU& setup);
    // Wakes the cleaner.
    void SignalCleaner();
    // Releases every call, stops the cleaner and cleans up what is left; once
    // only. A derived endpoint whose hooks use its own members calls it in its
    // destructor, so that no hook runs on them after they are gone.
    void ShutDown();
    // Test hook: the next placed call gets the reference after this one.
    static void SetNextCallReference(std::uint32_t previous);

    virtual bool ClearCall(const ctl::String& token, std::uint32_t reason);
    virtual bool ClearCallSynchronous(const ctl::String& token, std::uint32_t reason);
    virtual void ReleaseAllCalls(std::uint32_t reason);
    virtual void OnCallFinished(H323Connection& connection, const ctl::String& token);
    virtual H323Connection* CreateConnection(std::uint32_t callReference, void* userData,
                                             H323Transport* transport, H323SignalPDU* setup);
    virtual void FillEndpointType(h225::EndpointType& type);
    virtual void FillVendorIdentifier(h225::VendorIdentifier& vendor);
    virtual void FillNonStandardVendor(h225::H221NonStandard& vendor);
    virtual bool OnAlerting(H323Connection& connection, const H323SignalPDU& alerting, const ctl::String& user);
    virtual void OnCallEstablished(H323Connection& connection, const ctl::String& token);
    virtual AnswerCallResponse OnAnswerCall(H323Connection& connection, const ctl::String& callerName,
                                            const H323SignalPDU& setup, H323SignalPDU& connect);
    virtual bool AcceptIncomingCall(H323Connection& connection, const H323SignalPDU& setup,
                                    H323SignalPDU& alerting);
    virtual bool OnCallForwarded(H323Connection& connection, const ctl::String& forwardParty,
                                 const H323SignalPDU& pdu);
    virtual bool IsCallEstablished(const ctl::String& token);
    // User input of the peer: a text, or one tone (handed on as a one-character
    // text through the connection).
    virtual void OnUserInputText(H323Connection& connection, const ctl::String& text);
    virtual void OnUserInputDigit(H323Connection& connection, char tone, unsigned duration, unsigned logicalChannel,
                                  unsigned rtpTimestamp);

    // H.450.2 call transfer. The results and errors of this side's transfer
    // invokes are only announced here.
    virtual void OnTransferReject(H323Connection& connection, int invokeId, int problem);
    virtual void OnTransferSetupError(H323Connection& connection, int errorCode);
    virtual void OnTransferInitiateError(H323Connection& connection, int errorCode);
    virtual void OnTransferSetupResult(H323Connection& connection);
    virtual void OnTransferInitiateResult(H323Connection& connection);
    // The peer's callTransferSetup: with no transfer under way the call is
    // accepted as a transfer when the identity is empty.
    virtual bool AcceptTransferSetup(H323Connection& connection, int invokeId, int linkedId,
                                     const ctl::String& callIdentity);
    virtual bool AcceptTransferInitiate(H323Connection& connection, const ctl::String& remoteParty);
    // Places the call that replaces the call of the token, at the remote party;
    // its Setup carries the callTransferSetup invoke with the identity. Null as
    // MakeCall.
    virtual H323Connection* SetupTransfer(const ctl::String& token, const ctl::String& callIdentity,
                                          const ctl::String& remoteParty, ctl::String& newToken);
    virtual bool AllowConnectionRequest(H323Connection& connection, const ctl::String& value);
    // A new T.120 protocol for the call; nothing in the stack asks for one.
    virtual std::unique_ptr<H323T120Protocol> MakeT120Protocol(H323Connection& connection);

    // Channel lines "Started sending ..." and "Stopped receiving ...".
    virtual void OnLogicalChannelClosed(H323Connection& connection, H323Channel& channel);
    // False makes the channel fail to start.
    virtual bool OnLogicalChannelOpened(H323Connection& connection, H323Channel& channel);
    // A session's statistics period ended.
    virtual void OnLogicalChannelHook(H323Connection& connection, const rtp::RTP_Session& session);
    // Attach a placeholder media device to the codec; its answer.
    virtual bool AttachVideoDevice(H323Connection& connection, bool isEncoding, H323VideoCodec& codec);
    virtual bool AttachAudioDevice(H323Connection& connection, bool isEncoding, std::uint32_t bufferSize,
                                   H323AudioCodec& codec);
    // A receive channel's packets, by the main type of its capability.
    virtual void OnVoicePacket(H323Connection& connection, H323Channel& channel, rtp::RTPFrame& frame);
    virtual void OnVideoPacket(H323Connection& connection, H323Channel& channel, rtp::RTPFrame& frame);
    virtual void OnDataPacket(H323Connection& connection, H323Channel& channel, rtp::RTPFrame& frame);
    virtual void OnUserInputPacket(H323Connection& connection, H323Channel& channel, rtp::RTPFrame& frame);
    virtual void OnUnknownPacket(H323Connection& connection, H323Channel& channel, rtp::RTPFrame& frame);
    virtual void OnT120Packet(H323Connection& connection, H323Channel& channel, rtp::RTPFrame& frame);
    // The receive channel handed over packets with MorePacketsFollow set and
    // now runs out of packets that arrived together (or ends): what the
    // endpoint held back of them goes on now. Nothing by default.
    virtual void OnReceivePause(H323Connection& connection, H323Channel& channel);
    // The relay's frames for a transmit channel; false for a channel that is
    // not an RTP channel.
    virtual bool SendVoicePacket(H323Channel& channel, rtp::RTPFrame& frame);
    virtual bool SendVideoPacket(H323Channel& channel, rtp::RTPFrame& frame);
    // Several of the relay's frames for the channel at once, in order.
    bool SendVoicePackets(H323Channel& channel, rtp::RTPFrame* const* frames, std::size_t count);
    bool SendVideoPackets(H323Channel& channel, rtp::RTPFrame* const* frames, std::size_t count);
    virtual bool SendDataPacket(H323Channel& channel, rtp::RTPFrame& frame);
    virtual bool SendUserInputPacket(H323Channel& channel, rtp::RTPFrame& frame);
    // Writes the bytes on a T.120 channel's socket; false for any other channel.
    virtual bool SendT120Packet(H323Channel& channel, const ctl::MemoryBuffer& bytes);

    // The local capabilities; every connection refers to this table.
    H323Capabilities capabilities;

    // Lets the endpoint change the local IPv4 address (4 octets, network order)
    // a transport is about to put into a PDU for the peer at remoteIP. The base
    // leaves it as it is.
    virtual void AdjustLocalAddress(ctl::MemoryBuffer& localIP, const ctl::MemoryBuffer& remoteIP);

    // Time-outs in ms.
    std::uint32_t signallingCallTimeout = 60000;
    std::uint32_t masterSlaveTimeout = 30000;
    std::uint32_t capabilityExchangeTimeout = 30000;
    std::uint32_t logicalChannelTimeout = 30000;
    std::uint32_t requestModeTimeout = 30000;
    std::uint32_t roundTripDelayTimeout = 10000;
    std::uint32_t controlReadTimeout = 60000;
    std::uint32_t spareTimeouts[2] = {5000, 3000};

    // The local alias names; the first names the local party.
    ctl::Vector<ctl::String> aliasNames;
    // Guards the connection lists.
    ctl::CriticalSection lock;

    // H.225.0 endpoint type selector, also the terminal type of master/slave
    // determination.
    std::uint32_t endpointKind = 70;
    // ms, advertised as the maximum audio delay jitter.
    std::int32_t maximumAudioJitter = 60;
    // Units of 100 bit/s.
    std::uint32_t initialBandwidth = 100000;
    bool clearOnRoundTripFailure = false;

    // UDP port range of RTP sessions.
    std::uint32_t rtpPortBase = 5000;
    std::uint32_t rtpPortMaximum = 6000;
    // TCP port range of the H.245 listener; a base of 0 lets the system choose.
    std::uint32_t tcpPortBase = 0;
    std::uint32_t tcpPortMaximum = 0;
    std::int32_t rtpTypeOfService = 0xB0;
    std::uint32_t masterSlaveRetryLimit = 10;
    std::uint32_t spareCounters[2] = {2, 2};

    bool autoStartReceiveVideo = true;
    bool autoStartTransmitVideo = true;
    // H.221 non-standard vendor identity.
    std::uint8_t t35CountryCode = 181;
    std::uint8_t t35Extension = 0;
    std::uint32_t manufacturerCode = 0;

    std::size_t ActiveCount() const;
    std::size_t QueuedCount() const;

private:
    // What MakeCall and SetupTransfer share; prepare (the transfer's) runs on
    // the new connection before its signal channel is attached.
    H323Connection* PlaceCall(const char* operation, const ctl::String& remoteParty, ctl::String& token,
                              void* userData, const std::function<void(H323Connection&)>& prepare);

    H323ConnectionsCleaner* cleaner_ = nullptr;
    bool shutDown_ = false;
    // Set when the cleaner has ended (its destructor signals it).
    ctl::Event cleanerDone_{false, false};
    // Owns them.
    std::vector<H323Connection*> active_;
    // Does not own; in the order they were queued.
    std::vector<H323Connection*> cleanupQueue_;
    // Makes whole cleanup passes exclusive.
    std::mutex cleanupMutex_;
};

}  // namespace h323
