/*
 * Writes a frame limit and a silence-suppression flag into an outgoing H.245 audio capability, and
 * narrows the same two values to what a received one allows.
 */
#include "h323/G7231Capability.h"

#include "h245/AudioCapability.h"
#include "h245/AudioCapability_g7231.h"

namespace h323 {

G7231Capability::G7231Capability(unsigned maxFramesPerPacket, bool annexA)
    : maxFramesPerPacket(maxFramesPerPacket), annexA(annexA)
{
}

std::unique_ptr<H323Capability> G7231Capability::Clone() const
{
    return std::unique_ptr<H323Capability>(new G7231Capability(*this));
}

bool G7231Capability::OnSendingPDU(h245::AudioCapability& audio, unsigned) const
{
    // The tag goes first because it selects the alternative that the next line dereferences
    // without a check.
    audio.SetTag(SubType, x691::DefaultTagClass);
    h245::AudioCapability_g7231& g7231 = *audio.GetAudioCapability_g7231();
    g7231.maxAl_sduAudioFrames.SetValue(static_cast<int>(maxFramesPerPacket));
    g7231.silenceSuppression.SetValue(annexA);
    return true;
}

bool G7231Capability::OnReceivedPDU(const h245::AudioCapability& audio, unsigned&)
{
    const h245::AudioCapability_g7231* g7231 =
        audio.GetIndex() == SubType ? audio.GetAudioCapability_g7231() : nullptr;
    if (g7231 == nullptr)
        return false;
    // The limit is only ever lowered: 8 here against 4 received gives 4, while 2 against 4 stays
    // 2.
    if (g7231->maxAl_sduAudioFrames.GetUnsignedValue() < maxFramesPerPacket)
        maxFramesPerPacket = g7231->maxAl_sduAudioFrames.GetUnsignedValue();
    // Once false the flag stays false, whatever a later capability offers.
    if (annexA)
        annexA = g7231->silenceSuppression.GetValue();
    return true;
}

}  // namespace h323
