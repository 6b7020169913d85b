/*
 * Connects video capabilities to the H.245 messages that carry them, a DataType or a Capability.
 * When sending, it selects the video alternative and passes the VideoCapability inside to the
 * overload that fills it in; when receiving, it checks the alternative before passing it on.
 */
#include "h323/H323VideoCapability.h"

#include "h245/Capability.h"
#include "h245/DataType.h"

namespace h323 {

namespace {

constexpr auto kTagClass = x691::DefaultTagClass;

// Alternatives of h245::Capability and h245::DataType.
constexpr unsigned ReceiveVideoCapability = 1;
constexpr unsigned ReceiveAndTransmitVideoCapability = 3;
constexpr unsigned VideoData = 2;

}  // namespace

bool H323VideoCapability::OnSendingPDU(h245::DataType& dataType) const
{
    // Setting the tag comes first, because the getter's result is dereferenced without a check.
    dataType.SetTag(VideoData, kTagClass);
    return OnSendingPDU(*dataType.GetVideoCapability());
}

bool H323VideoCapability::OnSendingPDU(h245::Capability& capability) const
{
    capability.SetTag(ReceiveVideoCapability, kTagClass);
    return OnSendingPDU(*capability.GetVideoCapability());
}

bool H323VideoCapability::OnReceivedPDU(const h245::DataType& dataType, bool)
{
    const h245::VideoCapability* video = dataType.GetIndex() == VideoData ? dataType.GetVideoCapability() : nullptr;
    return video != nullptr && OnReceivedPDU(*video);
}

bool H323VideoCapability::OnReceivedPDU(const h245::Capability& capability)
{
    // The base class sees the capability even if it is then refused for not being video.
    H323Capability::OnReceivedPDU(capability);
    if (capability.GetIndex() != ReceiveVideoCapability && capability.GetIndex() != ReceiveAndTransmitVideoCapability)
        return false;
    const h245::VideoCapability* video = capability.GetVideoCapability();
    return video != nullptr && OnReceivedPDU(*video);
}

}  // namespace h323
