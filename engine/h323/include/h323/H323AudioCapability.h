#pragma once

#include "h323/H323Capability.h"

namespace h245 {
class AudioCapability;
}

namespace h323 {

// An audio capability: frames per packet each way, and the step between the
// H.245 wrappers and the codec's own AudioCapability writer and reader.
class H323AudioCapability : public H323Capability {
public:
    // The most frames per packet a capability sends.
    static constexpr unsigned MaxTxFrames = 256;

    bool OnSendingPDU(h245::DataType& dataType) const override;
    bool OnSendingPDU(h245::Capability& capability) const override;
    unsigned GetDefaultSessionID() const override { return 1; }
    std::unique_ptr<H323Channel> CreateChannel(H323Connection& connection, H323Channel::Directions direction,
                                               unsigned sessionID,
                                               const h245::H2250LogicalChannelParameters* parameters) override;
    void SetTxFrames(unsigned frames) override;
    unsigned GetTxFrames() const override { return txFrames; }
    unsigned GetRxFrames() const override { return rxFrames; }
    MainTypes GetMainType() const override { return e_Audio; }
    bool OnReceivedPDU(const h245::DataType& dataType, bool receiver) override;
    // Only receiveAudioCapability and receiveAndTransmitAudioCapability are
    // taken.
    bool OnReceivedPDU(const h245::Capability& capability) override;

    // The codec's writer and reader of the AudioCapability alternative; the
    // frame count is the one of the direction at hand, and the reader may
    // lower it.
    virtual bool OnSendingPDU(h245::AudioCapability& audio, unsigned frames) const = 0;
    virtual bool OnReceivedPDU(const h245::AudioCapability& audio, unsigned& frames) = 0;

protected:
    H323AudioCapability() = default;
    H323AudioCapability(const H323AudioCapability&) = default;

    unsigned rxFrames = 1;
    unsigned txFrames = 1;

private:
    // Takes the peer's count into `field` when it is smaller, with the trace
    // line of the direction ('r' or 't').
    static void AdoptFrames(unsigned& field, unsigned frames, char direction);
};

}  // namespace h323
