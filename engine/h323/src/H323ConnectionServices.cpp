// The periphery of a call: H.450 supplementary services carried in signal
// PDUs (call transfer, hold notifications) and the H.245 jitter and
// miscellaneous indications.
#include <cstdio>
#include <iterator>

#include "h245/JitterIndication.h"
#include "h245/MiscellaneousIndication.h"
#include "h323/H323Channel.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323T120Protocol.h"
#include "h323/H450ServiceAPDU.h"
#include "h323trace/Trace.h"
#include "h4501/ArrayOf_ROS.h"
#include "h4501/SupplementaryService.h"
#include "h4502/CTActiveArg.h"
#include "h4502/CTCompleteArg.h"
#include "h4502/CTInitiateArg.h"
#include "h4502/CTSetupArg.h"
#include "h4502/CTUpdateArg.h"
#include "h4502/SubaddressTransferArg.h"
#include "x691/Integer.h"
#include "x880/Code.h"
#include "x880/Invoke.h"
#include "x880/Reject.h"
#include "x880/ReturnError.h"
#include "x880/ReturnResult.h"

namespace h323 {

namespace {

// Presence numbers of the optional fields read here.
constexpr unsigned LinkedIdField = 0;
constexpr unsigned ArgumentField = 1;
constexpr unsigned SkippedFrameCountField = 0;
constexpr unsigned AdditionalDecoderBufferField = 1;

constexpr unsigned LocalCode = 0;
constexpr unsigned RosApdus = 0;
constexpr unsigned InvokeProblem = 1;
constexpr unsigned ScopeLogicalChannel = 0;
constexpr unsigned ScopeWholeMultiplex = 2;

// H.450.2 error values and the reject problem used.
constexpr int InvalidReroutingNumber = 1004;
constexpr int UnrecognizedCallIdentity = 1005;
constexpr int EstablishmentFailure = 1006;
constexpr int UnrecognizedOperation = 1;

constexpr std::uint32_t TransferNone = 0;
constexpr std::uint32_t TransferSetupPending = 3;

// Jitter of an indication: mantissa value × exponent value / 10 ms.
constexpr std::uint32_t JitterMantissas[] = {10, 25, 50, 75};
// The indexes of both tables are the values sent by the peer. Exponent index 0 has the factor 0,
// so the jitter is then 0 whatever the mantissa. The division truncates: mantissa index 1 with
// exponent index 1 gives 25 × 1 / 10 = 2. The largest product, 75 × 1000000, still fits 32 bits.
constexpr std::uint32_t JitterExponents[] = {0, 1, 10, 100, 1000, 10000, 100000, 1000000};

ctl::String Text(const x691::ASNType& value)
{
    ctl::String text;
    value.Print(text);
    return text;
}

// A global code, or a code without an object, gives 0. The cast holds only for the local
// alternative, so the index is tested before it.
int LocalValue(const x880::Code& code)
{
    return code.GetIndex() == LocalCode && code.GetObject() != nullptr
               ? static_cast<const x691::Integer&>(*code.GetObject()).GetValue()
               : 0;
}

void NotYetImplemented(const char* operation)
{
    PostTrace({"***** H323Connection::", operation, " - functionality not yet implemented\r\n"});
}

// Writes a Facility with an empty body carrying the one APDU on the call.
void SendServiceFacility(H323Connection& connection, const x880::ROS& apdu)
{
    H323SignalPDU facility;
    facility.BuildFacility(connection, true);
    facility.AttachSupplementaryService(apdu);
    connection.WriteSignalPDU(facility);
}

}  // namespace

// Each element of the field is an octet string with a separately encoded service inside. Elements
// are decoded one by one, so a bad one is traced and skipped while those after it are still
// handled.
void H323Connection::HandleSupplementaryServicePDU(const H323SignalPDU& pdu)
{
    const auto& services = pdu.h323_uu_pdu.h4501SupplementaryService;
    for (std::size_t i = 0; i < services.GetSize(); ++i) {
        h4501::SupplementaryService service;
        const bool decoded = static_cast<const x691::OctetString&>(services[i]).DecodeSubType(service);
        // The text is made before the result is tested because both traces below print it.
        const ctl::String text = Text(service);
        if (!decoded) {
            PostTrace({"H4501\tH323Connection::HandleSupplementaryServicePDU - invalid supplementary service PDU "
                       "decode:\r\n",
                       " {\r\n", text, " }\r\n"});
            continue;
        }
        PostTrace({"H4501\tH323Connection::HandleSupplementaryServicePDU - PDU:\r\n", " {\r\n", text, " }\r\n"});
        const h4501::ArrayOf_ROS* apdus =
            service.serviceApdu.GetIndex() == RosApdus ? service.serviceApdu.GetArrayOf_ROS() : nullptr;
        if (apdus == nullptr)
            continue;
        for (std::size_t n = 0; n < apdus->GetSize(); ++n) {
            const auto& ros = static_cast<const x880::ROS&>((*apdus)[n]);
            Trace("H4501", "H323Connection::HandleSupplementaryServicePDU", "X880 ROS %s", ros.GetTagName().c_str());
            // The getters double as type tests, so at most one handler runs for an APDU, and one
            // that matches none of the four kinds is passed over.
            if (const x880::Invoke* invoke = ros.GetInvoke())
                OnReceivedInvoke(*invoke);
            else if (const x880::ReturnResult* result = ros.GetReturnResult())
                OnReceivedReturnResult(*result);
            else if (const x880::ReturnError* error = ros.GetReturnError())
                OnReceivedReturnError(*error);
            else if (const x880::Reject* reject = ros.GetReject())
                OnReceivedReject(*reject);
        }
    }
}

// Dispatches an invoke by its local opcode through a table of member pointers; opcode 10, for
// example, reaches OnReceivedCallTransferSetup. A global opcode, or a local one without a row, is
// answered with a reject so that the peer does not wait for a result.
void H323Connection::OnReceivedInvoke(const x880::Invoke& invoke)
{
    using Handler = void (H323Connection::*)(int, int, const x691::OctetString*);
    // One row of the table. The handlers share one signature, so each takes the linked ID and the
    // argument even where it ignores them.
    struct Operation {
        int opcode;
        Handler handler;
    };
    static constexpr Operation Operations[] = {
        {7, &H323Connection::OnReceivedCallTransferIdentify},
        {8, &H323Connection::OnReceivedCallTransferAbandon},
        {9, &H323Connection::OnReceivedCallTransferInitiate},
        {10, &H323Connection::OnReceivedCallTransferSetup},
        {11, &H323Connection::OnReceivedCallTransferActive},
        {12, &H323Connection::OnReceivedCallTransferComplete},
        {13, &H323Connection::OnReceivedCallTransferUpdate},
        {14, &H323Connection::OnReceivedSubaddressTransfer},
        {101, &H323Connection::OnReceivedLocalCallHold},
        {102, &H323Connection::OnReceivedLocalCallRetrieve},
        {103, &H323Connection::OnReceivedRemoteCallHold},
        {104, &H323Connection::OnReceivedRemoteCallRetrieve},
    };
    const int invokeId = invoke.invokeId.GetValue();
    // An absent linked ID is passed on as -1.
    const int linkedId = invoke.HasOptionalField(LinkedIdField) ? invoke.linkedId.GetValue() : -1;
    // Points into the invoke, so a handler may use it only until it returns. Null tells the
    // handler that the peer sent no argument.
    const x691::OctetString* argument = invoke.HasOptionalField(ArgumentField) ? &invoke.argument : nullptr;
    const ctl::String opcodeText = invoke.opcode.GetObject() != nullptr ? Text(*invoke.opcode.GetObject())
                                                                        : ctl::String();
    if (invoke.opcode.GetIndex() != LocalCode) {
        Trace("H4501", "H323Connection::OnReceivedInvoke", "invoke of unsupported global opcode: %s",
              opcodeText.c_str());
        SendInvokeReject(invokeId, UnrecognizedOperation);
        return;
    }
    // Can be 0 here only for a missing object or a real opcode 0. No row has that number, so both
    // end in the reject below.
    const int opcode = LocalValue(invoke.opcode);
    for (const Operation& operation : Operations)
        if (operation.opcode == opcode) {
            (this->*operation.handler)(invokeId, linkedId, argument);
            return;
        }
    Trace("H4501", "H323Connection::OnReceivedInvoke", "invoke of unsupported local opcode: %s", opcodeText.c_str());
    SendInvokeReject(invokeId, UnrecognizedOperation);
}

// Gives false for an absent argument without a trace, and traces a present one whether or not it
// decodes. Callers use the value only after true.
bool H323Connection::H4501ArgumentDecode(const x691::OctetString* argument, x691::ASNType& value)
{
    if (argument == nullptr)
        return false;
    const bool decoded = argument->DecodeSubType(value);
    const ctl::String text = Text(value);
    PostTrace({decoded ? "H4501\tH4501ArgumentDecode - supplementary service argument:\r\n"
                       : "H4501\tH4501ArgumentDecode - invalid supplementary service argument:\r\n",
               " {\r\n", text, " }\r\n"});
    return decoded;
}

void H323Connection::SendReturnError(int invokeId, int errorCode)
{
    H450ServiceAPDU apdu;
    SetReturnError(apdu, invokeId, errorCode);
    SendServiceFacility(*this, apdu);
}

void H323Connection::SendInvokeReject(int invokeId, int problem)
{
    H450ServiceAPDU apdu;
    x880::Reject& reject = SetReject(apdu, invokeId);
    // The alternative has to be chosen first, since the next line takes the object of the chosen
    // alternative and treats it as an integer.
    reject.problem.SetTag(InvokeProblem, x691::DefaultTagClass);
    static_cast<x691::Integer&>(*reject.problem.GetObject()).SetValue(problem);
    SendServiceFacility(*this, apdu);
}

void H323Connection::OnReceivedCallTransferIdentify(int, int, const x691::OctetString*) {}

void H323Connection::OnReceivedCallTransferAbandon(int, int, const x691::OctetString*) {}

// The peer asks this end to call a third party. A missing argument and a refusal by the endpoint
// are each answered with their own error; otherwise the endpoint places the new call, which is
// given this call's token to find its way back.
void H323Connection::OnReceivedCallTransferInitiate(int invokeId, int, const x691::OctetString* argument)
{
    if (argument == nullptr) {
        SendReturnError(invokeId, InvalidReroutingNumber);
        return;
    }
    h4502::CTInitiateArg initiate;
    if (!H4501ArgumentDecode(argument, initiate))
        return;
    ctl::String target;
    FormatEndpointAddress(initiate.reroutingNumber, target);
    if (!endpoint_.AcceptTransferInitiate(*this, target)) {
        SendReturnError(invokeId, EstablishmentFailure);
        return;
    }
    ctl::String newToken;
    endpoint_.SetupTransfer(callToken_, initiate.callIdentity.GetValue(), target, newToken);
    // Kept for the case that the new call fails: OnReceivedReturnError on that call reads this ID
    // to answer the peer's request.
    currentInvokeId_ = invokeId;
}

// Arrives inside the Setup of a new call that replaces a transferred one. The endpoint decides
// whether the call identity is known to it, and a refusal goes back as an unrecognized call
// identity.
void H323Connection::OnReceivedCallTransferSetup(int invokeId, int linkedId, const x691::OctetString* argument)
{
    if (argument == nullptr) {
        SendReturnError(invokeId, UnrecognizedCallIdentity);
        return;
    }
    h4502::CTSetupArg setup;
    if (!H4501ArgumentDecode(argument, setup))
        return;
    if (!endpoint_.AcceptTransferSetup(*this, invokeId, linkedId, setup.callIdentity.GetValue())) {
        SendReturnError(invokeId, UnrecognizedCallIdentity);
        return;
    }
    transferState_ = TransferSetupPending;
    // HandleSignalPDU runs the supplementary services before the Setup itself, so the answers to
    // that Setup already find this ID and can carry the result or the error for it.
    currentInvokeId_ = invokeId;
}

// The operations that are only recognised: their argument decoded and traced.
template <typename Argument>
void H323Connection::DecodeNotImplemented(const x691::OctetString* argument, const char* operation)
{
    Argument value;
    if (H4501ArgumentDecode(argument, value))
        NotYetImplemented(operation);
}

void H323Connection::OnReceivedCallTransferUpdate(int, int, const x691::OctetString* argument)
{
    DecodeNotImplemented<h4502::CTUpdateArg>(argument, "OnReceivedCallTransferUpdate");
}

void H323Connection::OnReceivedSubaddressTransfer(int, int, const x691::OctetString* argument)
{
    DecodeNotImplemented<h4502::SubaddressTransferArg>(argument, "OnReceivedSubaddressTransfer");
}

void H323Connection::OnReceivedCallTransferComplete(int, int, const x691::OctetString* argument)
{
    DecodeNotImplemented<h4502::CTCompleteArg>(argument, "OnReceivedCallTransferComplete");
}

void H323Connection::OnReceivedCallTransferActive(int, int, const x691::OctetString* argument)
{
    DecodeNotImplemented<h4502::CTActiveArg>(argument, "OnReceivedCallTransferActive");
}

// Sets the same state on the channels in the table whatever their direction, and skips slots
// without one. Hold and retrieve both come through here, so a repeated hold only sets the same
// state again.
void H323Connection::PauseChannels(bool pause)
{
    for (std::size_t i = 0; i < logicalChannels_->GetSize(); ++i)
        if (H323Channel* channel = logicalChannels_->ChannelAt(i))
            channel->SetPause(pause);
}

void H323Connection::OnReceivedLocalCallHold(int, int, const x691::OctetString*)
{
    PauseChannels(true);
}

void H323Connection::OnReceivedLocalCallRetrieve(int, int, const x691::OctetString*)
{
    PauseChannels(false);
}

void H323Connection::OnReceivedRemoteCallHold(int, int, const x691::OctetString*)
{
    NotYetImplemented("OnReceivedRemoteCallHold");
}

void H323Connection::OnReceivedRemoteCallRetrieve(int, int, const x691::OctetString*)
{
    NotYetImplemented("OnReceivedRemoteCallRetrieve");
}

// The peer of the new call has accepted the transfer. SendSignalSetup stored the ID that it put in
// the Setup, and a result counts only if it bears that ID while the transfer is pending.
void H323Connection::OnReceivedReturnResult(const x880::ReturnResult& result)
{
    if (result.invokeId.GetValue() != currentInvokeId_ || transferState_ != TransferSetupPending)
        return;
    // Leaving the pending state first makes a repeated result with the same ID fall out at the
    // test above.
    transferState_ = TransferNone;
    endpoint_.OnTransferSetupResult(*this);
    // The call cleared is the one that asked for the transfer, found by its token, and not this
    // new one, which goes on.
    endpoint_.ClearCall(transferringCallToken_, eEndedByCallForwarded);
}

// The counterpart of OnReceivedReturnResult, with the same two conditions. The old call is kept
// and only told of the failure.
void H323Connection::OnReceivedReturnError(const x880::ReturnError& error)
{
    const int errorCode = LocalValue(error.errorCode);
    if (error.invokeId.GetValue() != currentInvokeId_ || transferState_ != TransferSetupPending)
        return;
    // The call that asked for the transfer hears that it failed.
    if (H323Connection* transferring = endpoint_.LookupAndLockConnection(transferringCallToken_)) {
        H450ServiceAPDU apdu;
        // The error leaves under the old call's invoke ID, not the one just received. If the peer
        // asked for the transfer with invoke 7 and this call's Setup used 3, an error for 3 is
        // sent on as an error for 7.
        SetReturnError(apdu, transferring->currentInvokeId_, errorCode);
        SendServiceFacility(*transferring, apdu);
        // The lookup hands the connection over locked, so it must be released here once the
        // Facility is written.
        transferring->Unlock();
    }
    // Reset even if the old call is gone by now, since the transfer is over either way.
    transferState_ = TransferNone;
    endpoint_.OnTransferSetupError(*this, errorCode);
}

// The ID is not compared here but given to the endpoint together with the problem, which is 0 if
// the reject holds none.
void H323Connection::OnReceivedReject(const x880::Reject& reject)
{
    const x691::ASNType* problem = reject.problem.GetObject();
    const int value = problem != nullptr ? static_cast<const x691::Integer&>(*problem).GetValue() : 0;
    endpoint_.OnTransferReject(*this, reject.invokeId.GetValue(), value);
}

// Has to come before SendSignalSetup, which tests the pending state while it builds the Setup and
// adds the transfer invoke with this call identity. The token names the call that is cleared on
// success or informed on failure.
void H323Connection::SetTransfer(const ctl::String& transferringCallToken, const ctl::String& callIdentity)
{
    transferringCallToken_ = transferringCallToken;
    transferCallIdentity_ = callIdentity;
    transferState_ = TransferSetupPending;
}

// Takes ownership; a protocol set earlier is destroyed by the assignment.
void H323Connection::SetT120Protocol(std::unique_ptr<H323T120Protocol> protocol)
{
    t120Protocol_ = std::move(protocol);
}

// An indication for a channel that is not found is only traced. The result is true in both cases,
// so it does not count as a failure.
bool H323Connection::OnH245_MiscellaneousIndication(const h245::MiscellaneousIndication& indication)
{
    if (H323Channel* channel = logicalChannels_->FindChannel(indication.logicalChannelNumber.GetUnsignedValue(), true))
        channel->OnMiscellaneousIndication(indication.type);
    else
        PostTrace({"H323Connection::OnH245_MiscellaneousIndication - chan = ", Text(indication.logicalChannelNumber),
                   ", type = ", indication.type.GetTagName(), "\r\n"});
    return true;
}

bool H323Connection::OnH245_JitterIndication(const h245::JitterIndication& indication)
{
    // The second field names the indication itself.
    PostTrace({"H323Connection::OnH245_JitterIndication - scope = ", indication.scope.GetTagName(),
               ", type = jitterIndication\r\n"});
    const std::uint32_t mantissa = indication.estimatedReceivedJitterMantissa.GetUnsignedValue();
    const std::uint32_t exponent = indication.estimatedReceivedJitterExponent.GetUnsignedValue();
    // Both indexes come from the peer and are checked against the tables before use; one out of
    // range makes the jitter 0. Mantissa index 2 with exponent index 3 gives 50 × 100 / 10 = 500.
    const std::uint32_t jitter = mantissa < std::size(JitterMantissas) && exponent < std::size(JitterExponents)
                                     ? JitterMantissas[mantissa] * JitterExponents[exponent] / 10
                                     : 0;
    // Both optional counts use -1 for absent, which keeps a real 0 distinct.
    const int skippedFrames =
        indication.HasOptionalField(SkippedFrameCountField) ? indication.skippedFrameCount.GetValue() : -1;
    const int additionalBuffer =
        indication.HasOptionalField(AdditionalDecoderBufferField) ? indication.additionalDecoderBuffer.GetValue() : -1;
    // A single-channel scope needs both a number and a matching channel, or nothing happens. The
    // whole multiplex is reported with a null channel, and other scopes are ignored.
    switch (indication.scope.GetIndex()) {
    case ScopeLogicalChannel:
        if (const x691::ASNType* number = indication.scope.GetObject())
            if (H323Channel* channel = logicalChannels_->FindChannel(
                    static_cast<const x691::Integer&>(*number).GetUnsignedValue(), false))
                OnLogicalChannelJitter(channel, jitter, skippedFrames, additionalBuffer);
        break;
    case ScopeWholeMultiplex: OnLogicalChannelJitter(nullptr, jitter, skippedFrames, additionalBuffer); break;
    default: break;
    }
    return true;
}

void H323Connection::OnLogicalChannelJitter(H323Channel* channel, std::uint32_t jitter, int skippedFrames,
                                            int additionalBuffer)
{
    // Null stands for the whole multiplex, for which there is no single channel to notify.
    if (channel != nullptr)
        channel->OnJitterIndication(jitter, skippedFrames, additionalBuffer);
}

}  // namespace h323
