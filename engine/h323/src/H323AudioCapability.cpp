/*
 * Puts the frame counts of an audio capability into H.245 messages and lowers them to what the
 * peer states. The overloads for Capability and DataType choose the alternative, the direction and
 * the matching count, then hand the content to the overloads for AudioCapability.
 */
#include "h323/H323AudioCapability.h"

#include <algorithm>

#include "h245/Capability.h"
#include "h245/DataType.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

constexpr auto kTagClass = x691::DefaultTagClass;

// Alternatives of h245::Capability and h245::DataType.
constexpr unsigned ReceiveAudioCapability = 4;
constexpr unsigned ReceiveAndTransmitAudioCapability = 6;
constexpr unsigned AudioData = 3;

constexpr const char* Where = "H323AudioCapability::OnReceivedPDU";

}  // namespace

bool H323AudioCapability::OnSendingPDU(h245::DataType& dataType) const
{
    dataType.SetTag(AudioData, kTagClass);
    return OnSendingPDU(*dataType.GetAudioCapability(), txFrames);
}

bool H323AudioCapability::OnSendingPDU(h245::Capability& capability) const
{
    // A capability set tells the peer what this side can receive, hence rxFrames here and txFrames
    // in the DataType overload.
    capability.SetTag(ReceiveAudioCapability, kTagClass);
    return OnSendingPDU(*capability.GetAudioCapability(), rxFrames);
}

void H323AudioCapability::SetTxFrames(unsigned frames)
{
    // Larger values are cut to MaxTxFrames; 0 passes unchanged.
    txFrames = std::min(frames, MaxTxFrames);
}

// The count can fall but not rise: a field of 4 becomes 2 when the peer states 2, and stays 4 when
// it states 6.
void H323AudioCapability::AdoptFrames(unsigned& field, unsigned frames, char direction)
{
    if (frames < field) {
        Trace("H323", Where, "capability %cx frames reduced from %d to %d", direction, static_cast<int>(field),
              static_cast<int>(frames));
        field = frames;
    } else {
        Trace("H323", Where, "capability %cx frames left at %d as remote allows %d", direction,
              static_cast<int>(field), static_cast<int>(frames));
    }
}

bool H323AudioCapability::OnReceivedPDU(const h245::Capability& capability)
{
    // What the peer can receive limits what this side sends, so txFrames is adjusted below. The
    // alternative between these two, transmit only, is refused.
    if (capability.GetIndex() != ReceiveAudioCapability && capability.GetIndex() != ReceiveAndTransmitAudioCapability)
        return false;
    const h245::AudioCapability* audio = capability.GetAudioCapability();
    // A copy goes to the content overload, so a refused message leaves the member alone.
    unsigned frames = txFrames;
    if (audio == nullptr || !OnReceivedPDU(*audio, frames))
        return false;
    AdoptFrames(txFrames, frames, 't');
    return true;
}

bool H323AudioCapability::OnReceivedPDU(const h245::DataType& dataType, bool receiver)
{
    if (dataType.GetIndex() != AudioData)
        return false;
    const h245::AudioCapability* audio = dataType.GetAudioCapability();
    unsigned& field = receiver ? rxFrames : txFrames;
    unsigned frames = field;
    if (audio == nullptr || !OnReceivedPDU(*audio, frames))
        return false;
    AdoptFrames(field, frames, receiver ? 'r' : 't');
    return true;
}

}  // namespace h323
