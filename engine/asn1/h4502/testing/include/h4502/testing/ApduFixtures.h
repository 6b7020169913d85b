#pragma once

// Supplementary-service APDUs built through the classes as the call stack
// builds them, with the octets of the h4501SupplementaryService element that
// carries each (the aligned encoding of one h4501::SupplementaryService), and
// the H.225.0 envelope that carries such an element. The unit tests, the
// tshark tests and the carrier of the generated types' tshark test share them.
#include <cstdint>
#include <string>
#include <vector>

#include "h225/H323_UserInformation.h"
#include "h4501/ArrayOf_ROS.h"
#include "h4501/Extension.h"
#include "h4501/SupplementaryService.h"
#include "h4502/CTCompleteArg.h"
#include "h4502/CTSetupArg.h"
#include "h4502/ExtensionSeq.h"
#include "x691/Integer.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"
#include "x880/Code.h"
#include "x880/Invoke.h"
#include "x880/InvokeProblem.h"
#include "x880/ROS.h"
#include "x880/Reject.h"
#include "x880/ReturnError.h"
#include "x880/ReturnResult.h"

namespace h450::fixtures {

using Bytes = std::vector<std::uint8_t>;

inline constexpr auto kTag = x691::DefaultTagClass;

// The trace text of a value.
inline std::string Printed(const x691::ASNType& value)
{
    ctl::String text;
    value.Print(text);
    return std::string(text.c_str());
}

inline Bytes Encoded(x691::ASNType& value)
{
    x691::PERStream stream;
    value.Encode(stream);
    stream.CompleteEncoding();
    return Bytes(stream.data, stream.data + stream.size);
}

// The octets of an operation argument as an invoke carries them.
inline Bytes ArgumentOctets(x691::ASNType& argument)
{
    x691::OctetString octets(4, 0);
    octets.EncodeSubType(argument);
    return Bytes(octets.GetValue().data, octets.GetValue().data + octets.GetSize());
}

// A service APDU whose rosApdus list holds the one ROS, networkFacilityExtension
// and interpretationApdu absent.
inline h4501::SupplementaryService Carrying(const x880::ROS& ros)
{
    h4501::SupplementaryService service(16, 0);
    service.serviceApdu.SetTag(0, kTag);
    auto& list = *service.serviceApdu.GetArrayOf_ROS();
    list.SetSize(1);
    static_cast<x880::ROS&>(list[0]) = ros;
    return service;
}

inline void SetLocal(x880::Code& code, int value)
{
    code.SetTag(0, kTag);
    static_cast<x691::Integer&>(*code.GetObject()).SetValue(value);
}

// An invoke of a local operation; the argument, when given, is the encoding
// of the operation's argument value.
inline x880::ROS Invoke(int invokeId, int opcode, const Bytes* argument = nullptr)
{
    x880::ROS ros(0, 0);
    ros.SetTag(0, kTag);
    auto& invoke = *ros.GetInvoke();
    invoke.invokeId.SetValue(invokeId);
    SetLocal(invoke.opcode, opcode);
    if (argument != nullptr) {
        invoke.argument.SetValue(argument->data(), static_cast<std::uint32_t>(argument->size()));
        invoke.IncludeOptionalField(1);
    }
    return ros;
}

// The refusal of an invoke: returnError with a local error code, no parameter.
inline h4501::SupplementaryService ReturnError()
{
    x880::ROS ros(0, 0);
    ros.SetTag(2, kTag);
    auto& error = *ros.GetReturnError();
    error.invokeId.SetValue(7);
    SetLocal(error.errorCode, 1004);
    return Carrying(ros);
}

// The reject of an unrecognised invoke: invoke problem 1.
inline h4501::SupplementaryService InvokeReject()
{
    x880::ROS ros(0, 0);
    ros.SetTag(3, kTag);
    auto& reject = *ros.GetReject();
    reject.invokeId.SetValue(7);
    reject.problem.SetTag(1, kTag);
    reject.problem.GetInvokeProblem()->SetValue(1);
    return Carrying(ros);
}

// callTransferSetup (opcode 10), invoke 1, with call identity "1234" and
// neither transferring number nor extension.
inline h4501::SupplementaryService TransferSetup()
{
    h4502::CTSetupArg argument(16, 0);
    argument.callIdentity.SetValue("1234");
    const Bytes encoded = ArgumentOctets(argument);
    return Carrying(Invoke(1, 10, &encoded));
}

// callTransferComplete (opcode 12), invoke 2: the secondary end, an empty
// redirection number, callStatus alerting and one manufacturer extension
// (1.2.840.113549.1 with the argument AB).
inline h4501::SupplementaryService TransferComplete()
{
    h4502::CTCompleteArg argument(16, 0);
    argument.endDesignation.SetValue(1);
    argument.IncludeOptionalField(2);
    argument.callStatus.SetValue(1);
    argument.IncludeOptionalField(3);
    argument.argumentExtension.SetTag(0, kTag);
    auto& extensions = static_cast<h4502::ExtensionSeq&>(*argument.argumentExtension.GetObject());
    extensions.SetSize(1);
    auto& extension = static_cast<h4501::Extension&>(extensions[0]);
    extension.extensionId.SetValue("1.2.840.113549.1");
    const std::uint8_t value[] = {0xAB};
    extension.extensionArgument.SetValue(value, 1);
    const Bytes encoded = ArgumentOctets(argument);
    return Carrying(Invoke(2, 12, &encoded));
}

// callTransferIdentify (opcode 7), invoke 3, linked to invoke 2, no argument.
inline h4501::SupplementaryService LinkedInvoke()
{
    x880::ROS ros = Invoke(3, 7);
    ros.GetInvoke()->linkedId.SetValue(2);
    ros.GetInvoke()->IncludeOptionalField(0);
    return Carrying(ros);
}

// The result of invoke 5 for a global operation code, with a result value of
// two octets.
inline h4501::SupplementaryService GlobalResult()
{
    x880::ROS ros(0, 0);
    ros.SetTag(1, kTag);
    auto& answer = *ros.GetReturnResult();
    answer.invokeId.SetValue(5);
    answer.IncludeOptionalField(0);
    answer.result.opcode.SetTag(1, kTag);
    static_cast<x691::ObjectId&>(*answer.result.opcode.GetObject()).SetValue("0.0.8.450.1.7");
    const std::uint8_t value[] = {0x05, 0x00};
    answer.result.result.SetValue(value, 2);
    return Carrying(ros);
}

struct KnownApdu {
    const char* name;
    h4501::SupplementaryService (*build)();
    Bytes octets;
};

inline const std::vector<KnownApdu>& KnownApdus()
{
    // Each begins with the service APDU's extension bit, its two presence bits
    // and the extension bit of serviceApdu (00), then the list length 01 and
    // the ROS index in two bits, followed by the APDU's own presence bits.
    static const std::vector<KnownApdu> apdus = {
        // returnError (10), no parameter (0); invokeId 7 as an unconstrained
        // INTEGER (01 07); local (0) 1004 (02 03 EC).
        {"ReturnError", ReturnError, {0x00, 0x01, 0x80, 0x01, 0x07, 0x00, 0x02, 0x03, 0xEC}},
        // reject (11); invokeId 7 (01 07); invoke problem (01) 1 (01 01).
        {"InvokeReject", InvokeReject, {0x00, 0x01, 0xC0, 0x01, 0x07, 0x40, 0x01, 0x01}},
        // invoke (00), no linkedId, argument (01); invokeId 1 in two octets;
        // local (0) 10 (01 0A); the argument of three octets: no extension,
        // no presence bits, length 4 in three bits, the digits in four bits each.
        {"TransferSetup", TransferSetup, {0x00, 0x01, 0x10, 0x00, 0x01, 0x00, 0x01, 0x0A, 0x03, 0x10, 0x23, 0x45}},
        // invoke (00), argument (01); invokeId 2; local (0) 12 (01 0C); the
        // argument of fifteen octets: no extension, presence 0011 (callStatus,
        // argumentExtension), secondaryEnd (0 1), the EndpointAddress's two
        // bits and empty list; alerting (0 1) and extensionSeq (0), padded; one
        // extension: the identifier in seven contents octets, then 01 AB.
        {"TransferComplete", TransferComplete,
         {0x00, 0x01, 0x10, 0x00, 0x02, 0x00, 0x01, 0x0C, 0x0F, 0x1A, 0x00, 0x00, 0x40, 0x01, 0x07, 0x2A, 0x86,
          0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0xAB}},
        // invoke (00), linkedId (1), no argument (0); invokeId 3 in two
        // octets; linkedId 2 (01 02); local (0) 7 (01 07).
        {"LinkedInvoke", LinkedInvoke, {0x00, 0x01, 0x20, 0x00, 0x03, 0x01, 0x02, 0x00, 0x01, 0x07}},
        // returnResult (01), result (1); invokeId 5 (01 05); the result without
        // extension bit: global (1) 0.0.8.450.1.7 in six octets, then 05 00.
        {"GlobalResult", GlobalResult,
         {0x00, 0x01, 0x60, 0x01, 0x05, 0x80, 0x06, 0x00, 0x08, 0x83, 0x42, 0x01, 0x07, 0x02, 0x05, 0x00}},
    };
    return apdus;
}

// An H.225.0 envelope with the empty body whose h4501SupplementaryService list
// holds the one element.
inline Bytes InEnvelope(const Bytes& element)
{
    h225::H323_UserInformation envelope;
    auto& pdu = envelope.h323_uu_pdu;
    pdu.h323_message_body.SetTag(8, kTag);
    pdu.IncludeOptionalField(1);
    pdu.h4501SupplementaryService.SetSize(1);
    static_cast<x691::OctetString&>(pdu.h4501SupplementaryService[0])
        .SetValue(element.data(), static_cast<std::uint32_t>(element.size()));
    return Encoded(envelope);
}

// The envelope of an operation argument: an invoke (id 1) of the local
// operation in a service APDU in the H.225.0 envelope.
inline Bytes ArgumentInEnvelope(int opcode, const Bytes& argument)
{
    auto service = Carrying(Invoke(1, opcode, &argument));
    return InEnvelope(Encoded(service));
}

}  // namespace h450::fixtures
