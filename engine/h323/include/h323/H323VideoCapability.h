#pragma once

#include "h323/H323Capability.h"

namespace h245 {
class VideoCapability;
}

namespace h323 {

// A video capability: the step between the H.245 wrappers and the codec's own
// VideoCapability writer and reader.
class H323VideoCapability : public H323Capability {
public:
    bool OnSendingPDU(h245::DataType& dataType) const override;
    bool OnSendingPDU(h245::Capability& capability) const override;
    unsigned GetDefaultSessionID() const override { return 2; }
    std::unique_ptr<H323Channel> CreateChannel(H323Connection& connection, H323Channel::Directions direction,
                                               unsigned sessionID,
                                               const h245::H2250LogicalChannelParameters* parameters) override;
    MainTypes GetMainType() const override { return e_Video; }
    bool OnReceivedPDU(const h245::DataType& dataType, bool receiver) override;
    // Records the direction, then takes only receiveVideoCapability and
    // receiveAndTransmitVideoCapability.
    bool OnReceivedPDU(const h245::Capability& capability) override;

    virtual bool OnSendingPDU(h245::VideoCapability& video) const = 0;
    virtual bool OnReceivedPDU(const h245::VideoCapability& video) = 0;

protected:
    H323VideoCapability() = default;
    H323VideoCapability(const H323VideoCapability&) = default;
};

}  // namespace h323
