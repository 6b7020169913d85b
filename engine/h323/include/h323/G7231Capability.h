#pragma once

#include "h323/H323AudioCapability.h"

namespace h323 {

// G.723.1 audio: frames per packet and whether silence suppression (Annex A)
// is offered.
class G7231Capability : public H323AudioCapability {
public:
    // The alternative g7231 of h245::AudioCapability.
    static constexpr unsigned SubType = 8;

    G7231Capability(unsigned maxFramesPerPacket, bool annexA);

    ctl::String GetCapabilityName() const override { return "G.723.1"; }
    unsigned GetSubType() const override { return SubType; }
    std::unique_ptr<H323Capability> Clone() const override;
    std::unique_ptr<H323Codec> CreateCodec(H323Codec::Direction direction) const override;
    using H323AudioCapability::OnReceivedPDU;
    using H323AudioCapability::OnSendingPDU;
    // Writes maxFramesPerPacket and annexA; the frame count is not used.
    bool OnSendingPDU(h245::AudioCapability& audio, unsigned frames) const override;
    // Lowers maxFramesPerPacket to the peer's and drops Annex A when the peer
    // has none; the frame count stays as it came.
    bool OnReceivedPDU(const h245::AudioCapability& audio, unsigned& frames) override;

    unsigned GetMaxFramesPerPacket() const { return maxFramesPerPacket; }
    bool HasAnnexA() const { return annexA; }

protected:
    G7231Capability(const G7231Capability&) = default;

    unsigned maxFramesPerPacket;
    bool annexA;
};

}  // namespace h323
