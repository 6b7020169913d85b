#pragma once

#include "h323/H323VideoCapability.h"

namespace h323 {

// H.263 video: the minimum picture interval of each offered picture size
// (0: not offered), the bit rate in units of 100 bit/s and the coding options.
class H263Capability : public H323VideoCapability {
public:
    // The alternative h263VideoCapability of h245::VideoCapability.
    static constexpr unsigned SubType = 3;

    H263Capability(unsigned sqcifMPI, unsigned qcifMPI, unsigned cifMPI, unsigned maxBitRate);

    // By the smallest picture size offered: "H.263-(S)QCIF", "H.263-QCIF",
    // "H.263-CIF", else "H.263".
    ctl::String GetCapabilityName() const override;
    unsigned GetSubType() const override { return SubType; }
    std::unique_ptr<H323Capability> Clone() const override;
    std::unique_ptr<H323Codec> CreateCodec(H323Codec::Direction direction) const override;
    using H323VideoCapability::OnReceivedPDU;
    using H323VideoCapability::OnSendingPDU;
    bool OnSendingPDU(h245::VideoCapability& video) const override;
    // Lowers the bit rate to the peer's and clears the options the peer lacks;
    // the picture intervals stay.
    bool OnReceivedPDU(const h245::VideoCapability& video) override;

    unsigned GetSqcifMPI() const { return sqcifMPI; }
    unsigned GetQcifMPI() const { return qcifMPI; }
    unsigned GetCifMPI() const { return cifMPI; }
    unsigned GetMaxBitRate() const { return maxBitRate; }

protected:
    H263Capability(const H263Capability&) = default;

    unsigned qcifMPI;
    unsigned cifMPI;
    unsigned sqcifMPI;
    unsigned maxBitRate;
    bool unrestrictedVector = false;
    bool arithmeticCoding = false;
    bool advancedPrediction = false;
    bool pbFrames = false;
    bool temporalSpatialTradeOff = false;
    bool errorCompensation = false;
};

}  // namespace h323
