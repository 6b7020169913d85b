#pragma once

#include "ctl/String.h"
#include "x880/ROS.h"

namespace h4501 {
class EndpointAddress;
}
namespace x880 {
class Invoke;
class Reject;
class ReturnError;
class ReturnResult;
}

namespace h323 {

// The remote-operation steps of the H.450 services, on any X.880 APDU. Each
// selects one alternative, sets the identifiers it is given (clamped to their
// ranges) as local codes, and returns the selected APDU; everything else stays
// as constructed.
x880::Invoke& SetInvoke(x880::ROS& ros, int invokeId, int opcode);
x880::ReturnResult& SetReturnResult(x880::ROS& ros, int invokeId);
x880::ReturnError& SetReturnError(x880::ROS& ros, int invokeId, int errorCode);
// The caller selects and sets the problem.
x880::Reject& SetReject(x880::ROS& ros, int invokeId);

// The X.880 APDU of the H.450 services.
class H450ServiceAPDU : public x880::ROS {
public:
    // The local operation code of H.450.2's callTransferSetup.
    static constexpr int CallTransferSetupOpcode = 10;

    H450ServiceAPDU();

    // An invoke of callTransferSetup whose argument is the call identity, the
    // argument's optional fields absent.
    x880::Invoke& BuildCallTransferSetup(int invokeId, const ctl::String& callIdentity);
};

// The text of an H.450 endpoint address: "name@host" from the last alias of
// each kind (the host from a transport address), or the host alone when there
// is no name.
void FormatEndpointAddress(const h4501::EndpointAddress& address, ctl::String& text);

}  // namespace h323
