/*
 * Builds the remote operation APDUs of H.450 supplementary services and turns an H.450 endpoint
 * address into text. The four setters go through Select, which picks the alternative of the ROS
 * choice and stores the invoke identifier; the caller completes the returned APDU.
 * BuildCallTransferSetup is such a caller, adding an encoded argument to its invoke.
 */
#include "h323/H450ServiceAPDU.h"

#include "h225/AliasAddress.h"
#include "h225/TransportAddress.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportAddress.h"
#include "h4501/ArrayOf_AliasAddress.h"
#include "h4501/EndpointAddress.h"
#include "h4502/CTSetupArg.h"
#include "x691/Integer.h"
#include "x880/Code.h"
#include "x880/Invoke.h"
#include "x880/Reject.h"
#include "x880/ReturnError.h"
#include "x880/ReturnResult.h"

namespace h323 {

namespace {

constexpr auto kTagClass = x691::DefaultTagClass;

// Alternatives of x880::ROS and x880::Code.
enum RosAlternative : unsigned { Invoke = 0, ReturnResult, ReturnError, Reject };
constexpr unsigned LocalCode = 0;
// Presence number of the invoke's argument.
constexpr unsigned ArgumentField = 1;
// The alias alternative transportID.
constexpr unsigned TransportAlias = 3;

void SetLocal(x880::Code& code, int value)
{
    // The tag must be set before GetObject, and the cast holds because the local alternative is an
    // Integer.
    code.SetTag(LocalCode, kTagClass);
    static_cast<x691::Integer&>(*code.GetObject()).SetValue(value);
}

// Selects the APDU of the alternative and sets the invoke identifier it
// carries (each of the four has one).
template <typename Apdu>
Apdu& Select(x880::ROS& ros, unsigned alternative, int invokeId)
{
    // The cast is unchecked, so Apdu has to be the type that belongs to the alternative. The
    // returned reference points into ros, and selecting another alternative ends its use.
    ros.SetTag(alternative, kTagClass);
    Apdu& apdu = static_cast<Apdu&>(*ros.GetObject());
    apdu.invokeId.SetValue(invokeId);
    return apdu;
}

}  // namespace

x880::Invoke& SetInvoke(x880::ROS& ros, int invokeId, int opcode)
{
    x880::Invoke& invoke = Select<x880::Invoke>(ros, Invoke, invokeId);
    SetLocal(invoke.opcode, opcode);
    return invoke;
}

x880::ReturnResult& SetReturnResult(x880::ROS& ros, int invokeId)
{
    return Select<x880::ReturnResult>(ros, ReturnResult, invokeId);
}

x880::ReturnError& SetReturnError(x880::ROS& ros, int invokeId, int errorCode)
{
    x880::ReturnError& error = Select<x880::ReturnError>(ros, ReturnError, invokeId);
    SetLocal(error.errorCode, errorCode);
    return error;
}

x880::Reject& SetReject(x880::ROS& ros, int invokeId)
{
    return Select<x880::Reject>(ros, Reject, invokeId);
}

H450ServiceAPDU::H450ServiceAPDU() : x880::ROS(0, 0) {}

x880::Invoke& H450ServiceAPDU::BuildCallTransferSetup(int invokeId, const ctl::String& callIdentity)
{
    x880::Invoke& invoke = SetInvoke(*this, invokeId, CallTransferSetupOpcode);
    h4502::CTSetupArg argument(16, 0);
    argument.callIdentity.SetValue(callIdentity.c_str());
    // The argument is optional and needs its presence marked, or the encoding would leave it out.
    invoke.IncludeOptionalField(ArgumentField);
    // The invoke carries the argument in encoded form, so callIdentity has to be set before this
    // call.
    invoke.argument.EncodeSubType(argument);
    return invoke;
}

// If several aliases are of one kind, the last one wins. A name "1234" and a transport address
// give "1234@ip$host:port", an address alone gives just that address, and a name alone leaves
// nothing after the '@'.
void FormatEndpointAddress(const h4501::EndpointAddress& address, ctl::String& text)
{
    ctl::String name;
    ctl::String host;
    for (std::size_t i = 0; i < address.destinationAddress.GetSize(); ++i) {
        const auto& alias = static_cast<const h225::AliasAddress&>(address.destinationAddress[i]);
        if (alias.GetIndex() == TransportAlias) {
            const h225::TransportAddress* transport = alias.GetTransportAddress();
            // A transport that is not an IP address converts to empty text.
            host = transport != nullptr ? ctl::String(H323TransportAddress(*transport)) : ctl::String();
        } else {
            name = AliasAddressToText(alias);
        }
    }
    if (name.empty())
        text = host;
    else
        text.Format("%s@%s", name.c_str(), host.c_str());
}

}  // namespace h323
