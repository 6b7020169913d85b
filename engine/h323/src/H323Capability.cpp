/*
 * Keeps what capabilities have in common: a direction learnt from a received H.245 capability, a
 * text form and an ordering. Compare ranks by main type and then by sub type, both read through
 * getters, so two entries that differ only in number or direction compare as equal.
 */
#include "h323/H323Capability.h"

#include "h245/Capability.h"

namespace h323 {

// The enable_shared_from_this base starts afresh, so the copy has no tie to the owner of the
// original and needs a shared_ptr of its own before shared_from_this works on it.
H323Capability::H323Capability(const H323Capability& other)
    : std::enable_shared_from_this<H323Capability>(),
      capabilityNumber(other.capabilityNumber),
      capabilityDirection(other.capabilityDirection)
{
}

bool H323Capability::MatchesNonStandard(const h245::NonStandardParameter&) const
{
    return false;
}

bool H323Capability::OnReceivedPDU(const h245::Capability& capability)
{
    // An index without a case leaves the direction as it was, and the result is still true.
    switch (capability.GetIndex()) {
    case 1:   // receiveVideoCapability
    case 4:   // receiveAudioCapability
    case 7:   // receiveDataApplicationCapability
    case 11:  // h233EncryptionReceiveCapability
    case 15:  // receiveUserInputCapability
        capabilityDirection = e_Receive;
        break;
    case 2:
    case 5:
    case 8:
    case 10:  // h233EncryptionTransmitCapability
    case 16:
        capabilityDirection = e_Transmit;
        break;
    case 3:
    case 6:
    case 9:
    case 17:
        capabilityDirection = e_ReceiveAndTransmit;
        break;
    case 12:  // conferenceCapability
    case 13:  // h235SecurityCapability
    case 14:  // maxPendingReplacementFor
        capabilityDirection = e_NoDirection;
        break;
    default: break;
    }
    return true;
}

ctl::String H323Capability::Describe() const
{
    ctl::String text;
    text.Format("%s <%d>", GetCapabilityName().c_str(), static_cast<int>(capabilityNumber));
    return text;
}

int H323Capability::Compare(const H323Capability& other) const
{
    const int mine = GetMainType();
    const int theirs = other.GetMainType();
    if (mine != theirs)
        return mine < theirs ? -1 : 1;
    const unsigned subType = GetSubType();
    const unsigned otherSubType = other.GetSubType();
    if (subType != otherSubType)
        return subType < otherSubType ? -1 : 1;
    return 0;
}

const char* H323Capability::MainTypeName(MainTypes type)
{
    static const char* const names[] = {"Audio", "Video", "Data", "UserInput"};
    // The table follows the order of MainTypes; e_NumMainTypes itself is already out of range and
    // gives "Unknown".
    return type >= e_Audio && type < e_NumMainTypes ? names[type] : "Unknown";
}

}  // namespace h323
