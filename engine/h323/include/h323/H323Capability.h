#pragma once

#include <memory>

#include "ctl/String.h"
#include "h323/H323Channel.h"
#include "h323/H323Codec.h"

namespace h245 {
class Capability;
class DataType;
class H2250LogicalChannelParameters;
class NonStandardParameter;
}

namespace h323 {

class H323Connection;

// One media encoding this endpoint can receive or send, with what H.245
// carries for it. A capability writes itself into capability-table entries and
// into the data type of an open request, and reads and adapts to the peer's.
//
// Capability tables own the capabilities they hold and share them through
// shared_ptr, so a capability that a table holds must live on the heap; one
// that another owner still uses outlives its removal from a table.
class H323Capability : public std::enable_shared_from_this<H323Capability> {
public:
    enum MainTypes { e_Audio, e_Video, e_Data, e_UserInput, e_NumMainTypes };
    enum CapabilityDirection { e_Unknown, e_Receive, e_Transmit, e_ReceiveAndTransmit, e_NoDirection };

    virtual ~H323Capability() = default;

    virtual ctl::String GetCapabilityName() const = 0;
    // The data type of an open request for this media.
    virtual bool OnSendingPDU(h245::DataType& dataType) const = 0;
    // The capability of a capability-table entry.
    virtual bool OnSendingPDU(h245::Capability& capability) const = 0;
    // 1 audio, 2 video, 0 for anything else.
    virtual unsigned GetDefaultSessionID() const { return 0; }
    virtual void SetTxFrames(unsigned) {}
    virtual unsigned GetTxFrames() const { return 1; }
    virtual unsigned GetRxFrames() const { return 1; }
    // No capability of this stack is non-standard, so none matches.
    virtual bool MatchesNonStandard(const h245::NonStandardParameter& parameter) const;
    virtual MainTypes GetMainType() const = 0;
    // Adapts to the data type of an open request; receiver is set when this
    // side receives the channel.
    virtual bool OnReceivedPDU(const h245::DataType& dataType, bool receiver) = 0;
    // Adapts to a peer's capability-table entry. The base records the
    // direction the entry's alternative names and always succeeds.
    virtual bool OnReceivedPDU(const h245::Capability& capability);
    // "name <number>".
    virtual ctl::String Describe() const;
    // The alternative number of the H.245 AudioCapability or VideoCapability.
    virtual unsigned GetSubType() const = 0;
    // A new capability of the same class with the same media fields; the
    // caller numbers it.
    virtual std::unique_ptr<H323Capability> Clone() const = 0;
    // A new channel for this capability (not a copy) on the connection's
    // session: the one the peer's parameters name, or for a channel this side
    // opens the session of that id on the control connection's own address.
    // None when the connection gives no session.
    virtual std::unique_ptr<H323Channel> CreateChannel(H323Connection& connection,
                                                       H323Channel::Directions direction, unsigned sessionID,
                                                       const h245::H2250LogicalChannelParameters* parameters) = 0;
    virtual std::unique_ptr<H323Codec> CreateCodec(H323Codec::Direction direction) const = 0;

    // By main type, then by subtype: -1, 0 or 1.
    int Compare(const H323Capability& other) const;

    unsigned GetCapabilityNumber() const { return capabilityNumber; }
    void SetCapabilityNumber(unsigned number) { capabilityNumber = number; }
    CapabilityDirection GetCapabilityDirection() const { return capabilityDirection; }
    void SetCapabilityDirection(CapabilityDirection direction) { capabilityDirection = direction; }

    // "Audio", "Video", "Data", "UserInput".
    static const char* MainTypeName(MainTypes type);

protected:
    H323Capability() = default;
    // The RTP channel both media kinds create.
    std::unique_ptr<H323Channel> CreateRTPChannel(H323Connection& connection, H323Channel::Directions direction,
                                                  unsigned sessionID,
                                                  const h245::H2250LogicalChannelParameters* parameters);
    H323Capability(const H323Capability& other);
    H323Capability& operator=(const H323Capability&) = delete;

    unsigned capabilityNumber = 0;
    CapabilityDirection capabilityDirection = e_Unknown;
};

}  // namespace h323
