#pragma once

#include "h225/Setup_UUIE.h"
#include "h323/H323SignalPDU.h"

namespace h323::testing {

// A Setup as a caller would build it by hand: call reference 0x1234, the
// Display "Local User", and a body with the protocol identifier, fixed
// conference and call identifiers, goal create and a point-to-point call.
inline void BuildHandSetup(H323SignalPDU& pdu)
{
    pdu.GetQ931().BuildSetup(0x1234);
    pdu.GetQ931().SetDisplayName("Local User");
    auto& body = pdu.h323_uu_pdu.h323_message_body;
    body.SetTag(0, x691::DefaultTagClass);
    h225::Setup_UUIE& setup = *body.GetSetup_UUIE();
    setup.protocolIdentifier.SetValue(H323SignalPDU::ProtocolID);
    const unsigned char guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    setup.conferenceID.SetValue(guid, 16);
    setup.conferenceGoal.SetTag(0, x691::DefaultTagClass);
    setup.callType.SetTag(0, x691::DefaultTagClass);
    setup.callIdentifier.guid.SetValue(guid, 16);
}

}  // namespace h323::testing
